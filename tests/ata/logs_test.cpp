/*
 * Checks the text reports made from ATA error, self-test and PHY event logs, and the commands used
 * to fetch those logs. Most tests fill a small struct with register values, have a Put helper lay
 * it out byte by byte in a 512-byte page, pass the page to a formatter and compare the returned
 * string. The disk fixtures then place the same pages on a simulated disk, run the fetching
 * function on its descriptor and compare its output with the in-memory report, along with the CDBs
 * that arrived. The last tests run the whole program on demo disks and look at its output and
 * command trace. The Put helpers do no bounds checks, so pages must be sized before they are
 * filled, and a page's index must agree with the slots in use.
 */
#include "ata/logs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ata/command_names.h"
#include "tests/ata/ata_test_util.h"

namespace {

using atatest::AtaDiskTest;
using atatest::WithoutSense;
using sim::Bytes;

// The search resumes one character after each hit, so overlapping matches count too. Patterns that
// start with a newline are anchored to the start of a line and miss a match on the very first
// line.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Writes the low n bytes of v, least significant first, and drops the rest: 0x0103 with n = 2
// becomes 03 01. The caller must keep at + n within the buffer and n at 8 or less, because a shift
// by 64 bits or more is undefined.
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------- SMART error log pages

struct CommandRecord {
    // The declaration order is the order of the bytes in a stored record, and the tests fill
    // records by position, so moving a field would silently shift their values. The report prints
    // the same registers in another order, with the command first and the device control last.
    std::uint8_t deviceControl = 0, features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0,
                 command = 0;
    // Milliseconds since power on, in 32 bits, which is why the printed time wraps. 90061001 is
    // one day (86400000) plus 3661001 ms, printed as 1d+01:01:01.001.
    std::uint32_t timeMs = 0;
};

// Values of one 90-byte entry: five 12-byte command records in bytes 0 to 59, the registers after
// the error in 61 to 67, the extended bytes in 68 to 86, the state in 87 and the hours in 88 and
// 89. A default-constructed entry is all zero, which is what an empty slot looks like.
struct ErrorEntry {
    CommandRecord records[5];  // oldest first; records[4] is the failing command
    std::uint8_t error = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, status = 0;
    std::uint8_t extended[19] = {};
    std::uint8_t state = 0;
    std::uint16_t hours = 0;
};

// Lays an entry into one of the slots 0 to 4 of a page. Slot 4 ends at byte 451, directly before
// the error count at 452, so slot 5 would overwrite the count. The slot is counted from the start
// of the buffer, so this reaches the first page of a longer log only.
void PutEntry(Bytes& page, std::size_t slot, const ErrorEntry& e) {
    std::size_t at = 2 + slot * 90;
    for (int r = 0; r < 5; ++r) {
        const CommandRecord& c = e.records[r];
        std::size_t rat = at + static_cast<std::size_t>(r) * 12;
        // The fields are gathered in stored order first, so that the eight single-byte registers
        // go in with one copy and the four time bytes follow at offset 8 of the record.
        const std::uint8_t bytes[8] = {c.deviceControl, c.features, c.count, c.lbaLow, c.lbaMid, c.lbaHigh, c.device, c.command};
        std::memcpy(&page[rat], bytes, 8);
        PutLe(page, rat + 8, c.timeMs, 4);
    }
    // Stored order puts the status last, while the report prints it second, after the error
    // register.
    const std::uint8_t reg[7] = {e.error, e.count, e.lbaLow, e.lbaMid, e.lbaHigh, e.device, e.status};
    // The registers start at offset 61, not at 60 where the records end. Byte 60 is left as it
    // was, which is zero in a new page.
    std::memcpy(&page[at + 61], reg, 7);
    std::memcpy(&page[at + 68], e.extended, 19);
    page[at + 87] = e.state;
    PutLe(page, at + 88, e.hours, 2);
}

// Makes a page with five empty slots. The index names the slot of the newest error counting from
// 1, with 0 for an empty log, and the count is the total number of errors, which may exceed the
// five slots.
Bytes ErrorLogPage(std::uint8_t index, std::uint16_t count) {
    Bytes page(512, 0);
    page[0] = 1;
    page[1] = index;
    PutLe(page, 452, count, 2);
    return page;
}

// A READ DMA that failed with UNC after a SET FEATURES.
ErrorEntry ReadDmaError() {
    ErrorEntry e;
    // Comes 1.001 seconds before the failing command. Records 0 to 2 stay all zero, so a report of
    // this entry shows two commands.
    e.records[3] = {0x08, 0x03, 0x46, 0, 0, 0, 0xa0, 0xef, 90060000};
    // The LBA is spread over four registers: 87h, d6h and 12h from low to high, then the low
    // nibble of the device, here 0. Together they give 0x0012d687 = 1234567.
    e.records[4] = {0x00, 0x00, 0x08, 0x87, 0xd6, 0x12, 0xe0, 0xc8, 90061001};
    e.error = 0x40;
    e.count = 0x08;
    e.lbaLow = 0x87;
    e.lbaMid = 0xd6;
    e.lbaHigh = 0x12;
    e.device = 0xe0;
    e.status = 0x51;
    for (int i = 0; i < 19; ++i) e.extended[i] = static_cast<std::uint8_t>(i + 1);
    e.state = 0x03;
    // The report also splits this into days: 25678 = 1069 * 24 + 22.
    e.hours = 25678;
    return e;
}

// An entry that only says which error number it is (in its hours).
ErrorEntry Numbered(int n) {
    ErrorEntry e;
    // With the command, status and error set, the slot is not all zero. Even Numbered(0) is
    // therefore a filled entry that does not end the walk through the log.
    e.records[4] = {0, 0, 1, 0, 0, 0, 0x40, 0x25, 1000};
    e.status = 0x51;
    e.error = 0x40;
    e.hours = static_cast<std::uint16_t>(n);
    return e;
}

// The legend after the version and count lines, which the caller puts in front because they depend
// on the log. The 49.710 days are 2^32 milliseconds divided by 86400000.
const char kErrorLogHeadAfterCount[] =
    "\tCR = Command Register [HEX]\n\tFR = Features Register [HEX]\n\tSC = Sector Count Register [HEX]\n"
    "\tSN = Sector Number Register [HEX]\n\tCL = Cylinder Low Register [HEX]\n\tCH = Cylinder High Register [HEX]\n"
    "\tDH = Device/Head Register [HEX]\n\tDC = Device Command Register [HEX]\n\tER = Error register [HEX]\n"
    "\tST = Status register [HEX]\n"
    "Powered_Up_Time is measured from power on, and printed as\n"
    "DDd+hh:mm:SS.sss where DD=days, hh=hours, mm=minutes,\n"
    "SS=sec, and sss=millisec. It \"wraps\" after 49.710 days.\n\n";

// The formatter gets a bare pointer and a page count, so log must hold at least pages * 512 bytes.
// Passing fewer pages than the buffer has is fine and limits the report to those.
std::string Format(const Bytes& log, std::uint32_t pages) {
    std::string out;
    ataFormatCErrorLog(log.data(), pages, &out);
    return out;
}

// The error numbers the report printed, in order.
std::vector<int> ErrorNumbers(const std::string& report) {
    std::vector<int> numbers;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        int n = 0;
        // The match must begin at the first character of the line, so the indented register lines
        // with their "Error: UNC" text are not picked up. %d also reads a minus sign, which the
        // tests with numbers below zero rely on.
        if (std::sscanf(line.c_str(), "Error %d occurred", &n) == 1) numbers.push_back(n);
    }
    return numbers;
}

// Compares the complete report, so any change in spacing or wording fails here. The failing
// command comes first in the command list, the SET FEATURES before it second, and the three
// all-zero records leave no line.
TEST(SmartErrorLogReport, RealisticEntry) {
    Bytes log = ErrorLogPage(1, 1);
    PutEntry(log, 0, ReadDmaError());
    std::string expected = std::string("SMART Error Log Version: 1\nATA Error Count: 1 \n") + kErrorLogHeadAfterCount +
                           "Error 1 occurred at disk power-on lifetime: 25678 hours (1069 days + 22 hours)\n"
                           "  When the command that caused the error occurred, the device was active or idle.\n\n"
                           "  After command completion occurred, registers were:\n"
                           "  ER ST SC SN CL CH DH\n"
                           "  -- -- -- -- -- -- --\n"
                           "  40 51 08 87 d6 12 e0  Error: UNC 8 sectors at LBA = 0x0012d687 = 1234567\n\n"
                           "  Extended_error code: \n"
                           "  01 02 03 04  05 06 07 08  09 0a 0b 0c  0d 0e 0f 10  11 12 13\n"
                           "\n"
                           "  Commands leading to the command that caused the error were:\n"
                           "  CR FR SC SN CL CH DH DC   Powered_Up_Time  Command/Feature_Name\n"
                           "  -- -- -- -- -- -- -- --  ----------------  --------------------\n"
                           "  c8 00 08 87 d6 12 e0 00   1d+01:01:01.001  READ DMA\n"
                           "  ef 03 46 00 00 00 a0 08   1d+01:01:00.000  SET FEATURES [Set transfer mode]\n";
    EXPECT_EQ(Format(log, 1), expected);
}

// The index byte alone decides whether the log is empty: neither the count of 3 nor the filled
// slot 0 brings an entry into the report.
TEST(SmartErrorLogReport, IndexZeroIsEmptyWhateverElseIsSet) {
    Bytes log = ErrorLogPage(0, 3);
    PutEntry(log, 0, ReadDmaError());
    EXPECT_EQ(Format(log, 1), "SMART Errors Log is empty... \n\n");
}

