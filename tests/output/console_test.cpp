/*
 * Checks the console helpers by capturing what they print: hex dumps, durations, debug and report
 * lines, trimmed fields and the local time. The dump and duration tests call the functions
 * directly, and tables of cases cover their boundaries. The report tests steer Print_DiskInfo
 * through the globals g_ReportFileSwitch, LogDirectory and LogFileName, then look at the console,
 * the report file and the operation log to see where the text went.
 */
#include "output/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "output_test_util.h"

namespace {

using outtest::ModeOf;
using outtest::ReadFile;
using outtest::WriteFile;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string DumpToText(const std::uint8_t* data, long length, int noChars) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    HexDumpToFile(data, length, noChars, f);
    // The buffer and size of open_memstream are valid once the stream is flushed or closed, so the
    // close comes before the text is copied. The buffer itself belongs to the caller and is freed
    // below.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Sixteen printable bytes fill one line. The other four test the character column: 0x00 and 0x7f
// print as dots, while 0x20 and 0x7e are the first and last printable ASCII codes.
const std::uint8_t kTwentyBytes[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                       'A', 'B', 'C', 'D', 'E', 'F', 0x00, 0x7f, 0x20, 0x7e};

TEST(HexDumpTest, TwentyBytesGiveAFullAndAPartialEightyColumnLine) {
    std::string expected = "00     30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46    0123456789ABCDEF" + Blanks(5) +
                           "\n" + "10     00 7f 20 7e" + Blanks(41) + ".. ~" + Blanks(17) + "\n";
    EXPECT_EQ(DumpToText(kTwentyBytes, 20, 0), expected);
}

TEST(HexDumpTest, NoCharactersFlagLeavesTheCharacterColumnsBlank) {
    // The characters become blanks and the width stays: 7 + 48 + 25 and 7 + 11 + 62 are both 80.
    std::string expected = "00     30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46" + Blanks(25) + "\n" +
                           "10     00 7f 20 7e" + Blanks(62) + "\n";
    EXPECT_EQ(DumpToText(kTwentyBytes, 20, 1), expected);
}

TEST(HexDumpTest, ConsoleDumpIsTheSameAsTheFileDump) {
    CaptureStdout();
    HexDump(kTwentyBytes, 20, 1);
    EXPECT_EQ(GetCapturedStdout(), DumpToText(kTwentyBytes, 20, 1));
}

struct DumpSizeCase {
    long length;
    std::size_t lines;
    // The first seven columns of the last line, offset and padding together.
    const char* lastOffset;
};

// Googletest finds this overload through the namespace of the type and uses it to describe the
// parameter in its messages.
void PrintTo(const DumpSizeCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class HexDumpSizeTest : public ::testing::TestWithParam<DumpSizeCase> {};

TEST_P(HexDumpSizeTest, LineCountAndOffsets) {
    // Must be at least as long as the largest length in the table, 272.
    std::vector<std::uint8_t> data(300, 0xab);
    std::string text = DumpToText(data.data(), GetParam().length, 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    // The loop leaves start behind the last newline, so equality proves that no unfinished line
    // follows. It also holds for empty text.
    EXPECT_EQ(start, text.size());
    ASSERT_EQ(lines.size(), GetParam().lines);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u);
    if (!lines.empty()) {
        EXPECT_EQ(lines.back().substr(0, 7), GetParam().lastOffset);
    }
}

// Zero and negative lengths print nothing. 16 bytes still fit one line and 17 start a second at
// offset 10. At 272 the last offset, 100, has three digits and takes one blank from the padding,
// which keeps the line at 80 columns.
INSTANTIATE_TEST_SUITE_P(Sizes, HexDumpSizeTest,
                         ::testing::Values(DumpSizeCase{0, 0, ""}, DumpSizeCase{-3, 0, ""}, DumpSizeCase{1, 1, "00     "},
                                           DumpSizeCase{16, 1, "00     "}, DumpSizeCase{17, 2, "10     "},
                                           DumpSizeCase{256, 16, "f0     "}, DumpSizeCase{272, 17, "100    "}));

// A null pointer wins over a positive length, in the file dump as well as on the console.
TEST(HexDumpTest, NullDataPrintsNothing) {
    EXPECT_EQ(DumpToText(nullptr, 20, 0), "");
    CaptureStdout();
    HexDump(nullptr, 16, 1);
    EXPECT_EQ(GetCapturedStdout(), "");
}

struct DurationCase {
    std::uint64_t ms;
    const char* text;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.ms << " ms"; }

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, Text) {
    char buffer[kDurationTextSize];
    FormatDuration(GetParam().ms, buffer);
    EXPECT_STREQ(buffer, GetParam().text);
}

// The day part appears from 86400000 ms on and is padded to two columns. 90061001 is one day, then
// 3600000 + 60000 + 1000 + 1, which gives " 1d+01:01:01.001".
INSTANTIATE_TEST_SUITE_P(Cases, FormatDurationTest,
                         ::testing::Values(DurationCase{0, "00:00:00.000"}, DurationCase{1001, "00:00:01.001"},
                                           DurationCase{3723004, "01:02:03.004"},
                                           DurationCase{86399999, "23:59:59.999"},
                                           DurationCase{86400000, " 1d+00:00:00.000"},
                                           DurationCase{90061001, " 1d+01:01:01.001"},
                                           DurationCase{864000000ull + 5, "10d+00:00:00.005"},
                                           // The largest 48-bit time stamp of the ATA logs.
                                           DurationCase{0xffffffffffffull, "3257812d+05:31:50.655"}));

TEST(FormatDurationTest, SmallBufferIsCutNotOverrun) {
    // Room for seven characters and the terminator, so the text stops after the hour's colon.
    char buffer[8];
    FormatDuration(90061001, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, " 1d+01:");
}

class ConsoleTest : public outtest::LogDirTest {};

TEST_F(ConsoleTest, DebugPrintOnlyAboveLevelZero) {
    // Relies on the level still being 0 when the test starts.
    CaptureStdout();
    DebugPrint("[Debug]this is Sata disk\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    for (std::uint32_t level : {1u, 2u, 3u}) {
        DetailLevel = level;
        EXPECT_EQ(GetDetailLevel(), level);
        CaptureStdout();
        DebugPrint("[Debug]this is %s disk\n", "Sata");
        EXPECT_EQ(GetCapturedStdout(), "[Debug]this is Sata disk\n");
    }
}

TEST_F(ConsoleTest, ConsolePrintFormats) {
    CaptureStdout();
    ConsolePrint("Open device: %s failed!\n", "/dev/sdq");
    EXPECT_EQ(GetCapturedStdout(), "Open device: /dev/sdq failed!\n");
}

// With the report switch left off, no report file may appear under the default name either.
TEST_F(ConsoleTest, ReportGoesToTheConsoleWithoutReportSwitch) {
    CaptureStdout();
    Print_DiskInfo("%s %d\n", "line", 1);
    EXPECT_EQ(GetCapturedStdout(), "line 1\n");
    EXPECT_FALSE(outtest::Exists(Path("diskloginfo.txt")));
}

TEST_F(ConsoleTest, ReportSwitchSendsEveryLineOnlyToTheFileWhichEndsReadOnly) {
    if (!outtest::IsRoot()) GTEST_SKIP() << "appending to a 0440 file needs root, as the program has";
    g_ReportFileSwitch = 1;
    CopyText(LogFileName, sizeof LogFileName, "report.txt");
    CaptureStdout();
    Print_DiskInfo("first %d\n", 1);
    // The first call has already left the file read-only, so this one must reopen it for
    // appending. That is the step which needs root.
    Print_DiskInfo("second %s\n", "line");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(Path("report.txt")), "first 1\nsecond line\n");
    EXPECT_EQ(ModeOf(Path("report.txt")), 0440u);
}

