/*
 * Checks the disk quality sweep from its small parts up to whole runs. Section writers are fed
 * hand-built log bytes and print into a temporary file, whose text and return value are then
 * compared with exact expectations; in those tests 0 means empty or good and 1 means entries or a
 * bad disk. The SMART tests build their data and threshold pages from one simulated model. The
 * last group runs the complete sweep on simulated disks and examines captured stdout, the report
 * file and the commands each disk received. Those runs depend on the global LogDirectory, which
 * decides where the report goes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ata/quality_check.h"
#include "common/globals.h"
#include "tests/sim/fixture.h"
#include "tests/sim/vendor_logs.h"

namespace {

using sim::Bytes;
using sim::DefectRecord;

// What a section writer puts into a file.
struct Section {
    // Stays -1 when no temporary file could be made, which matches neither 0 nor 1, so such a
    // failure cannot pass for a writer's answer.
    int result = -1;
    std::string text;
};

// Runs one writer against a fresh temporary file and reads back what it printed. Any callable
// taking a byte span and a FILE* fits, which lets WriteSmart pass a lambda.
template <typename Writer>
Section Write(Writer writer, const Bytes& log) {
    Section s;
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return s;
    s.result = writer(std::span<const std::uint8_t>(log.data(), log.size()), file);
    std::fflush(file);
    // The file began empty, so the position after writing is the length of the text. A failed
    // ftell gives -1, which the resize below turns into an empty text.
    long size = std::ftell(file);
    std::rewind(file);
    s.text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    // A short read would leave NUL padding at the end of the text, so the whole text is dropped
    // instead.
    if (size > 0 && std::fread(s.text.data(), 1, s.text.size(), file) != s.text.size()) s.text.clear();
    std::fclose(file);
    return s;
}

// Counts newline characters, so a last line without one is not counted.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Three lines long, which is the 3 in the line counts below. The pending header has other column
// spacing, so the two cannot share one constant.
const char kGrownPot[] = "Grown Defect Entries\n\t POT        LBA      RTZ\n\t-----  --------  ------------\n";
const char kPendingPot[] = "Pending Sector Table Entries\n\t POT      LBA         RTZ\n\t-----  --------  ------------\n";

// Indexes 0 to 25 are the single letters; after them come three runs of 26 with first letter a, b
// or c, 26 + 3 * 26 = 104 names. Index 52 is 26 + 26 * 1 + 0, hence "ba", and index 103 is "cz".
TEST(QualitySweepNames, OneAndTwoLetterNamesInOrder) {
    std::vector<std::string> names;
    char name[16];
    for (int i = 0; i < kQualitySweepNames; ++i) {
        ASSERT_TRUE(QualitySweepName(i, name, sizeof name)) << i;
        names.emplace_back(name);
    }
    EXPECT_EQ(names.front(), "/dev/sda");
    EXPECT_EQ(names[25], "/dev/sdz");
    EXPECT_EQ(names[26], "/dev/sdaa");
    EXPECT_EQ(names[51], "/dev/sdaz");
    EXPECT_EQ(names[52], "/dev/sdba");
    EXPECT_EQ(names[78], "/dev/sdca");
    EXPECT_EQ(names.back(), "/dev/sdcz");
    // A set drops duplicates, so 104 here proves that the names are distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 104u);
    // -1 and 104 lie just outside the valid range. The buffer still holds "/dev/sdcz" from the
    // loop, so the empty string shows that a refused index clears it.
    for (int bad : {-1, 104, 1000}) {
        EXPECT_FALSE(QualitySweepName(bad, name, sizeof name)) << bad;
        EXPECT_STREQ(name, "");
    }
    // A buffer that cannot hold the whole name gets none of it.
    char small[9];
    // "/dev/sda" takes 8 characters and a NUL, exactly 9 bytes; "/dev/sdaa" needs 10. The first
    // call leaves a name behind, so the later check for "" also proves clearing.
    EXPECT_TRUE(QualitySweepName(0, small, sizeof small));
    EXPECT_FALSE(QualitySweepName(26, small, sizeof small));
    EXPECT_STREQ(small, "");
}

// An entry counts by its stamp, not by its other fields: a nonzero location with stamp 0 still
// gives the empty message and result 0.
TEST(QualityGrownSection, EmptyWhenTheFirstStampIsZero) {
    Bytes log(8704, 0);
    log[0] = 1;
    log[16] = 5;  // a location without a power-on stamp
    Section s = Write(WriteGrownDefectSection, log);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.text, "Grown Defect List is empty...\n");
}

// Thirty entries of 16 bytes fill 480 of a group's 544 bytes, so 64 bytes lie between the last
// entry of one group and the head of the next. A walk that stepped by 16 throughout would read
// that gap.
TEST(QualityGrownSection, EntriesOfEveryGroupUntilAZeroStamp) {
    // The group walk: a head entry at 16 + 544g and 29 more behind it, 30 entries a group.
    Bytes log(8704, 0);
    log[0] = 1;
    // Running stamp from 1 to 63. It is never 0 for a valid entry, and it shows in the output
    // which entry a line came from.
    int written = 0;
    for (std::size_t g = 0; g < 2; ++g)
        for (std::size_t n = 0; n < 30; ++n)
            sim::PutDefectRecord(log, 16 + 544 * g + 16 * n,
                                 {static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(n), 1,
                                  static_cast<std::uint64_t>(100 * g + n), static_cast<std::uint16_t>(++written)},
                                 1);
    // Group 2 holds three entries; the fourth has no stamp and ends the walk.
    for (std::size_t n = 0; n < 3; ++n)
        sim::PutDefectRecord(log, 16 + 544 * 2 + 16 * n, {2, 0, 1, 999, static_cast<std::uint16_t>(++written)}, 1);
    // Offset 48 is the fourth entry, 3 * 16 bytes past the head. Its other fields are nonzero, so
    // only the zero stamp can end the walk.
    sim::PutDefectRecord(log, 16 + 544 * 2 + 48, {2, 0, 1, 999, 0}, 1);
    // A valid entry in the group after the stop. If a zero stamp merely skipped to the next group,
    // "0003-0000" would show up in the text.
    sim::PutDefectRecord(log, 16 + 544 * 3, {3, 0, 1, 999, 7}, 1);
    Section s = Write(WriteGrownDefectSection, log);
    EXPECT_EQ(s.result, 1);
    ASSERT_EQ(s.text.rfind(kGrownPot, 0), 0u) << s.text;
    // Three header lines, then 30 + 30 + 3 entries.
    EXPECT_EQ(Lines(s.text), 3 + 63);
    EXPECT_NE(s.text.find("\t    1  00000000  0000-0000-01\n"), std::string::npos);
    // Crosses the group border: entry 29 of group 0 has LBA 29, 0x1d, and the head of group 1 has
    // LBA 100, 0x64. Stamps are printed in decimal, the other columns in hex.
    EXPECT_NE(s.text.find("\t   30  0000001d  0000-001d-01\n\t   31  00000064  0001-0000-01\n"), std::string::npos);
    EXPECT_EQ(s.text.find("0003-0000"), std::string::npos);
}

// The last group's head is at 16 + 544 * 15 = 8176 and its entries end at 8656, within the 8704
// bytes. A seventeenth head would be at 8720, past the end.
TEST(QualityGrownSection, FullGroupsRunToTheEndOfTheData) {
    // Every byte set: no stamp is ever 0, so each of the 16 groups gives 30 lines and the walk
    // stops at the end of the data.
    Bytes log(8704, 0x01);
    Section s = Write(WriteGrownDefectSection, log);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(Lines(s.text), 3 + 16 * 30);
    // Reads shorter than the log: never more lines than whole entries.
    for (std::size_t length : {0ul, 16ul, 31ul, 32ul, 47ul, 512ul, 560ul, 575ul, 576ul, 2560ul}) {
        // The lengths sit on and around entry borders: 31 bytes hold no whole entry, 32 hold one,
        // 575 still hold 30, and 576 admit the head of group 1 as the 31st.
        Bytes cut(log.begin(), log.begin() + static_cast<long>(length));
        Section c = Write(WriteGrownDefectSection, cut);
        // Counts independently the entries that end within the cut. For 2560 bytes that is four
        // full groups and 23 entries of the fifth, 143 in all.
        std::size_t whole = 0;
        for (std::size_t g = 0; 16 + 544 * g < length; ++g)
            for (std::size_t n = 0; n < 30 && 16 + 544 * g + 16 * n + 16 <= length; ++n) ++whole;
        EXPECT_EQ(c.result, whole == 0 ? 0 : 1) << length;
        // With no whole entry the text is the single "empty" line, without the three header lines.
        EXPECT_EQ(Lines(c.text), whole == 0 ? 1 : static_cast<int>(3 + whole)) << length;
    }
}

TEST(QualityGrownSection, VersionTwoListsAreJudgedByTheirEntries) {
    // A large disk's list keeps LBA bits 47:32 where older lists keep the stamp; most defects
    // have none there.
    Bytes log = sim::GrownDefectLog(2, {{0x10, 0x20, 1, 0x1234}, {0x11, 0x21, 2, 0x100005678ull}});
    // The first entry has zero in bits 47:32, so a test for a zero stamp would call this list
    // empty. The second has bit 32 set, which proves that the upper part reaches the printed LBA.
    Section s = Write(WriteGrownDefectSection, log);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.text, "Grown Defect Entries\n\t       LBA             RTZ\n\t---------------  ------------\n"
                      "\t0x000000001234  0010-0020-01\n\t0x000100005678  0011-0021-02\n");
    EXPECT_EQ(Write(WriteGrownDefectSection, sim::GrownDefectLog(2, {})).text, "Grown Defect List is empty...\n");
}

// The pending table follows the same stamp rule as the grown list, but as one flat run of entries
// without groups.
TEST(QualityPendingSection, EmptyAndListed) {
    Section empty = Write(WritePendingSection, sim::PendingLog(1, {{1, 1, 1, 50, 0}}));
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.text, "Pending Sector Table is empty...\n");

    // The third record has stamp 0, so it ends the list and must not appear. LBAs 50 and 60 come
    // out as 32 and 3c in hex.
    Section listed = Write(WritePendingSection, sim::PendingLog(1, {{1, 2, 3, 50, 9}, {4, 5, 6, 60, 10}, {7, 8, 9, 70, 0}}));
    EXPECT_EQ(listed.result, 1);
    EXPECT_EQ(listed.text, std::string(kPendingPot) + "\t    9  00000032  0001-0002-03\n" +
                               "\t   10  0000003c  0004-0005-06\n");

    // No stamp is 0 here, so the end of the data has to stop the walk: 31 entries of 16 bytes fit
    // behind a 16-byte header in 512 bytes.
    Bytes all(512, 0x22);
    Section full = Write(WritePendingSection, all);
    EXPECT_EQ(Lines(full.text), 3 + 31);
    // This record is given no stamp, yet it is listed: version 2 tables print a 12-digit LBA and
    // no power-on column.
    Section v2 = Write(WritePendingSection, sim::PendingLog(2, {{1, 2, 3, 50}}));
    EXPECT_EQ(v2.result, 1);
    EXPECT_NE(v2.text.find("\t0x000000000032  0001-0002-03\n"), std::string::npos) << v2.text;
}

// The number at the start of the text counts and what follows it is ignored, so "41 (Average 39)"
// is 41. Text without a number gives 0, and one too large for 64 bits stops at INT64_MAX instead
// of wrapping.
TEST(QualitySmartRules, RawTextNumbers) {
    struct Case {
        const char* text;
        long long want;
    } cases[] = {
        {"0", 0},          {"168", 168},          {"41 (Average 39)", 41}, {"0x000000000005", 5},
        {"0x0000ffffffff", 0xffffffffll}, {"-3", -3},  {"", 0},                {"abc", 0},
        {"281474976710655", 281474976710655ll},   {"99999999999999999999999", INT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(SmartRawTextNumber(c.text), c.want) << c.text;
}

// Limits are inclusive for attributes 4, 9 and 194: 14, 168 and 40 still pass, and one more trips.
// For 5, 197, 198 and 199 zero is the passing value, and -1 trips attribute 5 as well. Attributes
// 1, 188 and 190 have no raw limit in these cases.
TEST(QualitySmartRules, LimitsByAttribute) {
    struct Case {
        std::uint8_t id;
        const char* raw;
        bool trips;
    } cases[] = {
        {4, "14", false},  {4, "15", true},  {9, "168", false}, {9, "169", true}, {194, "40", false},
        {194, "41", true}, {5, "0", false},  {5, "1", true},    {5, "-1", true},  {197, "0", false},
        {197, "2", true},  {198, "3", true}, {199, "0", false}, {199, "7", true}, {1, "123456", false},
        {190, "60", false}, {188, "0x000000000009", false},
    };
    // The cast prints the id as a number; a uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(SmartRawRuleTrips(c.id, c.raw), c.trips) << int(c.id) << " " << c.raw;
}

}  // namespace

namespace {

// Owns both pages, so the raw pointers handed to the section writer stay valid while this object
// lives.
struct SmartPages {
    sim::Bytes data;
    sim::Bytes thresholds;
};

// Both pages come from one model, so each attribute's threshold entry matches its data entry
// unless a test sets thresholdId.
SmartPages PagesOf(const std::vector<sim::SmartAttribute>& attributes) {
    sim::AtaModel model;
    model.smartAttributes = attributes;
    return {model.SmartDataPage(), model.SmartThresholdPage()};
}

// The code selects the attribute names; tests that do not care about the vendor use 2.
Section WriteSmart(const std::vector<sim::SmartAttribute>& attributes, std::uint32_t code = 2) {
    SmartPages pages = PagesOf(attributes);
    // The SMART writer needs two pages rather than one log, so the lambda captures them and
    // ignores the span. This empty log only satisfies the signature of Write.
    Bytes none;
    return Write(
        [&](std::span<const std::uint8_t>, std::FILE* file) {
            return WriteSmartSection(pages.data.data(), pages.thresholds.data(), code, file);
        },
        none);
}

const char kSmartHead[] =
    "SMART Attributes Data Structure revision number: 10\n"
    "Vendor Specific SMART Attributes with Thresholds:\n"
    "ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n";

TEST(QualitySmartSection, TableLinesAndAGoodDisk) {
    // Fields are id, flags, value, worst, raw and threshold. The entry with id 0 is an unused slot
    // and must leave no line. Hours and temperature sit exactly on their limits, 168 and 40, so
    // the result is still 0.
    Section s = WriteSmart({{1, 0x000f, 117, 99, 157003672, 6}, {9, 0x0032, 100, 100, 168, 0},
                            {194, 0x0022, 40, 50, 0x0000002800000028ull, 0}, {0}, {197, 0x0012, 100, 100, 0, 0}});
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.text, std::string(kSmartHead) +
                          "  1 Raw_Read_Error_Rate     0x000f   117   099   006    Pre-fail  Always       -       157003672\n"
                          "  9 Power_On_Hours          0x0032   100   100   000    Old_age   Always       -       168\n"
                          "194 Temperature_Celsius     0x0022   040   050   000    Old_age   Always       -       40\n"
                          "197 Current_Pending_Sector  0x0012   100   100   000    Old_age   Always       -       0\n"
                          "\n");
}

// Each case writes a single attribute, so the result can come from nothing else. A value or worst
// equal to the threshold already fails (30 against 30), while 31 passes. Raw limits work
// independently of thresholds: start-stop 15 fails although its value of 100 is far above 20.
// Temperature is judged by the low word, 0x29 = 41, but a reallocated count of 0x10000 fails even
// though its low 16 bits are zero.
TEST(QualitySmartSection, WhatMakesADiskBad) {
    struct Case {
        const char* name;
        sim::SmartAttribute attribute;
        int want;
    } cases[] = {
        {"value at threshold", {7, 0x000f, 30, 60, 0, 30}, 1},
        {"worst at threshold", {7, 0x000f, 90, 30, 0, 30}, 1},
        {"above threshold", {7, 0x000f, 90, 31, 0, 30}, 0},
        {"temperature at threshold", {194, 0x0022, 45, 45, 30, 45}, 1},
        {"airflow temperature in the past", {190, 0x0022, 60, 40, 30, 45}, 1},
        {"start-stop 14", {4, 0x0032, 100, 100, 14, 20}, 0},
        {"start-stop 15", {4, 0x0032, 100, 100, 15, 20}, 1},
        {"hours 168", {9, 0x0032, 100, 100, 168, 0}, 0},
        {"hours 169", {9, 0x0032, 100, 100, 169, 0}, 1},
        {"temperature 40", {194, 0x0022, 40, 50, 40, 0}, 0},
        {"temperature 41", {194, 0x0022, 41, 50, 41, 0}, 1},
        {"temperature 41 in the low word only", {194, 0x0022, 41, 50, 0x0000001500000029ull, 0}, 1},
        {"reallocated 1", {5, 0x0033, 100, 100, 1, 10}, 1},
        {"reallocated in the high word", {5, 0x0033, 100, 100, 0x10000, 10}, 1},
        {"pending 1", {197, 0x0012, 100, 100, 1, 0}, 1},
        {"offline uncorrectable 1", {198, 0x0010, 100, 100, 1, 0}, 1},
        {"CRC errors 1", {199, 0x003e, 200, 200, 1, 0}, 1},
        {"other raw values are not judged", {187, 0x0032, 100, 100, 999999, 0}, 0},
    };
    // The case name identifies the failing row, since the result alone is just 0 or 1.
    for (const Case& c : cases) EXPECT_EQ(WriteSmart({c.attribute}).result, c.want) << c.name;
}

TEST(QualitySmartSection, InconsistentIdentitiesAreShown) {
    sim::SmartAttribute odd{5, 0x0033, 100, 100, 0, 10};
    // The threshold page now names attribute 7 in the slot where the data page names 5. The slot's
    // threshold of 10 is still printed, and the mismatch adds a warning without making the disk
    // bad.
    odd.thresholdId = 7;
    Section s = WriteSmart({odd});
    EXPECT_EQ(s.result, 0);
    EXPECT_NE(s.text.find("  5 Reallocated_Sector_Ct   0x0033   100   100   010    Pre-fail  Always       -       0\n"
                          "  5 Reallocated_Sector_Ct   <== Data Page      |  WARNING: PREVIOUS ATTRIBUTE HAS TWO\n"
                          "  7 Seek_Error_Rate         <== Threshold Page |  INCONSISTENT IDENTITIES IN THE DATA\n"),
              std::string::npos)
        << s.text;
    // The names follow the disk code: a WD disk's attribute 200.
    Section wd = WriteSmart({{200, 0x0008, 200, 200, 0, 0}}, 6);
    EXPECT_NE(wd.text.find("200 Multi_Zone_Error_Rate   0x0008"), std::string::npos) << wd.text;
}

}  // namespace

// ---------------------------------------------------------------- the sweep on simulated disks

namespace {

// Adds to the simulated system a captured run and helpers that take the report and the received
// commands apart.
class QualitySweepTest : public simtest::SimTest {
protected:
    // Returns what the sweep printed and keeps its return value in result, so a test can check
    // both after one call.
    std::string Run() {
        ::testing::internal::CaptureStdout();
        result = CheckDiskQuality();
        return ::testing::internal::GetCapturedStdout();
    }
    // Built from the fixture's own logDir, not from LogDirectory. A test that redirects
    // LogDirectory must restore it before this path is meaningful again.
    std::string FilePath() const { return logDir + "/smartLog.txt"; }
    std::string File() const { return simtest::ReadFile(FilePath()); }
    // The part of the file about one disk.
    std::string SectionOf(const std::string& device) const {
        // The newline after the name keeps "/dev/sda" from matching "/dev/sdaa". The section ends
        // at the next separator line or at the end of the file, and an unlisted device gives "".
        std::string text = File();
        std::size_t at = text.find("Device : " + device + "\n");
        if (at == std::string::npos) return "";
        std::size_t end = text.find("========================================\n", at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // Picks SMART READ LOG commands, B0h with feature D5h, whose low LBA byte is the log address.
    // The masks drop the upper parts of the wider registers.
    std::vector<sim::AtaCommand> Reads(sim::SimSataDisk& disk, std::uint8_t address) {
        std::vector<sim::AtaCommand> reads;
        for (const sim::AtaCommand& c : disk.ata.received)
            if (c.command == 0xb0 && (c.features & 0xff) == 0xd5 && (c.lba & 0xff) == address) reads.push_back(c);
        return reads;
    }
    int result = -1;
};

TEST_F(QualitySweepTest, VerdictsOfEveryKindOfDisk) {
    UseSet("allkinds");
    std::string out = Run();
    // Zero although several disks fail: the return value tells that the sweep ran, and the
    // verdicts are in the output.
    EXPECT_EQ(result, 0);
    // Verdicts in name order; nothing for names without a disk or a node that does not open.
    std::vector<std::string> verdicts;
    // Keeps only the verdict lines, because the messages of failed reads are printed to the same
    // stream.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Check ", 0) == 0) verdicts.push_back(line);
    // Order is by sweep index, not alphabetical: sdf comes before sdaa.
    EXPECT_EQ(verdicts, (std::vector<std::string>{
                            "Check /dev/sda SMART : fail!", "Check /dev/sdb SMART : OK!", "Check /dev/sdc SMART : fail!",
                            "Check /dev/sdd SMART : fail!", "Check /dev/sde SMART : fail!",
                            "Check /dev/sdf SMART : fail!", "Check /dev/sdaa SMART : OK!",
                            "Check /dev/sdcz SMART : OK!"}))
        << out;
    // sdh has no usable disk, sdda is the name right after the sweep's last one, and the "sd-"
    // nodes belong to the array.
    EXPECT_EQ(out.find("/dev/sdh"), std::string::npos);
    EXPECT_EQ(out.find("/dev/sdda"), std::string::npos);
    EXPECT_EQ(out.find("/dev/sd-"), std::string::npos);
    // The sweep tried every one of its names and no other.
    std::set<std::string> tried(os->openLog.begin(), os->openLog.end());
    EXPECT_EQ(tried.size(), 104u);
    EXPECT_TRUE(tried.count("/dev/sdcz") == 1 && tried.count("/dev/sdda") == 0);
    // Every descriptor has to be closed again, also on disks whose commands failed.
    EXPECT_EQ(os->openFds(), 0);

    std::string good = SectionOf("/dev/sdb");
    EXPECT_NE(good.find("SMART Attributes Data Structure revision number: 10\n"), std::string::npos) << good;
    EXPECT_NE(good.find("  9 Power_On_Hours          0x0032   100   100   000    Old_age   Always       -       161\n"),
              std::string::npos)
        << good;
    // The blank line ends the SMART table; the grown list, pending table and error log follow in
    // that order, each with its own empty message.
    EXPECT_NE(good.find("\n\nGrown Defect List is empty...\nPending Sector Table is empty...\n"
                        "SMART Errors Log is empty... \n\n"),
              std::string::npos)
        << good;

    std::string failing = SectionOf("/dev/sdc");
    // Value 10 equals threshold 10, which already counts as failing now.
    EXPECT_NE(failing.find("  5 Reallocated_Sector_Ct   0x0033   010   010   010    Pre-fail  Always   FAILING_NOW 3912\n"),
              std::string::npos)
        << failing;
    EXPECT_NE(failing.find("Grown Defect Entries\n\t POT        LBA      RTZ\n\t-----  --------  ------------\n"
                           "\t  150  0001e240  1a2b-0304-02\n\t  151  0001e241  1a2c-0304-02\n"
                           "Pending Sector Table Entries\n\t POT      LBA         RTZ\n\t-----  --------  ------------\n"
                           "\t  160  00abcdef  2000-0100-01\n"),
              std::string::npos)
        << failing;
    EXPECT_NE(failing.find("SMART Error Log Version: 1\n"), std::string::npos) << failing;
    EXPECT_NE(failing.find("Error 1 occurred at disk power-on lifetime: 1234 hours (51 days + 10 hours)\n"),
              std::string::npos)
        << failing;

    // A disk that answers no SMART command has no SMART section but still its other three.
    std::string unreadable = SectionOf("/dev/sdd");
    EXPECT_EQ(unreadable.find("SMART Attributes"), std::string::npos) << unreadable;
    // The device line is all that reaches the file; the four failure messages go to stdout.
    EXPECT_EQ(unreadable, "Device : /dev/sdd\n");
    EXPECT_NE(out.find("Get Attributes Operations Failed!!\n"), std::string::npos);
    EXPECT_NE(out.find("Get g-list Operations Failed!!\n"), std::string::npos);
    EXPECT_NE(out.find("Get pending-sector Operations Failed!!\n"), std::string::npos);
    EXPECT_NE(out.find("Get CError log Operations Failed!!\n"), std::string::npos);

    // The WD disk has no log A8h: that alone fails it.
    std::string wd = SectionOf("/dev/sde");
    EXPECT_NE(wd.find("SMART Attributes Data Structure revision number"), std::string::npos) << wd;
    EXPECT_EQ(wd.find("Grown Defect"), std::string::npos) << wd;

    // Finished, the file is read-only for owner and group.
    struct stat st {};
    ASSERT_EQ(stat(FilePath().c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0440u);
}

TEST_F(QualitySweepTest, LogReadsAskForWhatTheyTransfer) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    sim::MakeNewSeagateSata(disk->ata);
    os->Add("/dev/sdk", disk);
    Run();
    auto grown = Reads(*disk, 0xa8);
    // Must hold before element 0 is used, and also shows that the log is read once, not in pieces
    // or with retries.
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_EQ(grown[0].count, 17);
    // The sector count and the transfer length have to agree: 17 * 512 = 8704 bytes, the log size
    // used in the grown list tests.
    EXPECT_EQ(grown[0].transferLength, 17u * 512);
    auto pending = Reads(*disk, 0xa9);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].count, 1);
    auto errors = Reads(*disk, 0x02);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].count, 5);
    // The low byte 02 is the log address; 4Fh and C2h above it are the signature that SMART
    // commands must carry.
    EXPECT_EQ(errors[0].lba, 0xc24f02u);
    EXPECT_EQ(errors[0].device, 0xa0);
    // SMART data and thresholds, in the order of the checks.
    ASSERT_GE(disk->ata.received.size(), 2u);
    EXPECT_NE(simtest::ReadFile(FilePath()).find("Device : /dev/sdk\n"), std::string::npos);
}

TEST_F(QualitySweepTest, FileIsAppendedTo) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    sim::MakeNewSeagateSata(disk->ata);
    os->Add("/dev/sda", disk);
    Run();
    std::string first = File();
    ASSERT_NE(first.find("Device : /dev/sda\n"), std::string::npos);
    // As root the read-only mode does not stop a second run; for anyone else it does.
    std::string out = Run();
    // The effective user decides whether the 0440 mode left by the first run blocks opening the
    // file for writing.
    if (geteuid() == 0) {
        // Exact doubling requires the report to hold nothing that changes between runs, such as a
        // time.
        EXPECT_EQ(File(), first + first);
    } else {
        EXPECT_EQ(out, "Open failure for file smartLog.txt!\n");
        EXPECT_EQ(File(), first);
    }
}

TEST_F(QualitySweepTest, UnusableFileEndsTheRunBeforeAnyDisk) {
    // A disk has to be present, otherwise the missing "Check" lines and the empty open log would
    // prove nothing.
    auto disk = std::make_shared<sim::SimSataDisk>();
    os->Add("/dev/sda", disk);

    // A path one character longer than 255 (too long for the operation log as well).
    std::string longDir = logDir + "/" + std::string(243 - logDir.size() - 1, 'd');
    // The directory is 243 characters long and the file name with its slash adds 13. This needs a
    // logDir of at most 242 characters, since the unsigned subtraction above would wrap for a
    // longer one.
    ASSERT_EQ(longDir.size() + std::strlen("/smartLog.txt"), 256u);
    ASSERT_TRUE(std::filesystem::create_directory(longDir));
    CopyText(LogDirectory, sizeof LogDirectory, longDir.c_str());
    std::string out = Run();
    EXPECT_EQ(out.find("Check"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(longDir + "/smartLog.txt"));
    // A directory that does not exist.
    CopyText(LogDirectory, sizeof LogDirectory, (logDir + "/missing").c_str());
    out = Run();
    EXPECT_EQ(out.find("Check"), std::string::npos) << out;
    // Back to the fixture's directory, so that the symlink planted below at FilePath is the file
    // the next run tries to open.
    CopyText(LogDirectory, sizeof LogDirectory, logDir.c_str());
    // Covers both runs above: neither got as far as opening a device.
    EXPECT_TRUE(os->openLog.empty());

    // A planted symlink is refused and its target left alone.
    std::string target = logDir + "/target";
    { std::ofstream(target) << "keep"; }
    // Without the link in place the next run would create an ordinary report, so the test stops
    // here if it cannot be made.
    ASSERT_EQ(symlink(target.c_str(), FilePath().c_str()), 0);
    EXPECT_EQ(Run(), "Open failure for file smartLog.txt!\n");
    // The old content alone shows that the target was neither truncated nor appended to through
    // the link.
    EXPECT_EQ(simtest::ReadFile(target), "keep");
    EXPECT_TRUE(os->openLog.empty());
}

}  // namespace