// The cases fit the rule that count and index must be equal modulo 5. Count 7 with index 2 agrees,
// since 7 mod 5 is 2, while 8 gives 3 and warns. Index 255 with count 5 agrees because both leave
// 0, and 65535 with index 4 compares 0 with 4 and warns.
TEST(SmartErrorLogReport, CountAndIndexConsistency) {
    struct Case {
        std::uint8_t index;
        std::uint16_t count;
        bool warning;
    } const cases[] = {{2, 7, false}, {2, 8, true}, {5, 3, true}, {1, 1, false}, {5, 5, false}, {3, 65533, false},
                       {255, 5, false}, {4, 65535, true}};
    for (const Case& c : cases) {
        Bytes log = ErrorLogPage(c.index, c.count);
        std::string out = Format(log, 1);
        char line[96];
        std::snprintf(line, sizeof line, "Warning: ATA error count %d inconsistent with error log pointer %d\n\n", c.count,
                      c.index);
        EXPECT_EQ(out.find(line) != std::string::npos, c.warning) << int(c.index) << "/" << c.count;
        // Looks for the warning without its numbers, so a warning that carries wrong values fails
        // as well, even where none is expected.
        EXPECT_EQ(CountOf(out, "Warning: ATA error count"), c.warning ? 1 : 0);
    }
}

TEST(SmartErrorLogReport, WalkFromTheCountDownToAnEmptySlot) {
    // Count 3: errors 3, 2, 1 in slots 2, 1, 0; slot 4 (error 0) is empty and ends the walk.
    Bytes log = ErrorLogPage(3, 3);
    // Error n belongs in slot (n + 4) mod 5, which for 1 to 3 is n - 1. Its number is also stored
    // as its hours, so the two searches below show that a printed number is paired with the entry
    // from its own slot.
    for (int n = 1; n <= 3; ++n) PutEntry(log, static_cast<std::size_t>(n - 1), Numbered(n));
    std::string out = Format(log, 1);
    EXPECT_EQ(ErrorNumbers(out), (std::vector<int>{3, 2, 1}));
    EXPECT_NE(out.find("Error 3 occurred at disk power-on lifetime: 3 hours"), std::string::npos);
    EXPECT_NE(out.find("Error 1 occurred at disk power-on lifetime: 1 hours"), std::string::npos);
}

TEST(SmartErrorLogReport, CountBeyondTheLogStaysInsideThePages) {
    // A count far beyond what one page holds: the five entries of the page, then the end.
    Bytes log = ErrorLogPage(5, 65535);
    // Here the hours hold the slot, not the error number, so the report reveals which slot a
    // printed number was taken from.
    for (std::size_t slot = 0; slot < 5; ++slot) PutEntry(log, slot, Numbered(static_cast<int>(slot)));
    // The walk runs through slots 4, 3, 2, 1 and 0 and stops there. The next error, 65530, would
    // lie on a second page that was not announced.
    EXPECT_EQ(ErrorNumbers(Format(log, 1)), (std::vector<int>{65535, 65534, 65533, 65532, 65531}));
    // Slot (E + 4) mod 5 of error E: 65535 lies in slot 4.
    EXPECT_NE(Format(log, 1).find("Error 65535 occurred at disk power-on lifetime: 4 hours"), std::string::npos);
}

TEST(SmartErrorLogReport, AFullPageWithASmallCountStopsBelowNumberMinusFour) {
    // Five entries but a count of 2: numbering goes on to -2, where the page ends.
    Bytes log = ErrorLogPage(2, 2);
    for (std::size_t slot = 0; slot < 5; ++slot) PutEntry(log, slot, Numbered(static_cast<int>(slot)));
    // The numbers map to slots 1, 0, 4, 3 and 2, so each slot of the page is printed once. Since
    // all of them are filled, it is the end of the page that stops the walk and not an empty slot.
    EXPECT_EQ(ErrorNumbers(Format(log, 1)), (std::vector<int>{2, 1, 0, -1, -2}));
    // With two pages the walk stops when E + 4 would be negative.
    Bytes two(1024, 0);
    std::copy(log.begin(), log.end(), two.begin());
    for (std::size_t slot = 0; slot < 5; ++slot) {
        // PutEntry counts from the start of its buffer and cannot reach the second page. The entry
        // is built in a scratch page, and its 90 bytes are copied to the same offset 512 bytes
        // further on.
        Bytes page(512, 0);
        PutEntry(page, slot, Numbered(100));
        std::copy(page.begin() + 2 + static_cast<long>(slot) * 90, page.begin() + 2 + static_cast<long>(slot + 1) * 90,
                  two.begin() + 512 + 2 + static_cast<long>(slot) * 90);
    }
    // The second page gives -3 from slot 1 and -4 from slot 0. For -5 the sum E + 4 would be -1,
    // which names no slot, so the walk ends although three filled slots remain.
    EXPECT_EQ(ErrorNumbers(Format(two, 2)), (std::vector<int>{2, 1, 0, -1, -2, -3, -4}));
}