TEST_F(ConsoleTest, ReportIntoAPlantedSymlinkIsRefusedAndTheTargetUntouched) {
    std::string victim = Path("victim");
    WriteFile(victim, "precious");
    // A known mode that differs from 0440, so the last check shows that the mode change for
    // reports did not reach the target of the link.
    chmod(victim.c_str(), 0644);
    ASSERT_EQ(symlink(victim.c_str(), Path("report.txt").c_str()), 0);
    g_ReportFileSwitch = 1;
    CopyText(LogFileName, sizeof LogFileName, "report.txt");
    CaptureStdout();
    Print_DiskInfo("text\n");
    EXPECT_EQ(GetCapturedStdout(), "\tCann't open log file!\n");
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ModeOf(victim), 0644u);
}

TEST_F(ConsoleTest, OverlongReportPathIsLoggedAndTheTextDropped) {
    g_ReportFileSwitch = 1;
    std::string name(255 - dir_.size(), 'r');  // "<dir>/<name>" is 256 characters
    CopyText(LogFileName, sizeof LogFileName, name.c_str());
    CaptureStdout();
    Print_DiskInfo("text\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(outtest::Exists(Path(name)));
    // The line number after the function name is left out of the check, so edits to the source
    // file do not break it.
    EXPECT_NE(LogText().find("[Print_DiskInfo:"), std::string::npos);
    EXPECT_NE(LogText().find("]The file path is error!\n"), std::string::npos);
}

TEST_F(ConsoleTest, ReportIntoAMissingDirectoryFailsWithTheRealpathMessage) {
    g_ReportFileSwitch = 1;
    CopyText(LogDirectory, sizeof LogDirectory, (dir_ + "/missing").c_str());
    CaptureStdout();
    Print_DiskInfo("text\n");
    std::string out = GetCapturedStdout();
    // errno 2 is ENOENT. The report text is dropped and not sent to the console instead.
    EXPECT_NE(out.find("realpath error, errno:2.\n"), std::string::npos);
    EXPECT_EQ(out.find("text"), std::string::npos);
}

struct FieldCase {
    const char* field;
    // Given apart from the text because the function must stop there even when more characters
    // follow.
    std::size_t length;
    const char* stored;
    const char* printed;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << '"' << std::string(c.field, c.length) << '"'; }

class PrintFieldTest : public outtest::LogDirTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(PrintFieldTest, TrimsAndPrints) {
    char dst[16];
    CaptureStdout();
    PrintField(dst, GetParam().field, GetParam().length, sizeof dst);
    EXPECT_EQ(GetCapturedStdout(), GetParam().printed);
    EXPECT_STREQ(dst, GetParam().stored);
}

// Blanks at both ends go, and so do tabs and newlines: the fourth case covers just the first three
// characters, all white space, and leaves the x outside. The last case cuts 20 characters to 15,
// since the 16-byte target needs room for the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintFieldTest,
    ::testing::Values(FieldCase{"  ST4000NM  ", 12, "ST4000NM", "ST4000NM\n"},
                      FieldCase{"ABCD    trailing", 8, "ABCD", "ABCD\n"},  // only the field length counts
                      FieldCase{"        ", 8, "", "[No Information Found]\n"},
                      FieldCase{"\t\n x", 3, "", "[No Information Found]\n"},
                      FieldCase{"0123456789abcdefghij", 20, "0123456789abcde", "0123456789abcde\n"}));

TEST_F(ConsoleTest, PrintFieldOfNullSourceLogsUnderTrimAdd) {
    // Filled beforehand, so an empty result proves that the target was cleared and not just left
    // alone.
    char dst[8] = "stale";
    CaptureStdout();
    PrintField(dst, static_cast<const char*>(nullptr), 8, sizeof dst);
    EXPECT_EQ(GetCapturedStdout(), "[No Information Found]\n");
    EXPECT_STREQ(dst, "");
    std::string log = LogText();
    // The message is logged under trim_add, not under PrintField; a change of that name breaks
    // this check.
    EXPECT_NE(log.find("[trim_add:"), std::string::npos) << log;
    EXPECT_NE(log.find("]The variable in is nullptr!\n"), std::string::npos) << log;
}

TEST_F(ConsoleTest, PrintLocalTimeUsesTheAsctimeForm) {
    CaptureStdout();
    PrintLocalTime();
    std::string out = GetCapturedStdout();
    // asctime pads a one-digit day with a blank, hence the blank in the day's first place. An
    // empty line follows the time.
    EXPECT_TRUE(std::regex_match(
        out, std::regex("Local time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n")))
        << out;
}

}  // namespace
