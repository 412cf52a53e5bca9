/*
 * Checks the printers of the grown defect list, the pending list and both critical event log
 * layouts, then the operations that fetch those logs from a disk. The first half builds log bytes
 * with the sim helpers, passes them straight to a printer and compares the captured console text.
 * The second half runs the ataGet functions against the simulated disk of AtaDiskTest: a test sets
 * the model and the logs, calls the operation, then looks at the text, the result and the commands
 * the disk received. The recorded commands pile up on the disk, so loops over models clear them
 * before counting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ata/defects_events.h"
#include "common/globals.h"
#include "tests/ata/ata_test_util.h"
#include "tests/sim/vendor_logs.h"

namespace {

using sim::Bytes;
using sim::CriticalEvent;
using sim::DefectRecord;

// Runs body with stdout captured and returns what it wrote. Only one capture can be active at a
// time in gtest, so body must not call Printed or the fixture's Capture itself.
std::string Printed(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

// Counts occurrences that do not overlap: each search resumes after the last hit by the length of
// `what`. That text must therefore not be empty, or the position would never advance and the loop
// would not end.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Version 1 rows carry the hours and the low 32 bits of the LBA as 8 hex digits. The headings are
// compared byte for byte, tabs and padding included, so a change of column width in the printer
// has to be made here too.
const char kGrownHeadingV1[] =
    "Grown List Version: 1\nGrown Defect Entries\n\t POT        LBA      RTZ\n\t-----  --------  ------------\n";
// Version 2 rows have no hours column and show the LBA as 0x and 12 hex digits.
const char kGrownHeadingV2[] =
    "Grown List Version: 2\nGrown Defect Entries\n\t       LBA             RTZ\n\t---------------  ------------\n";

// ---------------------------------------------------------------- model check

TEST(AtaModelCheck, MakersByModelPrefix) {
    // The table pins the borders of the prefix match. STE alone still counts as an ST model, but
    // STE followed by C does not, so the longer prefix must be tested first. Matching is case
    // sensitive, a single S is too short, and a model starting with HUS is recognised only with
    // its leading brand word.
    struct Case {
        const char* model;
        AtaModelMaker want;
    } cases[] = {
        {"ST3000DM001-9YN166", AtaModelMaker::kSeagate}, {"ST3750640NS", AtaModelMaker::kSeagate},
        {"STEC MACH16 IOPS", AtaModelMaker::kOther},     {"STE", AtaModelMaker::kSeagate},
        {"WDC WD4000FYYZ-01UL1B2", AtaModelMaker::kWd},  {"Hitachi HUA722010CLA330", AtaModelMaker::kHitachi},
        {"HDS721010CLA332", AtaModelMaker::kHitachi},    {"HGST HUS726060ALA640", AtaModelMaker::kHitachi},
        {"HUS726060ALA640", AtaModelMaker::kOther},      {"QEMU HARDDISK", AtaModelMaker::kOther},
        {"", AtaModelMaker::kOther},                     {"st3000dm001", AtaModelMaker::kOther},
        {"S", AtaModelMaker::kOther},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyAtaModel(c.model), c.want) << c.model;
    // A null model is accepted and gives kOther, the same as the empty string.
    EXPECT_EQ(ClassifyAtaModel(nullptr), AtaModelMaker::kOther);
}

// ---------------------------------------------------------------- grown defect list

TEST(GrownDefectList, EmptyListsPrintOnlyTheEmptyLine) {
    // Entries begin at byte 16 and are 16 bytes long, so b[28] is byte 12 of the first entry and
    // b[38] is byte 6 of the second (16 + 16 + 6). Stray data in those places, or in the version
    // byte, must not make the list look filled.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> fill;
    } cases[] = {
        {"all zero", [](Bytes&) {}},
        {"version byte only", [](Bytes& b) { b[0] = 1; }},
        // only bytes 0-11 of the first entry and 0-5 of the second decide
        {"first entry bytes 12-15", [](Bytes& b) { std::memset(&b[28], 0xff, 4); }},
        {"second entry bytes 6-15", [](Bytes& b) { std::memset(&b[38], 0xff, 10); }},
    };
    for (const Case& c : cases) {
        // A fresh zeroed buffer for each case, 2560 bytes being the five 512-byte pages that the
        // operation on a disk reads.
        Bytes log(2560, 0);
        c.fill(log);
        EXPECT_EQ(Printed([&] { PrintGrownDefectList(log); }), "Grown Defect List is empty...\n") << c.name;
    }
}

TEST(GrownDefectList, VersionOneLinesShowPotAndLowLba) {
    // The fields are radius, theta, head, LBA and hours. The second entry takes the limits: head 9
    // is the highest one accepted, and 65535 hours fill the five-character column exactly.
    Bytes log = sim::GrownDefectLog(1, {{0x10, 0x20, 1, 0x1234, 12}, {0xabcd, 0x0102, 9, 0xdeadbeef, 65535}}, 2560);
    // The inner EXPECT_EQ checks the returned line count and the outer one the text, both from a
    // single call of the printer.
    EXPECT_EQ(Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 2); }),
              std::string(kGrownHeadingV1) + "\t   12  00001234  0010-0020-01\n" +
                  "\t65535  deadbeef  abcd-0102-09\n" + "Glist Entries=2\n");
}

TEST(GrownDefectList, VersionTwoLinesShowTheWholeLba) {
    // Both LBAs need more than 32 bits, so a printer that kept only the low half would show
    // 00002345 for the first one.
    Bytes log = sim::GrownDefectLog(2, {{0x10, 0x20, 1, 0x000100002345ull}, {0, 0, 3, 0xffffffffffffull}}, 2560);
    EXPECT_EQ(Printed([&] { PrintGrownDefectList(log); }),
              std::string(kGrownHeadingV2) + "\t0x000100002345  0010-0020-01\n" + "\t0xffffffffffff  0000-0000-03\n" +
                  "Glist Entries=2\n");
}

TEST(GrownDefectList, HeadAboveNineEndsTheListBeforeIt) {
    // The third entry has head 10, one above the limit. The list stops there for good: the fourth
    // entry is valid by itself but is not printed, and the count stays 2.
    Bytes log = sim::GrownDefectLog(1, {{1, 1, 0, 100, 1}, {2, 2, 1, 200, 2}, {3, 3, 10, 300, 3}, {4, 4, 1, 400, 4}},
                                    2560);
    std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 2); });
    EXPECT_NE(out.find("\t    2  000000c8  0002-0002-01\nGlist Entries=2\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("0003-0003"), std::string::npos) << out;
    EXPECT_EQ(out.find("0004-0004"), std::string::npos) << out;
}

TEST(GrownDefectList, ZeroEntryBetweenValidOnesIsAHole) {
    // The zero entry is followed by one with an LBA and a valid head, so it is printed as a row of
    // zeros and counted, giving three lines instead of two.
    Bytes log = sim::GrownDefectLog(1, {{1, 1, 1, 100, 5}, {}, {2, 2, 2, 200, 6}}, 2560);
    EXPECT_EQ(Printed([&] { PrintGrownDefectList(log); }),
              std::string(kGrownHeadingV1) + "\t    5  00000064  0001-0001-01\n" +
                  "\t    0  00000000  0000-0000-00\n" + "\t    6  000000c8  0002-0002-02\n" + "Glist Entries=3\n");
}

TEST(GrownDefectList, ZeroEntryEndsTheListByWhatFollows) {
    // A zero entry is a hole only if the next entry has a non-zero low LBA half and a head of at
    // most 9. The first and last cases meet both conditions and give 3 lines: entry, hole, entry.
    // In the others the list ends before the zero entry, leaving 1. LBA 100000000h counts as no
    // LBA here because its low 32 bits are 0.
    struct Case {
        const char* name;
        DefectRecord next;
        int wantLines;
    } cases[] = {
        {"next has LBA", {7, 7, 1, 700, 1}, 3},
        {"next LBA low 0", {7, 7, 1, 0, 1}, 1},
        {"next LBA low 0, high set", {7, 7, 1, 0x100000000ull, 1}, 1},
        {"next head 10", {7, 7, 10, 700, 1}, 1},
        {"next head 9", {7, 7, 9, 700, 1}, 3},
    };
    for (const Case& c : cases) {
        Bytes log = sim::GrownDefectLog(2, {{1, 1, 1, 100}, {}, c.next}, 2560);
        std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), c.wantLines) << c.name; });
        EXPECT_NE(out.find("Glist Entries=" + std::to_string(c.wantLines) + "\n"), std::string::npos) << c.name;
    }
}

TEST(GrownDefectList, LocationOnlyEntryIsPrinted) {
    // An entry is zero only when its location is zero as well. Radius 33h or theta 44h alone is
    // enough to keep the second and third entries in the list, although they have neither LBA nor
    // hours.
    Bytes log = sim::GrownDefectLog(1, {{1, 1, 1, 100, 5}, {0x33, 0, 0, 0, 0}, {0, 0x44, 0, 0, 0}}, 2560);
    std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 3); });
    EXPECT_NE(out.find("\t    0  00000000  0033-0000-00\n\t    0  00000000  0000-0044-00\n"), std::string::npos)
        << out;
}

TEST(GrownDefectList, GroupsAre544BytesApartAndTheGapIsNotRead) {
    // Forty entries fill the 32 slots of group 0 and 8 slots of group 1. Group 0 covers bytes 16
    // to 527 and group 1 starts at 560, which is 16 + 544.
    std::vector<DefectRecord> records;
    for (int i = 0; i < 40; ++i)
        records.push_back({static_cast<std::uint16_t>(i), 0, 1, static_cast<std::uint64_t>(1000 + i), 1});
    Bytes log = sim::GrownDefectLog(1, records, 2560);
    // The 32 bytes between two groups are no entries, whatever they hold.
    std::memset(&log[16 + 512], 0x5a, 32);
    std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 40); });
    // Entry 31 (1fh, LBA 1031 = 407h) is the last of group 0 and entry 32 (20h, LBA 1032 = 408h)
    // the first of group 1. They must come out as neighbouring lines, with nothing from the gap
    // between them.
    EXPECT_NE(out.find("\t    1  00000407  001f-0000-01\n\t    1  00000408  0020-0000-01\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("5a5a"), std::string::npos);
}

// Slot 31 occupies bytes 512 to 527, the end of group 0. The valid entry at the start of group 1
// does not turn this zero entry into a hole, so only the 31 entries before it are printed.
TEST(GrownDefectList, ZeroLastEntryOfAGroupEndsTheList) {
    std::vector<DefectRecord> records;
    for (int i = 0; i < 31; ++i) records.push_back({1, 1, 1, static_cast<std::uint64_t>(i + 1), 1});
    records.push_back({});                   // slot 31 of group 0
    records.push_back({9, 9, 1, 999, 1});    // group 1 is never reached
    Bytes log = sim::GrownDefectLog(1, records, 2560);
    std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 31); });
    EXPECT_EQ(out.find("0009-0009"), std::string::npos);
}

TEST(GrownDefectList, OnlyEntriesInsideTheDataAreTaken) {
    // Every slot of every group holds an entry: five pages carry four whole groups and 23
    // entries of the fifth; the 24th would straddle the end of the data.
    std::vector<DefectRecord> records;
    // Two hundred entries are more than five pages can hold, so the end of the data stops the list
    // and not an empty slot.
    for (int i = 0; i < 200; ++i) records.push_back({1, 2, 3, static_cast<std::uint64_t>(i + 1), 4});
    Bytes full = sim::GrownDefectLog(1, records, sim::kGrownDefectLogBytes);
    Bytes log(full.begin(), full.begin() + 2560);
    // The fifth group starts at 16 + 4 * 544 = 2192, which leaves 368 bytes, or 23 entries of 16
    // bytes. With 4 * 32 = 128 from the whole groups the total is 151.
    std::string out = Printed([&] { EXPECT_EQ(PrintGrownDefectList(log), 32 * 4 + 23); });
    EXPECT_NE(out.find("Glist Entries=151\n"), std::string::npos);
}

TEST(GrownDefectList, HostileContentsNeverLeaveTheBuffer) {
    // A buffer of ones everywhere: head 0101h ends the list at once.
    Bytes ones(2560, 0x01);
    EXPECT_EQ(Printed([&] { EXPECT_EQ(PrintGrownDefectList(ones), 0); }),
              "Grown List Version: 1\nGrown Defect Entries\n\t POT        LBA      RTZ\n\t-----  --------  ------------\n"
              "Glist Entries=0\n");
    // Short reads of every length up to past the second group: no access outside (the
    // sanitizer build watches), and never more lines than whole entries.
    Bytes pattern(700);
    // Every 16 bytes an entry of head 1; everything else 77h.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i % 16 == 4 ? 1 : i % 16 == 5 ? 0 : 0x77);
    for (std::size_t length = 0; length <= pattern.size(); ++length) {
        // A copy of exactly this length puts the end of the allocation at the end of the data. A
        // view into the longer pattern would hide a read past the end from the sanitizer.
        std::vector<std::uint8_t> exact(pattern.begin(), pattern.begin() + static_cast<long>(length));
        int lines = 0;
        Printed([&] { lines = PrintGrownDefectList(std::span<const std::uint8_t>(exact.data(), exact.size())); });
        // Whole entries of group 0: the length is capped at 528, where the group ends, so the
        // bytes of the gap add nothing. A length of 47 gives (47 - 16) / 16 = 1.
        int whole = length < 16 ? 0 : static_cast<int>((std::min<std::size_t>(length, 528) - 16) / 16);
        // Group 1 adds its own whole entries from byte 560 on: 575 bytes add none, 576 add one,
        // and the full 700 add 8, for 40 lines in all.
        if (length > 560) whole += static_cast<int>((length - 560) / 16);
        EXPECT_EQ(lines, whole) << length;
    }
}

// ---------------------------------------------------------------- pending list

TEST(PendingList, EmptyAndVersionLayouts) {
    // Version 1 prints hours and a 32-bit LBA, while version 3 prints the wide LBA without hours.
    // A table without entries prints only the empty line, even though its version is set.
    EXPECT_EQ(Printed([] { PrintPendingList(sim::PendingLog(1, {})); }), "Pending Sector Table is empty...\n");
    EXPECT_EQ(Printed([] { PrintPendingList(sim::PendingLog(1, {{0x11, 0x22, 2, 0xabc, 77}})); }),
              "Pending List Version: 1\nPending Sector Table Entries\n\t POT      LBA         RTZ\n"
              "\t-----  --------  ------------\n\t   77  00000abc  0011-0022-02\n");
    EXPECT_EQ(Printed([] { PrintPendingList(sim::PendingLog(3, {{0x11, 0x22, 2, 0x0002deadbeefull}})); }),
              "Pending List Version: 3\nPending Sector Table Entries\n\t    LBA             RTZ\n"
              "\t--------------  ------------\n\t0x0002deadbeef  0011-0022-02\n");
}

TEST(PendingList, ZeroEntriesAndTheEndOfTheTable) {
    // A hole prints as zeros; a zero entry followed by one without LBA ends the table.
    std::string out = Printed(
        [] { PrintPendingList(sim::PendingLog(1, {{1, 1, 1, 10, 1}, {}, {2, 2, 2, 20, 2}, {}, {3, 3, 3, 0, 3}})); });
    // Each table row starts with a tab after a line break, which the two title lines do not, so
    // this pattern counts rows. The second zero entry and the entry with LBA 0 after it add no
    // row.
    EXPECT_EQ(CountOf(out, "\n\t"), 2 + 3) << out;  // two heading rows and three entries
    EXPECT_NE(out.find("\t    0  00000000  0000-0000-00\n\t    2  00000014"), std::string::npos) << out;
    EXPECT_EQ(out.find("0003-0003"), std::string::npos) << out;

    // All 31 slots used: the page ends exactly after the last one.
    std::vector<DefectRecord> records;
    // The page is 512 bytes with a 16-byte header, so it has (512 - 16) / 16 = 31 slots. With no
    // zero entry present, only the end of the page can stop the printer.
    for (int i = 0; i < 31; ++i) records.push_back({1, 1, 1, static_cast<std::uint64_t>(i + 1), 1});
    out = Printed([&] { PrintPendingList(sim::PendingLog(1, records)); });
    EXPECT_EQ(CountOf(out, "0001-0001-01\n"), 31);
}

TEST(PendingList, HostileAndShortPages) {
    // Unlike the grown list, a head above 9 does not end this table: FFFFh is printed like any
    // other head.
    Bytes ones(512, 0xff);
    // Nothing in the pending table ends it but a zero entry: all 31 print.
    EXPECT_EQ(CountOf(Printed([&] { PrintPendingList(ones); }), "ffff-ffff-ffff\n"), 31);
    for (std::size_t length = 0; length <= 60; ++length) {
        Bytes shortLog(ones.begin(), ones.begin() + static_cast<long>(length));
        std::string out = Printed([&] { PrintPendingList(shortLog); });
        // The header counts only once it is complete, and then only whole entries do: 31 bytes
        // give 0, 32 give 1, and 60 give (60 - 16) / 16 = 2.
        int whole = length < 16 ? 0 : static_cast<int>((length - 16) / 16);
        EXPECT_EQ(CountOf(out, "ffff-ffff-ffff\n"), whole) << length;
    }
}

// ---------------------------------------------------------------- critical event log, old layout

const char kOldHeading[] =
    "Critical Event Conventions:\n"
    "  TYPE - Critical Event Type (Hex)       POT - Power On Time (Hours)\n"
    "  TS - Time Stamp (Ticks) (Hex)          EC - Error Code (Hex)\n"
    "  RT - Raw Temperature (Hex)             LBA - Block (Hex)\n"
    "  RTZ - Location (Radius-Theta-Z) (Hex)\n\n"
    "Critical Event Log entries:\n"
    "TYPE  Description                 POT    TS                EC  RT  LBA       RTZ\n"
    "----  --------------------------  -----  ----------------  --  --  --------  ------------\n";

TEST(OldCriticalEventLog, EmptyWhenTheFirstEntryHasNoHours) {
    // The type and the LBA are set but the hours are left out. The hours of the first entry alone
    // decide whether the log is empty.
    CriticalEvent noHours;
    noHours.type = 5;
    noHours.lba = 99;
    EXPECT_EQ(Printed([&] { PrintOldCriticalEventLog(sim::OldCriticalEventLog({noHours}, 5)); }),
              "Critical Event Log is empty...\n");
    // Twenty bytes are too few for the first entry, so the log is reported as empty although each
    // byte is set.
    EXPECT_EQ(Printed([] { PrintOldCriticalEventLog(Bytes(20, 0xff)); }), "Critical Event Log is empty...\n");
}

TEST(OldCriticalEventLog, EntriesUpToTheLastIndex) {
    CriticalEvent a;
    a.type = 0x24;
    a.hours = 1234;
    // 90061001 ms is 86400000 (one day) plus 3661001, which prints as 1d+01:01:01.001. The 5000 ms
    // of the second event show the form without a day part.
    a.timeStampMs = 90061001;
    a.lba = 0x00abcdef;
    a.errorCode = 0x51;
    a.temperature = 38;
    a.radius = 0x1a2b;
    a.theta = 0x3c4d;
    a.z = 2;
    CriticalEvent b = a;
    b.type = 0x99;
    b.hours = 1300;
    b.timeStampMs = 5000;
    CriticalEvent c = a;
    c.type = 7;
    // The last index is 1 and counts from 0, so entries 0 and 1 are printed. The third event is in
    // the data but beyond the index and must not appear.
    Bytes log = sim::OldCriticalEventLog({a, b, c}, 5, 1);
    EXPECT_EQ(Printed([&] { PrintOldCriticalEventLog(log); }),
              std::string("Last critical event time stamp: 90061001\nLast entry index number: 1\n") + kOldHeading +
                  "  24  Bad read, recovered          1234   1d+01:01:01.001  51  38  00abcdef  1a2b-3c4d-02\n"
                  "  99  Unknow                       1300  00:00:05.000  51  38  00abcdef  1a2b-3c4d-02\n");
}

TEST(OldCriticalEventLog, AnIndexBeyondTheDataStopsAtTheLastWholeEntry) {
    std::vector<CriticalEvent> events(100);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].type = 2;
        // The hours start at 1, because a first entry with 0 hours would make the whole log count
        // as empty.
        events[i].hours = static_cast<std::uint16_t>(i + 1);
    }
    // The line count is the smaller of index + 1 and the entries that fit. A 32-byte header and
    // 32-byte entries give (2560 - 32) / 32 = 79 for five pages and (512 - 32) / 32 = 15 for one.
    // The index of all ones would wrap to 0 if 1 were added in 32 bits; it has to yield 79 as
    // well.
    struct Case {
        std::size_t pages;
        long index;
        int want;
    } cases[] = {
        {5, 0xffffffffl, 79},  // entries 0..78; entry 79 would start at the end of the data
        {5, 79, 79},
        {5, 78, 79},
        {5, 77, 78},
        {1, 15, 15},  // entries 0..14
        {1, 14, 15},
        {1, 0, 1},
    };
    for (const Case& c : cases) {
        Bytes log = sim::OldCriticalEventLog(events, c.pages, c.index);
        std::string out = Printed([&] { PrintOldCriticalEventLog(log); });
        EXPECT_EQ(CountOf(out, "  Unknow          "), c.want) << c.pages << " pages, index " << c.index;
    }
}

TEST(OldCriticalEventLog, DescriptionsByType) {
    // Type 104h checks that the whole 16-bit type is compared: cut to its low byte it would be 4
    // and read as a recovered bad read.
    struct Case {
        std::uint16_t type;
        const char* text;
    } cases[] = {
        {0, "Bad write, recovered      "},    {1, "Bad write, recovered      "},
        {2, "Unknow                    "},    {3, "Bad write, ID not found   "},
        {4, "Bad read, recovered       "},    {0x24, "Bad read, recovered       "},
        {5, "Bad read, unrecovered     "},    {0x25, "Bad read, unrecovered     "},
        {7, "SMART threshold exceeded  "},    {0x104, "Unknow                    "},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(OldCriticalEventDescription(c.type), c.text) << c.type;
        // Together with the comparison above, this fixes each description at 26 characters, the
        // width of the column in the heading.
        EXPECT_EQ(std::strlen(c.text), 26u);
    }
}

// ---------------------------------------------------------------- critical event log, new layout

TEST(NewCriticalEventLog, EntriesWithAnIndexArePrinted) {
    CriticalEvent e;
    e.type = 0x105;
    e.hours = 4321;
    // 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms, printed as 01:02:03.004.
    e.timeStampMs = 3723004;
    e.lba = 0x01020304;
    e.errorCode = 0x00040051;
    e.temperature = 41;
    e.command = 0x60;
    e.cylinder = 0x0001abcd;
    e.head = 3;
    e.sector = 0x1f;
    CriticalEvent unknown = e;
    unknown.type = 0x300;
    // The new layout has no header: entries of 32 bytes start at byte 0. The helper numbers the
    // two events 1 and 2, as the Index column shows, so the byte set below falls in the third
    // slot, which has no index.
    Bytes log = sim::NewCriticalEventLog({e, unknown}, 5);
    // An entry without an index is empty even when other bytes are set.
    log[2 * 32] = 0x05;
    std::string out = Printed([&] { PrintNewCriticalEventLog(log); });
    std::string heading =
        "Critical Event Conventions:\n"
        "  TYPE - Critical Event Type (Hex)       POT - Power On Time (Hours)\n"
        "  TS - Time Stamp (Ticks) (Hex)          EC - Error Code (Hex)\n"
        "  RT - Raw Temperature (Hex)             LBA - Block (Hex)\n"
        "  RTZ - Location (Radius-Theta-Z) (Hex)   CMD - ATA Command(Hex)\n\n"
        "Critical Event Log entries:\n"
        "TYPE Description                           POT   TS           LBA      CHS              EC       RT CMD Index\n"
        "---- ------------------------------        ----- ------------ -------- ---------------- -------- -- --- ---- \n";
    EXPECT_EQ(out, heading +
                       " 105 BGMS reallocated                      4321  01:02:03.004 01020304 0001abcd-0003-1f 00040051 41 "
                       "60 0001\n"
                       " 300 Unknow                                4321  01:02:03.004 01020304 0001abcd-0003-1f 00040051 41 "
                       "60 0002\n");
}

TEST(NewCriticalEventLog, WholeEntriesOnlyOverAnyLength) {
    std::vector<CriticalEvent> events(320);
    for (auto& e : events) e.type = 0x0f;
    // Twenty pages are 10240 bytes, exactly 320 entries of 32 bytes, so no slot is empty. The
    // events carry no hours, which unlike in the old layout does not hide them.
    Bytes full = sim::NewCriticalEventLog(events, 20);
    EXPECT_EQ(CountOf(Printed([&] { PrintNewCriticalEventLog(full); }), " rewrite  "), 320);
    // A buffer that ends inside an entry takes only the entries before it.
    for (std::size_t length : {0ul, 31ul, 32ul, 63ul, 100ul, 10239ul}) {
        Bytes cut(full.begin(), full.begin() + static_cast<long>(length));
        // For example, 63 bytes give 1 entry, 100 give 3, and 10239, one byte short of the full
        // log, give 319.
        EXPECT_EQ(CountOf(Printed([&] { PrintNewCriticalEventLog(cut); }), " rewrite  "),
                  static_cast<int>(length / 32))
            << length;
    }
}

TEST(NewCriticalEventLog, TypeTable) {
    auto rows = SeagateCriticalEventTypes();
    // The row count has to be raised together with the table when a type is added.
    EXPECT_EQ(rows.size(), 51u);
    std::set<std::uint16_t> types;
    for (const CriticalEventType& row : rows) {
        // insert reports false for a type that is already in the set, so a duplicate row fails
        // here and names its type.
        EXPECT_TRUE(types.insert(row.type).second) << row.type;
        EXPECT_LT(std::strlen(row.description), 128u);
    }
    // Trailing blanks are part of the texts. Types 01Bh and FFFFh have no row and fall back to the
    // padded unknown text, and type 2 has a meaning here that the old layout does not give it.
    struct Case {
        std::uint16_t type;
        const char* text;
    } cases[] = {
        {0x000, "recovered write"},    {0x002, "SMART trip    "},
        {0x007, "reallocation failed  "}, {0x01a, "long seek event"},
        {0x01b, "Unknow                    "}, {0x024, "Bad read, recovered       "},
        {0x11b, "BGMS dos rewrite"},    {0x207, "RAW reallocation failed   "},
        {0x219, "RAW reallocation write-verify failed"}, {0xffff, "Unknow                    "},
    };
    for (const Case& c : cases) EXPECT_STREQ(SeagateCriticalEventDescription(c.type), c.text) << c.type;
}

// ---------------------------------------------------------------- the operations on a disk

class SeagateLogTest : public atatest::AtaDiskTest {
protected:
    // The operations choose the maker and the log form from the identity data, so a test can turn
    // the same open disk into another model between two calls.
    void Model(const std::string& model) { ata().SetIdentityStrings(model, "Z1Z0TEST", "SN03"); }
    // The READ LOG EXT (or READ LOG DMA EXT) commands of a log the disk received.
    std::vector<sim::AtaCommand> LogReads(std::uint8_t command, std::uint8_t address) {
        // The low LBA byte holds the log address. The commands are copied, so the result stays
        // valid when the disk's own list is cleared or grows.
        std::vector<sim::AtaCommand> reads;
        for (const sim::AtaCommand& c : ata().received)
            if (c.command == command && (c.lba & 0xff) == address) reads.push_back(c);
        return reads;
    }
};

TEST_F(SeagateLogTest, GrownListReadRegistersByModel) {
    // Only certain models get D5h in the high features byte. They are matched by prefix, so an
    // extra letter at the end still counts, while the last case differs in one digit and gets 0.
    struct Case {
        const char* model;
        std::uint16_t features;
    } cases[] = {
        {"ST3000DM001-9YN166", 0x0000}, {"ST31000340NS", 0xd500}, {"ST3750640NS", 0xd500},
        {"ST3500630NS", 0xd500},        {"ST3750330NS", 0xd500},  {"ST3750330NSX", 0xd500},
        {"ST3750331NS", 0x0000},
    };
    for (const Case& c : cases) {
        // Without the clear, the reads of earlier models would still be listed and the check for
        // exactly one read would fail from the second case on.
        ata().received.clear();
        Model(c.model);
        ata().AddSeagateVendorLogs();
        std::string out = Capture([&] { return ataGetGrownDefectList(fd); });
        EXPECT_EQ(result, 0) << c.model;
        EXPECT_EQ(out, "Grown Defect List is empty...\n") << c.model;
        auto reads = LogReads(0x2f, 0xa8);
        ASSERT_EQ(reads.size(), 1u) << c.model;
        EXPECT_EQ(reads[0].features, c.features) << c.model;
        // Five pages of 512 bytes make the transfer length of 2560 checked below.
        EXPECT_EQ(reads[0].count, 5) << c.model;
        EXPECT_EQ(reads[0].lba, 0xa8u) << c.model;
        EXPECT_EQ(reads[0].device, 0xa0) << c.model;
        EXPECT_EQ(reads[0].transferLength, 2560u) << c.model;
    }
}

TEST_F(SeagateLogTest, GrownListReport) {
    ata().AddSeagateVendorLogs();
    ata().SetSeagateLog(0xa8, sim::GrownDefectLog(1, {{0x10, 0x20, 1, 0x1234, 12}, {0x11, 0x21, 2, 0x5678, 13}}));
    std::string out = Capture([&] { return ataGetGrownDefectList(fd); });
    EXPECT_EQ(out, std::string(kGrownHeadingV1) + "\t   12  00001234  0010-0020-01\n\t   13  00005678  0011-0021-02\n" +
                       "Glist Entries=2\n");
}

TEST_F(SeagateLogTest, GrownListOfOtherMakersAndFailures) {
    struct Case {
        const char* model;
        const char* text;
    } cases[] = {
        {"WDC WD4000FYYZ-01UL1B2", "Please Use \"vorlinq -S G /dev/sd*\" to Get WestDigital Grown Defect List! \n"},
        {"Hitachi HUA722010CLA330", "Hitachi disk don't support Grown Defect List!\n"},
        {"HGST HUS726060ALA640", "Hitachi disk don't support Grown Defect List!\n"},
        {"STEC MACH16", "this disk don't support G-list!\n"},
        {"QEMU HARDDISK", "this disk don't support G-list!\n"},
    };
    for (const Case& c : cases) {
        // With the list cleared, the check below shows that another maker's disk is turned away by
        // its model alone, with result 0 and no log read sent.
        ata().received.clear();
        Model(c.model);
        EXPECT_EQ(Capture([&] { return ataGetGrownDefectList(fd); }), c.text) << c.model;
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(LogReads(0x2f, 0xa8).empty()) << c.model;
    }
    // A Seagate disk that refuses the log.
    Model("ST3000DM001-9YN166");
    std::string refused = Capture([&] { return ataGetGrownDefectList(fd); });
    // A search and not an exact comparison, because the pass-through also prints sense lines for
    // the refused command. No heading may appear either: a failed read must not reach the printer.
    EXPECT_NE(refused.find("Get g-list Operations Failed!!\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("Grown"), std::string::npos) << refused;
    EXPECT_EQ(result, 1);
    // IDENTIFY refused: the model is empty and the disk is nobody's.
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    std::string out = Capture([&] { return ataGetGrownDefectList(fd); });
    EXPECT_NE(out.find("this disk don't support G-list!\n"), std::string::npos) << out;
}

TEST_F(SeagateLogTest, PendingListReadAndMakers) {
    ata().AddSeagateVendorLogs();
    ata().SetSeagateLog(0xa9, sim::PendingLog(1, {{1, 2, 3, 0x77, 9}}));
    std::string out = Capture([&] { return ataGetPendingList(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Pending List Version: 1\nPending Sector Table Entries\n\t POT      LBA         RTZ\n"
                   "\t-----  --------  ------------\n\t    9  00000077  0001-0002-03\n");
    // SMART READ LOG of one page of A9h.
    ASSERT_EQ(Received(0xb0, 0xd5), 1);
    // The log read is the last command sent. The reference must not be used after the list is
    // cleared further down.
    const sim::AtaCommand& read = ata().received.back();
    // SMART commands carry the signature C24Fh in the upper LBA bytes; the low byte A9h is the log
    // address.
    EXPECT_EQ(read.lba, 0xc24fa9u);
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(read.device, 0xa0);

    struct Case {
        const char* model;
        const char* text;
    } cases[] = {
        {"WDC WD4000FYYZ-01UL1B2", "Please Use \"vorlinq -S P /dev/sd*\" to Get WestDigital Plist! \n"},
        {"HDS721010CLA332", "Hitachi disk don't support Plist!\n"},
        {"INTEL SSDSC2BB480G4", "this disk don't support P-list.\n"},
    };
    for (const Case& c : cases) {
        Model(c.model);
        ata().received.clear();
        EXPECT_EQ(Capture([&] { return ataGetPendingList(fd); }), c.text) << c.model;
        EXPECT_EQ(Received(0xb0, 0xd5), 0) << c.model;
    }
    Model("ST3000DM001-9YN166");
    // This list is read through SMART READ LOG, so the log has to be removed from smartLogs for
    // the command to fail.
    ata().smartLogs.erase(0xa9);
    out = Capture([&] { return ataGetPendingList(fd); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Get pending-sector Operations Failed!!\n"), std::string::npos) << out;
}

TEST_F(SeagateLogTest, CriticalEventLogShortFormByModel) {
    CriticalEvent old;
    old.type = 5;
    old.hours = 10;
    CriticalEvent recent;
    recent.type = 0x104;
    recent.hours = 11;
    // Each log suits only the layout chosen for its model: type 104h has a text in the new table
    // but is unknown to the old one. The second case has an extra letter at the end and is still
    // taken for an old model.
    struct Case {
        const char* model;
        Bytes log;
        const char* want;
    } cases[] = {
        {"ST3750640NS", sim::OldCriticalEventLog({old}, 5), "Bad read, unrecovered"},
        {"ST3500630NSZ", sim::OldCriticalEventLog({old}, 5), "Bad read, unrecovered"},
        {"ST3000DM001-9YN166", sim::NewCriticalEventLog({recent}, 5), "BGMS data scrubbed"},
    };
    for (const Case& c : cases) {
        Model(c.model);
        ata().received.clear();
        ata().SetSeagateLog(0xa1, c.log);
        std::string out = Capture([&] { return ataGetCriticalEventLog(fd); });
        EXPECT_EQ(result, 0) << c.model;
        EXPECT_NE(out.find(c.want), std::string::npos) << c.model << out;
        auto reads = LogReads(0x2f, 0xa1);
        ASSERT_EQ(reads.size(), 1u) << c.model;
        EXPECT_EQ(reads[0].count, 5);
        // The features stay 0 for the old models too, although the grown list read of the same
        // models uses D500h.
        EXPECT_EQ(reads[0].features, 0);
        EXPECT_EQ(reads[0].transferLength, 2560u);
    }
    for (const char* model : {"STEC MACH16", "WDC WD4000FYYZ", "HGST HUS726060ALA640"}) {
        Model(model);
        EXPECT_EQ(Capture([&] { return ataGetCriticalEventLog(fd); }), "this disk don't support Critical Event Log!\n")
            << model;
    }
    Model("ST3000DM001-9YN166");
    // The short form uses READ LOG EXT, so here the log is removed from gplLogs and not from
    // smartLogs.
    ata().gplLogs.erase(0xa1);
    std::string out = Capture([&] { return ataGetCriticalEventLog(fd); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Get critical event log Operations Failed!!\n"), std::string::npos) << out;
}

TEST_F(SeagateLogTest, CriticalEventLogLongFormReadsTwentyPagesByDma) {
    // Three hundred events are more than five pages can hold (160), so the count proves that the
    // long read was used. The remaining 20 of the 320 slots have no index and print nothing.
    std::vector<CriticalEvent> events(300);
    for (auto& e : events) e.type = 0x0e;  // fast flush fail
    ata().SetSeagateLog(0xa1, sim::NewCriticalEventLog(events, 20));
    std::string out = Capture([&] { return ataGetCriticalEventLogExt(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CountOf(out, "fast flush fail"), 300);
    auto reads = LogReads(0x47, 0xa1);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].count, 20);
    EXPECT_EQ(reads[0].device, 0xa0);
    // Protocol 6 of the ATA pass-through is DMA, which command 47h, READ LOG DMA EXT, needs.
    EXPECT_EQ(reads[0].protocol, 6);
    EXPECT_TRUE(reads[0].dataIn);
    EXPECT_EQ(reads[0].transferLength, 10240u);
    // On the SCSI side: ATA PASS-THROUGH (16), DMA, data in, 10240 bytes.
    const sim::CommandRecord& cdb = sata->log.back();
    // Byte 14 of the 16-byte pass-through command block is the ATA command code.
    EXPECT_EQ(cdb.cdb[14], 0x47);
    EXPECT_EQ(cdb.transferLength, 10240u);

    // A disk whose log is shorter than twenty pages refuses the read.
    ata().SetSeagateLog(0xa1, sim::NewCriticalEventLog(events, 5));
    out = Capture([&] { return ataGetCriticalEventLogExt(fd); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Get critical event log Operations Failed!!\n"), std::string::npos);
}

TEST_F(SeagateLogTest, CriticalEventLogLongFormOfTheOldModels) {
    CriticalEvent e;
    e.type = 7;
    e.hours = 3;
    // Thirty events lie between the two limits: five pages hold 79 of them and one page holds 15.
    // The two reads below therefore give different counts from the same log.
    std::vector<CriticalEvent> events(30, e);
    Model("ST3750640NS");
    ata().SetSeagateLog(0xa1, sim::OldCriticalEventLog(events, 5));
    std::string out = Capture([&] { return ataGetCriticalEventLogExt(fd); });
    EXPECT_EQ(CountOf(out, "SMART threshold exceeded"), 30);
    // Even in the long form the old models are read with READ LOG EXT and not with the DMA
    // command.
    EXPECT_EQ(LogReads(0x2f, 0xa1).size(), 1u);

    // Behind the bridge only one page comes, through SMART READ LOG: 15 entries at most.
    UseFata();
    // From here on ata() is the model of the FATA disk, so the identity and the log have to be set
    // again after the switch.
    Model("ST3750640NS");
    ata().SetSeagateLog(0xa1, sim::OldCriticalEventLog(events, 5));
    out = Capture([&] { return ataGetCriticalEventLogExt(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CountOf(out, "SMART threshold exceeded"), 15);
    // The new disk starts with its own command list, so this counts only the single SMART read of
    // the call above.
    EXPECT_EQ(Received(0xb0, 0xd5), 1);
    EXPECT_EQ(ata().received.back().count, 1);

    // Not a Seagate disk, or no model at all.
    Model("WDC WD1002FBYS-02A6B0");
    // The FATA disk is still the open one, so this shows that another maker's model is turned away
    // behind the bridge as well.
    EXPECT_EQ(Capture([&] { return ataGetCriticalEventLogExt(fd); }), "this disk don't support Critical Event Log!\n");
}

}  // namespace