TEST(SmartErrorLogReport, SecondPageHoldsTheOlderErrors) {
    // Count 7 over two pages: page 0 holds 7..3, page 1 holds 2 and 1 (slots 1 and 0).
    Bytes log(1024, 0);
    Bytes first = ErrorLogPage(2, 7);
    // The newest error, 7, lands in slot (7 + 4) mod 5 = 1, which matches the index of 2 in the
    // header. Errors 6, 5, 4 and 3 follow in slots 0, 4, 3 and 2.
    for (int n = 3; n <= 7; ++n) PutEntry(first, static_cast<std::size_t>((n + 4) % 5), Numbered(n));
    // The index and count of this page stay zero. The walk takes both from the first page and uses
    // the second for its entries alone, until error 0 meets the empty slot 4.
    Bytes second(512, 0);
    PutEntry(second, 1, Numbered(2));
    PutEntry(second, 0, Numbered(1));
    std::copy(first.begin(), first.end(), log.begin());
    std::copy(second.begin(), second.end(), log.begin() + 512);
    std::string out = Format(log, 2);
    EXPECT_EQ(ErrorNumbers(out), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NE(out.find("Error 2 occurred at disk power-on lifetime: 2 hours"), std::string::npos);
}

TEST(SmartErrorLogReport, AllZeroCommandRecordsAreSkipped) {
    ErrorEntry e = ReadDmaError();
    e.records[3] = {};
    // A gap lies between this record and the failing command in records[4], so the test tells
    // skipping an empty record from stopping at it. Its time of 5 ms has no day part and is padded
    // with blanks to the same column.
    e.records[1] = {0, 0xd5, 1, 6, 0x4f, 0xc2, 0xa0, 0xb0, 5};
    Bytes log = ErrorLogPage(1, 1);
    PutEntry(log, 0, e);
    std::string out = Format(log, 1);
    EXPECT_EQ(CountOf(out, "\n  c8 00 08"), 1);
    EXPECT_EQ(CountOf(out, "SET FEATURES"), 0);
    EXPECT_NE(out.find("  b0 d5 01 06 4f c2 a0 00      00:00:00.005  SMART READ LOG\n"), std::string::npos) << out;
    EXPECT_LT(out.find("READ DMA"), out.find("SMART READ LOG"));  // newest first
}

TEST(SmartErrorLogReport, DeviceStates) {
    // Indexed by the low nibble of the state byte: 0 to 4 have their own wording, 5 to 10 are
    // reserved and 11 to 15 vendor specific.
    const char* const states[16] = {"in an unknown state", "sleeping", "in standby mode", "active or idle",
                                    "doing SMART Offline or Self-test", "in a reserved state", "in a reserved state",
                                    "in a reserved state", "in a reserved state", "in a reserved state",
                                    "in a reserved state", "in a vendor specific state", "in a vendor specific state",
                                    "in a vendor specific state", "in a vendor specific state",
                                    "in a vendor specific state"};
    for (int s = 0; s < 16; ++s) {
        ErrorEntry e = ReadDmaError();
        e.state = static_cast<std::uint8_t>(0xa0 | s);  // only the low nibble counts
        Bytes log = ErrorLogPage(1, 1);
        PutEntry(log, 0, e);
        EXPECT_NE(Format(log, 1).find(std::string("the device was ") + states[s] + ".\n"), std::string::npos) << s;
    }
}

// ---------------------------------------------------------------- error descriptions

struct DescriptionCase {
    // The tests fill these by position. Features matters for commands that take a subcommand
    // there, such as b0h and b1h. A null text means that no description is returned at all, which
    // is not the same as an empty string.
    std::uint8_t command, features, error, status, count, device;
    const char* text;  // nullptr: none
};

// Bits are named from bit 7 down, with names that depend on the command: ffh gives six or more
// names for a READ or WRITE such as 20h or 30h but three for 22h. The sector count appears for
// some commands, and not when it is 0. Device e5h adds its low nibble to the LBA, giving
// 0x0512d687. In the status, 20h selects the Device Fault text and 01h the error names; with
// neither, just the count and LBA remain, or an empty string.
TEST(AtaErrorDescription, ByFailingCommand) {
    // LBA registers 87h d6h 12h with Device low nibble: 0x0012d687 = 1234567 for device e0h.
    const DescriptionCase cases[] = {
        {0xc8, 0, 0x40, 0x51, 8, 0xe0, "Error: UNC 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0xc8, 0, 0x40, 0x51, 0, 0xe0, "Error: UNC at LBA = 0x0012d687 = 1234567"},
        {0x25, 0, 0x84, 0x51, 16, 0xe5, "Error: ICRC, ABRT 16 sectors at LBA = 0x0512d687 = 85120647"},
        {0x26, 0, 0x40, 0x51, 16, 0xe0, "Error: UNC at LBA = 0x0012d687 = 1234567"},
        {0xc7, 0, 0x40, 0x51, 16, 0xe0, "Error: UNC at LBA = 0x0012d687 = 1234567"},
        {0x20, 0, 0xff, 0x51, 8, 0xe0, "Error: UNC, MC, IDNF, MCR, ABRT, NM, AMNF at LBA = 0x0012d687 = 1234567"},
        {0x22, 0, 0xff, 0x51, 8, 0xe0, "Error: IDNF, ABRT, AMNF at LBA = 0x0012d687 = 1234567"},
        {0x2a, 0, 0x81, 0x51, 8, 0xe0, "Error: ICRC, CCTO 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0x2b, 0, 0x81, 0x51, 8, 0xe0, "Error: CCTO 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0x3a, 0, 0xc0, 0x51, 8, 0xe0, "Error: ICRC, WP 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0x3b, 0, 0xc0, 0x51, 8, 0xe0, "Error: WP 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0x30, 0, 0xff, 0x51, 8, 0xe0, "Error: WP, MC, IDNF, MCR, ABRT, NM at LBA = 0x0012d687 = 1234567"},
        {0x32, 0, 0xff, 0x51, 8, 0xe0, "Error: IDNF, ABRT at LBA = 0x0012d687 = 1234567"},
        {0x3c, 0, 0xff, 0x51, 8, 0xe0, "Error: UNC, IDNF, ABRT, AMNF at LBA = 0x0012d687 = 1234567"},
        {0x42, 0, 0x10, 0x51, 8, 0xe0, "Error: IDNF at LBA = 0x0012d687 = 1234567"},
        {0x35, 0, 0x10, 0x51, 8, 0xe0, "Error: IDNF 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0xca, 0, 0x10, 0x51, 8, 0xe0, "Error: IDNF at LBA = 0x0012d687 = 1234567"},
        {0x10, 0, 0x06, 0x51, 0, 0, "Error: ABRT, TK0NF"},
        {0xa0, 0, 0xf7, 0x51, 0, 0,
         "Error: Sense key (bit 3), Sense key (bit 2), Sense key (bit 1), Sense key (bit 0), ABRT, EOM, ILI"},
        {0xef, 0x03, 0x04, 0x51, 0, 0, "Error: ABRT"},
        {0xe8, 0, 0xfb, 0x51, 0, 0, "Error: "},  // no named bit set
        {0x2f, 0, 0x55, 0x51, 0, 0, "Error: UNC, IDNF, ABRT, obs"},
        {0x3f, 0, 0x55, 0x51, 0, 0, "Error: IDNF, ABRT, obs"},
        {0xb0, 0xd4, 0xff, 0x51, 0, 0, "Error: IDNF, ABRT"},
        {0xb0, 0xd6, 0xff, 0x51, 0, 0, "Error: IDNF, ABRT, obs"},
        {0xb0, 0xd5, 0xff, 0x51, 0, 0, "Error: UNC, IDNF, ABRT, obs"},
        {0xb0, 0xda, 0xff, 0x51, 0, 0, "Error: ABRT"},
        {0xb0, 0xd7, 0xff, 0x51, 0, 0, nullptr},
        {0xb0, 0xe0, 0xff, 0x51, 0, 0, nullptr},
        {0xb1, 0xc0, 0x04, 0x51, 0, 0, "Error: ABRT"},
        {0xb1, 0xc1, 0x04, 0x51, 0, 0, nullptr},
        {0x47, 0, 0x04, 0x51, 0, 0, nullptr},
        {0xec, 0, 0x04, 0x51, 0, 0, nullptr},
        // Status: Device Fault alone, with the error bit, and neither.
        {0xc8, 0, 0x40, 0x20, 8, 0xe0, "Device Fault 8 sectors at LBA = 0x0012d687 = 1234567"},
        {0xe4, 0, 0x04, 0x21, 0, 0, "Device Fault; Error: ABRT"},
        {0xe4, 0, 0x04, 0x50, 0, 0, ""},
        {0xc8, 0, 0x40, 0x50, 1, 0xef, " 1 sectors at LBA = 0x0f12d687 = 252892807"},
    };
    for (const DescriptionCase& c : cases) {
        // Every case starts from the same entry, so the LBA registers stay 87h, d6h and 12h and
        // the differences in the text come from the six values set below.
        ErrorEntry e = ReadDmaError();
        e.records[4].command = c.command;
        e.records[4].features = c.features;
        e.error = c.error;
        e.status = c.status;
        e.count = c.count;
        e.device = c.device;
        Bytes page(512, 0);
        PutEntry(page, 0, e);
        // Expects a pointer to the entry itself, which begins 2 bytes into the page, not to the
        // page. The returned array belongs to the caller and is freed by the unique_ptr at the end
        // of the round.
        std::unique_ptr<char[]> text = ataErrorDescription(page.data() + 2);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << std::hex << int(c.command) << "/" << int(c.features);
        } else {
            // ASSERT, not EXPECT, since the comparison below would otherwise read through a null
            // pointer.
            ASSERT_NE(text, nullptr) << std::hex << int(c.command) << "/" << int(c.features);
            EXPECT_STREQ(text.get(), c.text) << std::hex << int(c.command) << "/" << int(c.features);
        }
    }
    // Pins the total, so a command added or removed is noticed even if no case above uses it.
    EXPECT_EQ(AtaErrorBitCommandCount(), 47u);
}

TEST(AtaErrorDescription, ReportWithoutDescriptionEndsTheRegisterLine) {
    ErrorEntry e = ReadDmaError();
    // Command ech has no description in the table above, so the register line must break right
    // after the device byte, without the two blanks and the text.
    e.records[4].command = 0xec;
    Bytes log = ErrorLogPage(1, 1);
    PutEntry(log, 0, e);
    EXPECT_NE(Format(log, 1).find("  40 51 08 87 d6 12 e0\n\n  Extended_error code: \n"), std::string::npos);
}

// ---------------------------------------------------------------- command names

TEST(AtaCommandNames, NamesAndSubcommands) {
    // The features value selects the name where a command has subcommands: efh with 03h and with
    // 02h are different operations. Elsewhere it has no effect, as in the case of c8h with 12h.
    // Several cases sit at the edge of a range, such as efh, f0h and ffh for SET FEATURES.
    struct Case {
        std::uint8_t command, features;
        const char* name;
    } const cases[] = {
        {0xb0, 0xe5, "[Vendor specific SMART command]"},
        {0xef, 0x03, "SET FEATURES [Set transfer mode]"},
        {0xef, 0x02, "SET FEATURES [Enable write cache]"},
        {0xef, 0xe0, "SET FEATURES [Obsolete subcommand]"},
        {0xef, 0x08, "SET FEATURES [Reserved subcommand]"},
        {0xef, 0xef, "SET FEATURES [Reserved subcommand]"},
        {0xef, 0xf0, "SET FEATURES [Reserved for CFA]"},
        {0xef, 0xff, "SET FEATURES [Reserved for CFA]"},
        {0xb0, 0xd0, "SMART READ DATA"},
        {0xb0, 0xdb, "SMART EN/DISABLE AUTO OFFLINE [NS (SFF-8035i)]"},
        {0xb0, 0xdc, "[Reserved SMART command]"},
        {0xb0, 0x00, "[Reserved SMART command]"},
        {0xb0, 0xe0, "[Vendor specific SMART command]"},
        {0x00, 0x00, "NOP [Abort queued commands]"},
        {0x00, 0x01, "NOP [Don't abort queued commands]"},
        {0x00, 0x02, "NOP [Reserved subcommand]"},
        {0x92, 0x01, "DOWNLOAD MICROCODE [Temporary]"},
        {0x92, 0x07, "DOWNLOAD MICROCODE [Save]"},
        {0x92, 0x03, "DOWNLOAD MICROCODE [Reserved subcommand]"},
        {0xb1, 0xc3, "DEVICE CONFIGURATION SET"},
        {0xb1, 0xc4, "DEVICE CONFIGURATION [Reserved command]"},
        {0xe9, 0x22, "WRITE SAME [Start specified] [RET-4]"},
        {0xe9, 0xdd, "WRITE SAME [Start unspecified] [RET-4]"},
        {0xe9, 0x00, "WRITE SAME [Invalid subcommand] [RET-4]"},
        {0xf9, 0x00, "SET MAX ADDRESS [OBS-6]"},
        {0xf9, 0x04, "SET MAX FREEZE LOCK"},
        {0xf9, 0x05, "[Reserved SET MAX command]"},
        {0xc8, 0x12, "READ DMA"},
        {0x25, 0x00, "READ DMA EXT"},
        {0x11, 0x00, "RECALIBRATE [RET-4]"},
        {0x1f, 0x00, "RECALIBRATE [RET-4]"},
        {0x34, 0x00, "WRITE SECTORS(S) EXT"},
        {0x61, 0x00, "[RESERVED FOR SERIAL ATA]"},
        {0x6f, 0x00, "[RESERVED]"},
        {0x87, 0x00, "CFA TRANSLATE SECTOR [VS IF NO CFA]"},
        {0x9a, 0x00, "[VENDOR SPECIFIC]"},
        {0xbb, 0x00, "[RESERVED FOR COMPACTFLASH ASSOCIATION]"},
        {0xd0, 0x00, "[RESERVED]"},
        {0xd3, 0x00, "[RESERVED FOR MEDIA CARD PASS THROUGH]"},
        {0xea, 0x00, "FLUSH CACHE EXIT"},
        {0xec, 0x00, "IDENTIFY DEVICE"},
        {0xff, 0x00, "[VENDOR SPECIFIC]"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ataCommandName(c.command, c.features), c.name) << std::hex << int(c.command) << "/" << int(c.features);
    // Goes through all 65536 pairs, because the cases above are samples. A pair without a name of
    // its own must still give a non-empty text shorter than 128 characters, never null.
    for (int command = 0; command < 256; ++command)
        for (int features = 0; features < 256; ++features) {
            const char* name = ataCommandName(static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(features));
            // Must come before the length checks, as strlen on a null pointer is undefined.
            ASSERT_NE(name, nullptr);
            ASSERT_GT(std::strlen(name), 0u);
            ASSERT_LT(std::strlen(name), 128u);
        }
}

// ---------------------------------------------------------------- extended error log

struct ExtRecord {
    // One 18-byte record of the extended log. Features and count are 16 bits wide here and the LBA
    // 48 bits, so the device nibble takes no part in the address. Byte 12 holds the command, and
    // the time starts at byte 14, leaving byte 13 unwritten.
    std::uint8_t deviceControl = 0;
    std::uint16_t features = 0, count = 0;
    std::uint64_t lba = 0;
    std::uint8_t device = 0, command = 0;
    std::uint32_t timeMs = 0;
};

// Values of one 124-byte entry: five records in bytes 0 to 89, error in 91, count in 92, LBA in 94
// to 99, device in 100, status in 101, state in 121 and hours in 122. As in the short log,
// records[4] is the failing command.
struct ExtEntry {
    ExtRecord records[5];
    std::uint8_t error = 0;
    std::uint16_t count = 0;
    std::uint64_t lba = 0;
    std::uint8_t device = 0, status = 0, state = 0;
    std::uint16_t hours = 0;
};

// LBA bytes in the order 7:0, 31:24, 15:8, 39:32, 23:16, 47:40.
void PutExtLba(Bytes& b, std::size_t at, std::uint64_t lba) {
    // The shifts interleave the low and the high three bytes of the address. 0x000102030405 is
    // stored as 05 02 04 01 03 00, so reading it as a plain little-endian number would give a
    // wrong LBA.
    const int shifts[6] = {0, 24, 8, 32, 16, 40};
    for (int i = 0; i < 6; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lba >> shifts[i]);
}

// Unlike PutEntry this takes the whole log and a page number, so it can fill any page. Slots run
// from 0 to 3: the fourth ends at byte 499, and one more would run into the count at 500.
void PutExtEntry(Bytes& log, std::size_t page, std::size_t slot, const ExtEntry& e) {
    std::size_t at = page * 512 + 4 + slot * 124;
    for (int r = 0; r < 5; ++r) {
        const ExtRecord& c = e.records[r];
        std::size_t rat = at + static_cast<std::size_t>(r) * 18;
        log[rat] = c.deviceControl;
        PutLe(log, rat + 1, c.features, 2);
        PutLe(log, rat + 3, c.count, 2);
        PutExtLba(log, rat + 5, c.lba);
        log[rat + 11] = c.device;
        log[rat + 12] = c.command;
        PutLe(log, rat + 14, c.timeMs, 4);
    }
    log[at + 91] = e.error;
    PutLe(log, at + 92, e.count, 2);
    PutExtLba(log, at + 94, e.lba);
    log[at + 100] = e.device;
    log[at + 101] = e.status;
    log[at + 121] = e.state;
    PutLe(log, at + 122, e.hours, 2);
}

// The index is a 16-bit value at byte 2, where the SMART log has a single byte at 1. Index and
// count are written to the first page; further pages stay zero until entries are put there.
Bytes ExtLog(std::size_t pages, std::uint16_t index, std::uint16_t count) {
    Bytes log(pages * 512, 0);
    log[0] = 1;
    PutLe(log, 2, index, 2);
    PutLe(log, 500, count, 2);
    return log;
}

ExtEntry ReadDmaExtError() {
    ExtEntry e;
    e.records[3] = {0, 0x0003, 0x0046, 0, 0xa0, 0xef, 90060000};
    // The count 0100h and the six differing LBA bytes expose a wrong layout: a reader that took
    // one count byte would print 0 sectors, and swapped LBA bytes would change the address.
    e.records[4] = {0, 0x0000, 0x0100, 0x000102030405ull, 0xe0, 0x25, 90061001};
    e.error = 0x40;
    e.count = 0x0100;
    e.lba = 0x000102030405ull;
    e.device = 0xe0;
    e.status = 0x51;
    e.state = 0x03;
    e.hours = 25678;
    return e;
}

// As with Format, log must hold pages * 512 bytes, because the formatter cannot see the size of
// the buffer.
std::string FormatExt(const Bytes& log, std::uint32_t pages) {
    std::string out;
    ataFormatExtCErrorLog(log.data(), pages, &out);
    return out;
}

// Holds the version and count lines as well, so it fits a log with an error count of 1.
const char kExtHead[] =
    "SMART Extend Error Log Version: 1\nATA Error Count: 1 \n"
    "\tCR = Command Register [HEX]\n\tFR = Features Register [HEX]\n\tNR = Count Register [HEX]\n"
    "\tDR = Device Command Register [HEX]\n\tER = Error register [HEX]\n\tSR = Status register [HEX]\n"
    "Powered_Up_Time is measured from power on, and printed as\n"
    "DDd+hh:mm:SS.sss where DD=days, hh=hours, mm=minutes,\n"
    "SS=sec, and sss=millisec. It \"wraps\" after 49.710 days.\n\n";

// Compares the complete report. Unlike in the SMART report, all-zero command records are printed,
// and as command 00h with features 00h they read as NOP, so an entry gives five command lines. The
// description here has no decimal LBA and ends in a blank.
TEST(ExtErrorLogReport, RealisticEntry) {
    Bytes log = ExtLog(1, 1, 1);
    PutExtEntry(log, 0, 0, ReadDmaExtError());
    std::string expected =
        std::string(kExtHead) +
        "\nThe state of error found is Active/Idle[3]:\n"
        "Output error , Registers value and time are:\n"
        "SR   ER   DR   NR       LBA         lifetime(hours)\n"
        "- - - - - - - - - - - - - - - - - - - - - - - -\n"
        "51   40   e0   0100    000102030405    25678         Error: UNC 256 sectors at LBA = 0x000102030405 \n"
        "The first command is the error command \n"
        "The five commands are lately command when error is found:\n"
        "CR    FR      DR    NR         LBA           Powered_Up_Time       Command/Feature_Name\n"
        "--    ----    --    ----   ------------      ---------------       --------------------\n"
        "25    0000    e0    0100   000102030405      1d+01:01:01.001       READ DMA EXT\n"
        "ef    0003    a0    0046   000000000000      1d+01:01:00.000       SET FEATURES [Set transfer mode]\n"
        "00    0000    00    0000   000000000000         00:00:00.000       NOP [Abort queued commands]\n"
        "00    0000    00    0000   000000000000         00:00:00.000       NOP [Abort queued commands]\n"
        "00    0000    00    0000   000000000000         00:00:00.000       NOP [Abort queued commands]\n";
    EXPECT_EQ(FormatExt(log, 1), expected);
}

TEST(ExtErrorLogReport, LbaDigitsAndStates) {
    ExtEntry e = ReadDmaExtError();
    // A small address must be padded to twelve digits, and the all-ones address in the failing
    // command must come out at full width without disturbing the columns after it.
    e.lba = 5;
    e.records[4].lba = 0xffffffffffffull;
    e.state = 0x4b;  // the name by the low nibble, the byte as it is
    Bytes log = ExtLog(1, 1, 1);
    PutExtEntry(log, 0, 0, e);
    std::string out = FormatExt(log, 1);
    EXPECT_NE(out.find("51   40   e0   0100    000000000005    25678"), std::string::npos) << out;
    EXPECT_NE(out.find(" at LBA = 0x000000000005 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("25    0000    e0    0100   ffffffffffff     "), std::string::npos) << out;
    EXPECT_NE(out.find("The state of error found is Vendor specific[4b]:\n"), std::string::npos) << out;
    const char* const names[16] = {"Unknown", "Sleep", "Standby", "Active/Idle", "Executing SMART off-line or self-test",
                                   "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
                                   "Vendor specific", "Vendor specific", "Vendor specific", "Vendor specific",
                                   "Vendor specific"};
    for (int s = 0; s < 16; ++s) {
        e.state = static_cast<std::uint8_t>(0x10 | s);
        // Overwrites the same slot in each round, so the log holds one entry throughout and just
        // its state byte changes.
        PutExtEntry(log, 0, 0, e);
        char want[96];
        std::snprintf(want, sizeof want, "The state of error found is %s[%x]:\n", names[s], 0x10 | s);
        EXPECT_NE(FormatExt(log, 1).find(want), std::string::npos) << s;
    }
    // The byte is printed without a leading zero, so this gives [0] and not [00]. The other fields
    // are still set, so a zero state alone does not make the entry empty.
    e.state = 0;
    PutExtEntry(log, 0, 0, e);
    EXPECT_NE(FormatExt(log, 1).find("The state of error found is Unknown[0]:\n"), std::string::npos);
}

TEST(ExtErrorLogReport, EntriesInStorageOrderUpToAnEmptyOne) {
    Bytes log = ExtLog(2, 6, 6);
    // A page holds four entries, so entries 0 to 3 go to page 0 and entries 4 and 5 to slots 0 and
    // 1 of page 1. The hours 100 to 105 identify them in the report.
    for (int i = 0; i < 6; ++i) {
        ExtEntry e = ReadDmaExtError();
        e.hours = static_cast<std::uint16_t>(100 + i);
        PutExtEntry(log, static_cast<std::size_t>(i / 4), static_cast<std::size_t>(i % 4), e);
    }
    // The seventh entry keeps its LBA and command records but no state, count, device, error
    // or status: it ends the report.
    ExtEntry end = ReadDmaExtError();
    end.state = 0;
    end.count = 0;
    end.device = 0;
    end.error = 0;
    end.status = 0;
    PutExtEntry(log, 1, 2, end);
    // A filled entry behind the empty one, marked by 999 hours. A report that skipped the empty
    // entry and went on would print it.
    ExtEntry after = ReadDmaExtError();
    after.hours = 999;
    PutExtEntry(log, 1, 3, after);
    std::string out = FormatExt(log, 2);
    EXPECT_EQ(CountOf(out, "\nThe state of error found is"), 6);
    // The LBA text in front ties the number to the register line, so a 100 elsewhere in the report
    // does not count.
    for (int i = 0; i < 6; ++i) EXPECT_NE(out.find("000102030405    " + std::to_string(100 + i)), std::string::npos);
    EXPECT_EQ(out.find("    999"), std::string::npos);
    // One page announced: only its four entries.
    EXPECT_EQ(CountOf(FormatExt(log, 1), "\nThe state of error found is"), 4);
}

TEST(ExtErrorLogReport, IndexZeroIsEmpty) {
    // As with the SMART log, neither the count of 9 nor the filled first slot matters while the
    // index is 0.
    Bytes log = ExtLog(1, 0, 9);
    PutExtEntry(log, 0, 0, ReadDmaExtError());
    EXPECT_EQ(FormatExt(log, 1), "SMART Extend Errors Log is empty... \n\n");
}

TEST(ExtErrorLogReport, Description) {
    ExtEntry e = ReadDmaExtError();
    // The same command and error bits appear in the SMART cases and give the same names. Status
    // 71h is 51h plus the Device Fault bit 20h, so both texts appear, joined by a semicolon.
    e.records[4].command = 0x2a;
    e.error = 0x81;
    e.status = 0x71;  // Device Fault and Error
    Bytes log = ExtLog(1, 1, 1);
    PutExtEntry(log, 0, 0, e);
    // The entry starts 4 bytes into the page, after a header twice as long as that of the SMART
    // log.
    std::unique_ptr<char[]> text = ataExtErrorDescription(log.data() + 4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "Device Fault; Error: ICRC, CCTO 256 sectors at LBA = 0x000102030405 ");
    e.records[4].command = 0xb0;
    // The subcommand sits in the low byte of the 16-bit features. For SMART with d0h the text
    // names the error and gives neither sectors nor LBA, although both registers are still filled.
    e.records[4].features = 0x00d0;
    e.error = 0x40;
    e.status = 0x51;
    PutExtEntry(log, 0, 0, e);
    // The assignment releases the previous description before the pointer takes over the new one.
    text = ataExtErrorDescription(log.data() + 4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "Error: UNC");
    e.records[4].command = 0x61;
    PutExtEntry(log, 0, 0, e);
    EXPECT_EQ(ataExtErrorDescription(log.data() + 4), nullptr);
}

// ---------------------------------------------------------------- the error logs on a disk

class ErrorLogDiskTest : public AtaDiskTest {
protected:
    // Calls fn with the fixture's descriptor and returns what it printed. The return value of fn
    // is read from result afterwards, and the next run replaces it.
    std::string Run(int (*fn)(int)) {
        return Capture([&] { return fn(fd); });
    }
};

TEST_F(ErrorLogDiskTest, SmartErrorLogReadByItsDirectoryEntry) {
    Bytes log = ErrorLogPage(1, 1);
    PutEntry(log, 0, ReadDmaError());
    Bytes second(512, 0);
    // The empty second page makes the log two pages long, so the directory must be consulted to
    // read the right amount. The single-page error pointer still leads to the same one entry.
    log.insert(log.end(), second.begin(), second.end());
    ata().smartLogs[0x02] = log;
    std::string out = Run(ataGetCErrorLogInfo);
    EXPECT_EQ(result, 0);
    // The output must equal the report made from the same bytes in memory, so this test need not
    // repeat the wording and can look at the transfer.
    EXPECT_EQ(out, Format(log, 2));
    // Directory, then the log: SMART READ LOG of address 0 and of 02h with Count 2.
    std::vector<sim::Bytes> cdbs;
    for (const sim::CommandRecord& r : sata->log) cdbs.push_back(r.cdb);
    // Protects the index below: size() - 2 is unsigned and would wrap to a huge number with fewer
    // than two commands.
    ASSERT_GE(cdbs.size(), 2u);
    // ATA PASS-THROUGH (16) carries the registers: byte 4 is Features (d5h, read log), byte 6 the
    // page count, byte 8 the log address, bytes 10 and 12 the SMART signature 4fh and c2h, byte 13
    // the device and byte 14 the command.
    EXPECT_EQ(cdbs[cdbs.size() - 2], (Bytes{0x85, 0x09, 0x0e, 0, 0xd5, 0, 1, 0, 0x00, 0, 0x4f, 0, 0xc2, 0xa0, 0xb0, 0}));
    EXPECT_EQ(cdbs.back(), (Bytes{0x85, 0x09, 0x0e, 0, 0xd5, 0, 2, 0, 0x02, 0, 0x4f, 0, 0xc2, 0xa0, 0xb0, 0}));
    EXPECT_EQ(sata->log.back().transferLength, 1024u);
}

TEST_F(ErrorLogDiskTest, DirectoryFailuresAndEmptyEntries) {
    // With no directory the page count is unknown, so the function gives up with its message and
    // returns 1. This differs from a readable directory whose entry is zero, which is checked
    // below.
    ata().hasSmartLogDirectory = false;
    EXPECT_EQ(WithoutSense(Run(ataGetCErrorLogInfo)), "Get SL LogAddress=2 length failed!\n");
    EXPECT_EQ(result, 1);
    ata().hasGplLogDirectory = false;
    EXPECT_EQ(WithoutSense(Run(ataGetExtCErrorLogInfo)), "Get GPL LogAddress=3 length failed!\n");
    EXPECT_EQ(result, 1);

    ata().hasSmartLogDirectory = true;
    ata().hasGplLogDirectory = true;
    // The directories are readable again but have no pages for these logs. That counts as an empty
    // log and returns 0, with a note in the operation log and not in the output.
    ata().smartLogs.erase(0x02);
    ata().gplLogs.erase(0x03);
    EXPECT_EQ(Run(ataGetCErrorLogInfo), "SMART Errors Log is empty... \n\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Run(ataGetExtCErrorLogInfo), "SMART Extend Errors Log is empty... \n\n");
    std::string log = OperationLog();
    EXPECT_NE(log.find("SL to get CError Log length is zero, this disk may not support!"), std::string::npos) << log;
    EXPECT_NE(log.find("GPL to get Ext CError Log length is zero, this disk may not support!"), std::string::npos);
    EXPECT_NE(log.find("[ataGetCErrorLogInfo:"), std::string::npos) << log;
}

TEST_F(ErrorLogDiskTest, DirectoryEntryWidths) {
    // The SMART logging directory counts pages in the entry's low byte, the GPL one in the word.
    Bytes directory = sim::LogDirectoryPage({{0x02, 0x0103}, {0x03, 0x0102}});
    // Both directories get the same page, so the different results below come from the width of
    // the entry alone: 0x0103 counts as 3 in SMART, and 0x0102 counts as 258 in GPL.
    ata().smartLogDirectory = directory;
    ata().gplLogDirectory = directory;
    std::uint32_t pages = 0;
    ASSERT_EQ(ataGetLogPagesSL(fd, 0x02, &pages), 0);
    EXPECT_EQ(pages, 3u);
    ASSERT_EQ(ataGetLogPagesGPL(fd, 0x03, &pages), 0);
    EXPECT_EQ(pages, 0x0102u);
    // An address without an entry is a success with 0 pages. The variable still holds 258 from the
    // call before, so this also shows that the function writes the zero.
    ASSERT_EQ(ataGetLogPagesGPL(fd, 0x7f, &pages), 0);
    EXPECT_EQ(pages, 0u);
    // READ LOG EXT of the directory: Device A0h, Count 1, page 0.
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xa0, 0x2f, 0}));
}

TEST_F(ErrorLogDiskTest, DirectoryAnnouncingMorePagesThanTheLogHas) {
    Bytes log = ErrorLogPage(2, 2);
    PutEntry(log, 0, Numbered(1));
    PutEntry(log, 1, Numbered(2));
    // The log is one page long while the directory claims 4, so the two sources of the size
    // disagree.
    ata().smartLogs[0x02] = log;
    ata().smartLogDirectory = sim::LogDirectoryPage({{0x02, 4}});
    // The disk refuses a read beyond its log.
    EXPECT_EQ(WithoutSense(Run(ataGetCErrorLogInfo)), "SL to get CError Log operations failed!!\n");
    EXPECT_EQ(result, 1);
    // A disk that answers the four pages with one: the rest stays zero and the report ends
    // at the first empty entry.
    sata->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x85 && c.cdb[4] == 0xd5 && c.cdb[8] == 0x02; },
                 sim::ScsiReply::Good(log));
    // The scripted condition also checks byte 8 for address 02h, so the directory read at address
    // 0 is still answered by the simulated disk and again yields 4 pages.
    std::string out = Run(ataGetCErrorLogInfo);
    EXPECT_EQ(result, 0);
    // Error 0 would be in slot 4 of the first page, which is empty, so the walk ends before it
    // gets to the pages that were not delivered.
    EXPECT_EQ(ErrorNumbers(out), (std::vector<int>{2, 1}));
    // The full 4 * 512 bytes are still requested, however little comes back.
    EXPECT_EQ(sata->log.back().transferLength, 2048u);
}

TEST_F(ErrorLogDiskTest, ExtendedErrorLogOverItsPages) {
    // Three pages for five entries: four on the first, one on the second and none on the third.
    // The report must cross a page boundary and then end at an empty slot.
    Bytes log = ExtLog(3, 5, 5);
    for (int i = 0; i < 5; ++i) {
        ExtEntry e = ReadDmaExtError();
        e.hours = static_cast<std::uint16_t>(500 + i);
        PutExtEntry(log, static_cast<std::size_t>(i / 4), static_cast<std::size_t>(i % 4), e);
    }
    ata().gplLogs[0x03] = log;
    std::string out = Run(ataGetExtCErrorLogInfo);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, FormatExt(log, 3));
    EXPECT_EQ(CountOf(out, "\nThe state of error found is"), 5);
    // READ LOG EXT (2fh) takes the page count in byte 6 and the log address in byte 8. It needs no
    // subcommand and no signature, so those bytes are zero.
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 3, 0, 0x03, 0, 0, 0, 0, 0xa0, 0x2f, 0}));
    // The directory now claims 9 pages of a log that has 3, and the read is refused as in the
    // SMART case.
    ata().gplLogDirectory = sim::LogDirectoryPage({{0x03, 9}});
    EXPECT_EQ(WithoutSense(Run(ataGetExtCErrorLogInfo)), "GPL to get Ext CError Log operations failed!!\n");
}

TEST_F(ErrorLogDiskTest, AtaVendorCheck) {
    // A disk that passes prints nothing, so this check leaves the report that follows it
    // unchanged.
    EXPECT_EQ(Run(ataCheckAtaVendor), "");
    EXPECT_EQ(result, 0);
    sata->vendor = "SEAGATE";
    EXPECT_EQ(Run(ataCheckAtaVendor), "This is not ATA disk, failed!\n");
    EXPECT_EQ(result, 1);
    // Unprintable bytes in the vendor field are blanks before the comparison.
    sata->vendor = std::string("ATA\x01\x02", 5);
    EXPECT_EQ(Run(ataCheckAtaVendor), "");
    // The first byte becomes a blank, leaving " TA", which does not match. Blanking helps behind
    // the name but not inside it.
    sata->vendor = std::string("\x01TA", 3);
    EXPECT_EQ(Run(ataCheckAtaVendor), "This is not ATA disk, failed!\n");
    // INQUIRY itself now fails with sense key 5, illegal request. That has its own message, so a
    // disk that does not answer is told apart from one with another vendor name.
    sata->ScriptOpcode(0x12, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    EXPECT_EQ(WithoutSense(Run(ataCheckAtaVendor)), "Inquiry the disk failed!\n");
    EXPECT_EQ(result, 1);
    // The INQUIRY asks for 100 bytes, which appears as 64 in the command traces of the program
    // runs below.
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x12, 0, 0, 0, 100, 0}));
}

TEST_F(ErrorLogDiskTest, FataRouteReadsTheSummaryLogThroughTheBridge) {
    UseFata();
    Bytes summary = ErrorLogPage(1, 1);
    PutEntry(summary, 0, ReadDmaError());
    // This route reads log address 01h, one page long, while the direct SATA route reads 02h after
    // asking the directory for its length.
    ata().smartLogs[0x01] = summary;
    std::string out = Run(ataGetFataCErrorLog);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, Format(summary, 1));
    // One command in total means that no directory was read before the log. It also guards the
    // element accesses that follow.
    ASSERT_EQ(ata().received.size(), 1u);
    EXPECT_EQ(ata().received[0].command, 0xb0);
    EXPECT_EQ(ata().received[0].features, 0xd5);
    // The log address and the SMART signature are packed into the LBA: c2h high, 4fh middle and
    // 01h low.
    EXPECT_EQ(ata().received[0].lba, 0xc24f01u);
    EXPECT_EQ(ata().received[0].count, 1);
    // The command must reach the disk by way of the bridge, so no ATA PASS-THROUGH may appear
    // among the SCSI commands.
    for (const sim::CommandRecord& r : fata->log) EXPECT_NE(r.cdb[0], 0x85);
    ata().smartLogs.erase(0x01);
    EXPECT_EQ(WithoutSense(Run(ataGetFataCErrorLog)), "SL to get CError Log operations failed!!\n");
    EXPECT_EQ(result, 1);
}

// ---------------------------------------------------------------- self-test logs

std::string FormatSmartSelfTest(const Bytes& page, int* result = nullptr) {
    std::string out;
    // The return value packs two numbers: the count of failed tests in the low byte and the hours
    // of the newest failed test above it. Two failures with the newest at 25630 hours give 2 |
    // (25630 << 8).
    int r = ataFormatSmartSelfTestLog(page.data(), &out);
    if (result) *result = r;
    return out;
}

// Same as above for the extended log, whose return value is packed in the same way.
std::string FormatExtSelfTest(const Bytes& page, int* result = nullptr) {
    std::string out;
    int r = ataFormatExtSelfTestLog(page.data(), &out);
    if (result) *result = r;
    return out;
}

const char kSelfTestHeading[] =
    "Num  Test_Description    Status                  Remaining  LifeTime(hours)  LBA_of_first_error\n";

TEST(SelfTestLogReport, SmartLogNewestFirst) {
    // Descriptors are given oldest first, and the report reverses them. In the second value the
    // high nibble is the outcome and the low nibble the tenths remaining, so 73h is a read failure
    // with 30% left.
    Bytes page = sim::SmartSelfTestLogPage({
        {0x01, 0x00, 25600, 0},
        {0x02, 0x73, 25610, 0x0012d687},  // read failure, 30% remaining
        {0x01, 0xf9, 25620, 0},           // in progress, 90% remaining
        {0x81, 0x50, 25630, 0xffffffff},  // electrical failure without an LBA
    });
    int result = 0;
    std::string out = FormatSmartSelfTest(page, &result);
    EXPECT_EQ(out, std::string("SMART Self-test log structure revision number 1\n") + kSelfTestHeading +
                       "# 1  Short captive       Completed: electrical failure 00%     25630         -\n"
                       "# 2  Short offline       Self-test routine in progress 90%     25620         -\n"
                       "# 3  Extended offline    Completed: read failure       30%     25610         0x0012d687\n"
                       "# 4  Short offline       Completed without error       00%     25600         -\n");
    // The read failure and the electrical failure count; the test in progress does not. The hours
    // come from the newer of the two failures.
    EXPECT_EQ(result, 2 | (25630 << 8));
}

TEST(SelfTestLogReport, SmartLogAsTheGuestDiskWritesIt) {
    // The emulated disk of the real-kernel test logs a short test with hours 1234h; smartctl
    // prints that line as "# 1  Short offline       Completed without error       00%      4660         -".
    Bytes page = sim::SmartSelfTestLogPage({{0x01, 0x00, 0x1234, 0}});
    EXPECT_NE(FormatSmartSelfTest(page).find(
                  "\n# 1  Short offline       Completed without error       00%      4660         -\n"),
              std::string::npos);
}

TEST(SelfTestLogReport, EmptyAndRevisionWarnings) {
    Bytes page(512, 0);
    page[0] = 1;
    page[10] = 0x55;  // bytes in a descriptor do not matter while the index is 0
    // Starts at -1 so that the zero checked below must have come from the formatter.
    int result = -1;
    EXPECT_EQ(FormatSmartSelfTest(page, &result),
              "SMART Self-test log structure revision number 1\nNo self-tests have been logged. \n\n");
    EXPECT_EQ(result, 0);
    // A revision other than 1 adds a warning but does not stop the report.
    page[0] = 2;
    EXPECT_EQ(FormatSmartSelfTest(page),
              "SMART Self-test log structure revision number 2\n"
              "Warning: ATA Specification requires self-test log structure revision number = 1\n"
              "No self-tests have been logged. \n\n");
    Bytes ext(512, 0);
    ext[0] = 1;
    EXPECT_EQ(FormatExtSelfTest(ext, &result),
              "SMART Extended Self-test log structure revision number 1\nNo Extended self-tests have been logged.\n\n");
    EXPECT_EQ(result, 0);
    ext[0] = 0;
    EXPECT_EQ(FormatExtSelfTest(ext),
              "SMART Extended Self-test log structure revision number 0\n"
              "Warning: ATA Specification requires Extended self-test log structure revision number = 1\n"
              "No Extended self-tests have been logged.\n\n");
}

TEST(SelfTestLogReport, RingOrderAndIndexesBeyondTheRing) {
    // All 21 slots used, slot k with hours k: index 1 → slots 0, 20, 19, ..., 1.
    Bytes page(512, 0);
    page[0] = 1;
    for (int k = 0; k < 21; ++k) {
        // A type of 1 keeps the descriptor from being all zero. Status 0 means completed without
        // error, and the hours, 1000 + k, show which slot a line came from.
        page[2 + 24 * k] = 1;
        PutLe(page, 2 + 24 * k + 2, static_cast<std::uint64_t>(1000 + k), 2);
    }
    // Turns a report back into slot numbers. A line counts if it starts with # and a number and is
    // long enough to have an hours column, which is cut out by position, so a change of column
    // widths has to be followed here.
    auto hoursInOrder = [](const std::string& out) {
        std::vector<int> hours;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            int n = 0, h = 0;
            char type[32];
            if (std::sscanf(line.c_str(), "#%d %31s", &n, type) == 2 && line.size() > 70) {
                h = std::atoi(line.substr(60, 12).c_str());
                hours.push_back(h - 1000);
            }
        }
        return hours;
    };
    // The index counts from 1, so 1 means that slot 0 is the newest. Going back from there wraps
    // to slot 20 and continues down to 1.
    page[508] = 1;
    std::vector<int> want{0};
    for (int k = 20; k >= 1; --k) want.push_back(k);
    EXPECT_EQ(hoursInOrder(FormatSmartSelfTest(page)), want);
    page[508] = 21;
    want.clear();
    for (int k = 20; k >= 0; --k) want.push_back(k);
    EXPECT_EQ(hoursInOrder(FormatSmartSelfTest(page)), want);
    // An index beyond the ring is taken modulo 21: 200 is 11.
    page[508] = 200;
    want.clear();
    // 200 mod 21 is 11, so the newest is slot 10. The 21 is added before subtracting k so that the
    // remainder is not taken of a negative number: k = 11 gives 20.
    for (int k = 0; k < 21; ++k) want.push_back((10 + 21 - k) % 21);
    EXPECT_EQ(hoursInOrder(FormatSmartSelfTest(page)), want);
    // Numbering counts only the printed descriptors.
    std::memset(&page[2 + 24 * 9], 0, 24);
    std::string out = FormatSmartSelfTest(page);
    EXPECT_EQ(CountOf(out, "\n#"), 20);
    EXPECT_NE(out.find("\n#20  "), std::string::npos);
    EXPECT_EQ(out.find("\n#21  "), std::string::npos);
}

TEST(SelfTestLogReport, TypeAndStatusTexts) {
    // The values sit at the range edges: 05h to 3fh is reserved, 40h to 7eh vendor, 80h reserved,
    // 85h to bfh reserved again and c0h to ffh vendor. The texts are padded to a fixed width, and
    // the blanks belong to the expected output.
    struct TypeCase {
        std::uint8_t type;
        const char* text;
    } const types[] = {
        {0x00, "Offline            "}, {0x01, "Short offline      "}, {0x02, "Extended offline   "},
        {0x03, "Conveyance offline "}, {0x04, "Selective offline  "}, {0x7f, "Abort offline test "},
        {0x81, "Short captive      "}, {0x82, "Extended captive   "}, {0x83, "Conveyance captive "},
        {0x84, "Selective captive  "}, {0x40, "Vendor offline     "}, {0x7e, "Vendor offline     "},
        {0xc0, "Vendor offline     "}, {0xff, "Vendor offline     "}, {0x05, "Reserved offline   "},
        {0x3f, "Reserved offline   "}, {0x80, "Reserved offline   "}, {0x85, "Reserved offline   "},
        {0xbf, "Reserved offline   "},
    };
    for (const TypeCase& t : types) {
        Bytes page = sim::SmartSelfTestLogPage({{t.type, 0x00, 7, 0}});
        EXPECT_NE(FormatSmartSelfTest(page).find(std::string("# 1  ") + t.text + " Completed without error"),
                  std::string::npos)
            << std::hex << int(t.type);
    }
    // Indexed by the high nibble of the status byte. The padding keeps the percentage in the same
    // column for each text.
    const char* const statuses[16] = {
        "Completed without error      ", "Aborted by host              ", "Interrupted (host reset)     ",
        "Fatal or unknown error       ", "Completed: unknown failure   ", "Completed: electrical failure",
        "Completed: servo/seek failure", "Completed: read failure      ", "Completed: handling damage?? ",
        "Unknown/reserved test status ", "Unknown/reserved test status ", "Unknown/reserved test status ",
        "Unknown/reserved test status ", "Unknown/reserved test status ", "Unknown/reserved test status ",
        "Self-test routine in progress"};
    for (int s = 0; s < 16; ++s) {
        // The low nibble is 2 in each round, for 20% remaining, and the LBA is 1234h whether or
        // not the outcome is a failure.
        Bytes page = sim::SmartSelfTestLogPage({{0x01, static_cast<std::uint8_t>(s << 4 | 2), 7, 0x1234}});
        int result = 0;
        std::string out = FormatSmartSelfTest(page, &result);
        // Outcomes 3 to 8 are failures. Aborted, interrupted, reserved and running tests are not,
        // so they leave the result at 0 and print a dash in place of the stored LBA. A failure
        // gives 1 | (7 << 8) = 1793.
        bool error = s >= 3 && s <= 8;
        EXPECT_NE(out.find(std::string("Short offline       ") + statuses[s] + " 20%"), std::string::npos) << s;
        EXPECT_EQ(result, error ? (1 | (7 << 8)) : 0) << s;
        EXPECT_NE(out.find(error ? "         0x00001234\n" : "         -\n"), std::string::npos) << s << out;
    }
}

TEST(SelfTestLogReport, ExtendedLog) {
    Bytes page = sim::ExtSelfTestLogPage({
        {0x01, 0x00, 100, 0},
        {0x02, 0x70, 200, 0x000123456789ull},
        {0x02, 0x70, 300, 0xffffffffffffull},  // an error without an LBA still counts
        {0x01, 0x70, 400, 0xffffffffull},      // all ones only in 48 bits means no LBA
    });
    int result = 0;
    std::string out = FormatExtSelfTest(page, &result);
    EXPECT_EQ(out, std::string("SMART Extended Self-test log structure revision number 1\n") + kSelfTestHeading +
                       "# 1  Short offline       Completed: read failure       00%       400         0x0000ffffffff\n"
                       "# 2  Extended offline    Completed: read failure       00%       300         -\n"
                       "# 3  Extended offline    Completed: read failure       00%       200         0x000123456789\n"
                       "# 4  Short offline       Completed without error       00%       100         -\n");
    // Three of the four tests failed, including the one without an LBA, and the newest failure was
    // at 400 hours.
    EXPECT_EQ(result, 3 | (400 << 8));
    // The 16-bit index is taken modulo 19.
    PutLe(page, 2, 19 * 1000 + 4, 2);
    EXPECT_EQ(FormatExtSelfTest(page), out);
}

TEST(SelfTestLogReport, SmartLogLbaOfAnError) {
    // For a failure both 0 and all ones mean that no LBA was recorded and print as a dash, while 5
    // is printed. The missing address does not keep a failure from being counted, so the result
    // holds 3.
    Bytes page = sim::SmartSelfTestLogPage({{0x01, 0x70, 9, 0xffffffff}, {0x01, 0x70, 10, 0}, {0x01, 0x40, 11, 5}});
    int result = 0;
    std::string out = FormatSmartSelfTest(page, &result);
    EXPECT_NE(out.find("# 3  Short offline       Completed: read failure       00%         9         -\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("# 2  Short offline       Completed: read failure       00%        10         -\n"),
              std::string::npos);
    EXPECT_NE(out.find("# 1  Short offline       Completed: unknown failure    00%        11         0x00000005\n"),
              std::string::npos);
    EXPECT_EQ(result, 3 | (11 << 8));
}

class SelfTestDiskTest : public AtaDiskTest {};

TEST_F(SelfTestDiskTest, ExtendedLogOfRowD) {
    std::string out = Capture([&] { return ataShowExtSelfTestLog(fd); });
    std::string want;
    // The expected text is made from the page the simulated disk holds, so this checks the
    // fetching and leaves the wording to the tests above.
    ataFormatExtSelfTestLog(ata().gplLogs[0x07].data(), &want);
    EXPECT_EQ(out, want);
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0x07, 0, 0, 0, 0, 0xa0, 0x2f, 0}));
    ata().gplLogs.erase(0x07);
    EXPECT_EQ(WithoutSense(Capture([&] { return ataShowExtSelfTestLog(fd); })),
              "Get Extended Selftest log Operations Failed!!\n");
    // The self-test readers report failure as -1, where the error log readers return 1.
    EXPECT_EQ(result, -1);
}

TEST_F(SelfTestDiskTest, LogChosenByTheDiskSize) {
    // The default disk has 7814037168 sectors: word 102 is not 0, the extended log.
    Capture([&] { return ataShowSelfTestLogForSize(fd); });
    // Counts the commands the disk received by command code, and in the next line also by
    // features. Word 102 holds bits 32 to 47 of the sector count, which are 1 for this disk.
    EXPECT_EQ(Received(0x2f), 1);
    EXPECT_EQ(Received(0xb0, 0xd5), 0);
    // The largest size that leaves word 102 at 0; one more sector would select the extended log.
    ata().SetCapacity(0xffffffffull);  // 2^32 - 1 sectors: the SMART log
    // Forgets the commands of the first run, which would otherwise be counted again below.
    ata().received.clear();
    std::string out = Capture([&] { return ataShowSelfTestLogForSize(fd); });
    EXPECT_EQ(Received(0x2f), 0);
    EXPECT_EQ(Received(0xb0, 0xd5), 1);
    EXPECT_EQ(out.rfind("SMART Self-test log structure revision number 1\n", 0), 0u) << out;
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x85, 0x09, 0x0e, 0, 0xd5, 0, 1, 0, 0x06, 0, 0x4f, 0, 0xc2, 0xa0, 0xb0, 0}));
    ata().smartLogs.erase(0x06);
    EXPECT_EQ(WithoutSense(Capture([&] { return ataShowSelfTestLogForSize(fd); })),
              "Get Selftest log Operations Failed!!\n");
    EXPECT_EQ(result, -1);
}

// ---------------------------------------------------------------- PHY event counters

// A record: identifier (counter id, value length in words, vendor bit) and value.
void PutPhy(Bytes& page, std::size_t at, std::uint16_t id, int words, bool vendor, std::uint64_t value) {
    // The identifier has the counter id in bits 0 to 11, the length in 16-bit words in bits 12 to
    // 14 and the vendor bit on top. Id 013h with 3 words is 3013h, stored as 13 30. A record takes
    // 2 + 2 * words bytes, and words must not exceed 4 for a 64-bit value.
    std::uint16_t identifier = static_cast<std::uint16_t>(id | (words << 12) | (vendor ? 0x8000 : 0));
    PutLe(page, at, identifier, 2);
    PutLe(page, at + 2, value, words * 2);
}

std::string FormatPhy(const Bytes& page) {
    std::string out;
    ataFormatPhyEvents(page.data(), &out);
    return out;
}

const char kPhyHeading[] =
    "CouterID   CounterDescription                                                               CounterValue\n";

TEST(PhyEventReport, RecordsNamesAndValues) {
    Bytes page(512, 0);
    // Records start after a 4-byte header and follow one another without gaps. The step after each
    // call is the size of the record just written: 4, 6, 8 or 10 bytes for 1 to 4 words.
    std::size_t at = 4;
    PutPhy(page, at, 0x001, 1, false, 0x0007), at += 4;
    PutPhy(page, at, 0x00a, 2, false, 0x00010203), at += 6;
    PutPhy(page, at, 0x013, 3, false, 0x0a0b0c0d0e0full), at += 8;
    PutPhy(page, at, 0xc02, 4, false, 0x0102030405060708ull), at += 10;
    PutPhy(page, at, 0x00b, 1, true, 1), at += 4;   // named although vendor specific
    PutPhy(page, at, 0x0ee, 1, true, 2), at += 4;   // vendor specific
    PutPhy(page, at, 0x0ef, 1, false, 3), at += 4;  // not in the table
    std::string out = FormatPhy(page);
    char line[256];
    std::string want = kPhyHeading;
    // Builds the expected line with the name padded to 80 characters. The values have two digits
    // for each stored byte, so their width shows the length of the counter.
    auto add = [&](unsigned id, const char* name, const char* value) {
        std::snprintf(line, sizeof line, "%03xh       %-80s %s\n", id, name, value);
        want += line;
    };
    add(0x001, "Command failed and ICRC error bit set to one in Error register", "0007h");
    add(0x00a, "Signature Device-to-Host Register FISes sent due to a COMRESET", "00010203h");
    add(0x013, "R_ERRP   response  for  Host-to-Device  non-Data  FIS  due  to  non-CRC errors", "0A0B0C0D0E0Fh");
    add(0xc02, "(Port Multiplier) Corrupt CRC propagation of Device-to-Host FISes", "0102030405060708h");
    // A known id gets its name even with the vendor bit set. The bit matters for ids without a
    // name, where it chooses between "Vendor Specific" and "Unknown".
    add(0x00b, "CRC errors within a Host-to-Device FIS", "0001h");
    add(0x0ee, "Vendor Specific", "0002h");
    add(0x0ef, "Unknown", "0003h");
    EXPECT_EQ(out, want);
    // Spells out one line literally, so the padding is also checked without the format string used
    // above.
    EXPECT_NE(out.find("001h       Command failed and ICRC error bit set to one in Error register                   0007h\n"),
              std::string::npos);
}

TEST(PhyEventReport, BadLengthsAndZeroIdsEndTheList) {
    // Lengths of 0 and of 5 to 7 words are not accepted. The size of such a record is what would
    // lead to the next one, so the list ends there and the good third record is not printed.
    for (int words : {0, 5, 6, 7}) {
        Bytes page(512, 0);
        PutPhy(page, 4, 0x001, 1, false, 1);
        PutPhy(page, 8, 0x002, 1, false, 2);
        // Byte 9 is the high byte of the second identifier. The mask 8fh clears the three length
        // bits and keeps the vendor bit and the top of the counter id.
        page[9] = static_cast<std::uint8_t>((page[9] & 0x8f) | (words << 4));
        PutPhy(page, 12, 0x003, 1, false, 3);
        std::string out = FormatPhy(page);
        // This pattern follows the counter id in a printed line and does not occur in the heading,
        // so it counts records.
        EXPECT_EQ(CountOf(out, "h       "), 1) << words << out;
    }
    Bytes page(512, 0);
    PutPhy(page, 4, 0x001, 1, false, 1);
    // An id of 0 ends the list even though its length is valid.
    PutPhy(page, 8, 0x000, 1, false, 2);
    PutPhy(page, 12, 0x003, 1, false, 3);
    EXPECT_EQ(CountOf(FormatPhy(page), "h       "), 1);
    // A page without records still gives the heading line.
    EXPECT_EQ(FormatPhy(Bytes(512, 0)), kPhyHeading);
}

TEST(PhyEventReport, ARecordIsTakenOnlyWhollyInsideTheRecords) {
    // Records fill bytes 4 to 507. 2-byte counters: 126 records of 4 bytes fill them exactly.
    Bytes full(512, 0xee);
    // 126 * 4 = 504 bytes cover 4 to 507. The four bytes behind them keep eeh and must not be read
    // as another record.
    for (std::size_t i = 0; i < 126; ++i) PutPhy(full, 4 + 4 * i, static_cast<std::uint16_t>(1 + i % 3), 1, false, i);
    EXPECT_EQ(CountOf(FormatPhy(full), "h       "), 126);

    // The last record ends at 508: taken. One that would end at 510 or run past the page: not.
    struct Case {
        // A record is taken if lastAt + 2 + 2 * words is at most 508. At 498 with 4 words that is
        // exactly 508; at 500 with 4 words it is 510, still inside the page but too far.
        std::size_t lastAt;
        int words;
        bool taken;
    } const cases[] = {{498, 4, true},  {500, 3, true},  {500, 4, false}, {502, 2, true}, {502, 3, false},
                       {504, 1, true},  {504, 2, false}, {506, 1, false}, {506, 4, false}};
    for (const Case& c : cases) {
        Bytes page(512, 0xff);  // the page's last bytes are no records
        std::size_t at = 4;
        int before = 0;
        // The filler records are 4 bytes long. Where the distance to lastAt is not a multiple of
        // 4, as for 498 - 4 = 494, one record of 6 bytes makes up the difference.
        if ((c.lastAt - at) % 4 == 2) PutPhy(page, at, 0x009, 2, false, 0x11), at += 6, ++before;
        while (at + 4 <= c.lastAt) PutPhy(page, at, 0x001, 1, false, 0x22), at += 4, ++before;
        ASSERT_EQ(at, c.lastAt) << c.lastAt;
        // Just the identifier is written, because PutPhy would also store the value, and for 4
        // words at 506 that would run to byte 515, past the end of the page.
        std::uint16_t identifier = static_cast<std::uint16_t>(0x002 | (c.words << 12));
        PutLe(page, at, identifier, 2);
        std::string out = FormatPhy(page);
        EXPECT_EQ(CountOf(out, "h       "), before + (c.taken ? 1 : 0)) << c.lastAt << "/" << c.words;
        // The count alone could be right with a filler missing, so the record under test is also
        // looked for by its own id.
        EXPECT_EQ(out.find("002h       R_ERRP response for Data FIS") != std::string::npos, c.taken) << c.lastAt;
    }
}

class PhyDiskTest : public AtaDiskTest {};

TEST_F(PhyDiskTest, CountersOfTheDisk) {
    Bytes page(512, 0);
    PutPhy(page, 4, 0x009, 2, false, 5);
    ata().gplLogs[0x11] = page;
    std::string out = Capture([&] { return ataPhyEventLog(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, FormatPhy(page));
    // IDENTIFY, then READ LOG EXT of 11h with Device 40h.
    ASSERT_EQ(ata().received.size(), 2u);
    EXPECT_EQ(ata().received[0].command, 0xec);
    // Byte 13 carries 40h here, while the reads of the error and self-test logs above carry a0h.
    EXPECT_EQ(sata->log.back().cdb, (Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0x11, 0, 0, 0, 0, 0x40, 0x2f, 0}));
}

TEST_F(PhyDiskTest, Failures) {
    // A negative descriptor is turned down with a message of its own.
    EXPECT_EQ(Capture([&] { return ataPhyEventLog(-1); }), "Device descriptor is negative!\n");
    EXPECT_EQ(result, 1);
    // IDENTIFY still succeeds here, so the failure comes from reading the log.
    ata().gplLogs.erase(0x11);
    EXPECT_EQ(WithoutSense(Capture([&] { return ataPhyEventLog(fd); })), "ataPhyEventLog Failed!!\n");
    EXPECT_EQ(result, 1);
    // Fails the pass-through opcode as a whole, so the sequence already stops at IDENTIFY, its
    // first step, with a different message.
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    EXPECT_EQ(WithoutSense(Capture([&] { return ataPhyEventLog(fd); })),
              "Identify device failed or this is not a SATA device! !\n");
    EXPECT_EQ(result, 1);
}

// ---------------------------------------------------------------- the rows

using simtest::CountCommands;

TEST(SataLogRows, ErrorLogsSelfTestLogAndPhyEvents) {
    // Runs the program with its options against the demo disks. The result holds the exit status,
    // the output and a command trace, which CountCommands searches for the given text.
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-S", "e", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "SMART Errors Log is empty... \n\n");
    // The vendor check with its 100-byte INQUIRY, the directory at address 0 and the log at 02h
    // appear once each. The log read asks for one page.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=12 00 00 00 64 00"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 d5 00 01 00 00 00 4f 00 c2 a0 b0 00"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 d5 00 01 00 02 00 4f 00 c2 a0 b0 00"), 1);

    r = simtest::RunVorlinq("demo", {"-S", "m", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "SMART Extend Errors Log is empty... \n\n");
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 00 00 01 00 03 00 00 00 00 a0 2f 00"), 1);

    r = simtest::RunVorlinq("demo", {"-S", "d", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
    // the output depends on what the demo disk has logged.
    EXPECT_EQ(r.out.rfind("SMART Extended Self-test log structure revision number 1\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("# 2  Short offline       Completed without error       00%     25600         -\n"),
              std::string::npos)
        << r.out;

    r = simtest::RunVorlinq("demo", {"-S", "w", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(kPhyHeading, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n009h       Transitions from drive PHYRDY to drive PHYRDYn"), std::string::npos) << r.out;
}

TEST(SataLogRows, GatesForFataAndSasDisks) {
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-S", "m", "/dev/sdc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "This is FATA disk!Don't support Ext Error Log\n");
    // The request is refused before any WRITE BUFFER (3bh) goes to the disk, so the bridge is not
    // touched.
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3b"), 0);

    // With -d 1 the notice about the disk type is also printed, so the report is searched for.
    // Without it, further down, the output is the report alone.
    r = simtest::RunVorlinq("demo", {"-d", "1", "-S", "e", "/dev/sdc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("This is FATA disk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SMART Errors Log is empty... \n\n"), std::string::npos) << r.out;
    // One command goes through the bridge by WRITE BUFFER, and no ATA PASS-THROUGH is sent,
    // matching the fixture test of this route.
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3b 01 06"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=85"), 0);
    r = simtest::RunVorlinq("demo", {"-S", "e", "/dev/sdc"});
    EXPECT_EQ(r.out, "SMART Errors Log is empty... \n\n");

    // Both rows stop at the vendor check. The exit status stays 0 even so, which means that the
    // message is what tells a refusal from a report, and no ATA command reaches the disk.
    for (const char* row : {"e", "m"}) {
        r = simtest::RunVorlinq("demo", {"-S", row, "/dev/sda"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "This is not ATA disk, failed!\n") << row;
        EXPECT_EQ(CountCommands(r, "/dev/sda SG_IO cdb=85"), 0) << row;
    }
}

}  // namespace
