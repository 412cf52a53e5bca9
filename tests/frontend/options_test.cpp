/*
 * Tests command line parsing from whole argument lists down to single numbers. A table of cases
 * runs ProcessFunc_GetOpt through the fixture's Run and compares the status, the console output
 * and the filled CmdLineOptions record; status 5 there means that parsing reached the end, while 0
 * or 1 means that an option stopped it. Separate tests cover effects outside the record, such as
 * the log directory, the result file and other global settings, which is why they depend on the
 * fixture's reset. The number parsers are then called directly, and the last test compares the
 * handler lookup with the option string given to getopt.
 */
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "output/number_text.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// One row of the table: the arguments after the program name and everything expected from parsing
// them. The output must match exactly, so an empty text means that nothing may be printed.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    // Looks at the record after parsing, also when an option was refused. It may be null if status
    // and output say enough.
    std::function<void(const CmdLineOptions&)> check;
};

// Both values are valid decimal numbers and differ by one digit, so only the length can explain
// why one is refused.
const std::string kTooLongLba = "123456789012345";  // 15 characters
const std::string kLongestLba = "12345678901234";   // 14

// The status of a refusal depends on the option: -x, -l, -C, -I, -R and -V end with 1, while -i,
// -o, -a, -d, -p and -m end with 0. Each row starts from a new record, so a value that was not
// given keeps its default. Limits are tested from both sides where possible, for example 29 and
// 30, then 100 (as 0x64) and 101 for -x.
std::vector<OptionCase> OptionCases() {
    return {
        // -x: 30 to 100 MiB.
        {"x29Refused", {"-x", "29"}, 1, "Parameter error!,  the size must be between 30M and 100M, size=29M\n",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.size, 30u); }},
        {"x30Accepted", {"-x", "30"}, 5, "-x OK, size=30\n", [](const CmdLineOptions& o) { EXPECT_EQ(o.size, 30u); }},
        {"x100Accepted", {"-x", "0x64"}, 5, "-x OK, size=100\n",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.size, 100u); }},
        {"x101Refused", {"-x", "101"}, 1, "Parameter error!,  the size must be between 30M and 100M, size=101M\n",
         nullptr},
        {"xNotNumberRefused", {"-x", "50M"}, 1,
         "Parameter error!,  the size must be between 30M and 100M, size=30M\n", nullptr},
        // -i and -o share the buffer length, at most 10000h.
        {"iLimitAccepted", {"-i", "0x10000"}, 5, "",
         [](const CmdLineOptions& o) {
             EXPECT_EQ(o.bufferLength, 0x10000u);
             // Both options write the same length, so only these flags tell which of them was
             // given.
             EXPECT_EQ(o.given.bufferIn, 1);
             EXPECT_EQ(o.given.bufferOut, 0);
         }},
        {"iAboveLimit", {"-i", "0x10001"}, 0, "Error, input parameter length must be less than 0x10000\n",
         nullptr},
        {"iDecimalAboveLimit", {"-i", "1234567"}, 0, "Error, input parameter length must be less than 0x10000\n",
         nullptr},
        {"iEightCharacters", {"-i", "00000001"}, 0, "Input parameter error, length is too long, failed!\n",
         nullptr},
        {"iNotNumber", {"-i", "12k"}, 0, "Error input parameter length, failed!\n", nullptr},
        {"oAboveLimit", {"-o", "65537"}, 0, "error!!Sector length must be less than 0x10000\n", nullptr},
        {"oEightCharacters", {"-o", "0x000001"}, 0, "error!!Sector length is too long\n", nullptr},
        {"oNotNumber", {"-o", "0xg"}, 0, "error Sector length!\n", nullptr},
        {"iThenOLaterWins", {"-i", "5", "-o", "7"}, 5, "",
         [](const CmdLineOptions& o) {
             // The second option replaces the 5 with 7 but leaves the first option's flag set.
             EXPECT_EQ(o.bufferLength, 7u);
             EXPECT_EQ(o.given.bufferIn, 1);
             EXPECT_EQ(o.given.bufferOut, 1);
         }},
        // -a: fewer than 15 characters.
        {"aFourteenCharacters", {"-a", kLongestLba}, 5, "",
         [](const CmdLineOptions& o) {
             // The value needs more than 32 bits, so a narrower field or conversion would show
             // here.
             EXPECT_EQ(o.lba, 12345678901234u);
             EXPECT_EQ(o.given.lba, 1);
         }},
        {"aFifteenCharacters", {"-a", kTooLongLba}, 0, "error!!LBA length is too long\n",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.given.lba, 0); }},
        {"aNotNumber", {"-a", "12a"}, 0, "error LBA!\n", nullptr},
        {"aHex", {"-a", "0XfF"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.lba, 255u); }},
        // -l: an empty hexadecimal number is 0, a leading zero is not octal.
        {"lEmptyHex", {"-l", "0x"}, 5, "",
         [](const CmdLineOptions& o) {
             // The default length is 1, so the 0 proves that the empty number was really stored.
             EXPECT_EQ(o.length, 0u);
             EXPECT_EQ(o.given.length, 1);
         }},
        {"lLeadingZero", {"-l", "08"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.length, 8u); }},
        {"lFifteenCharacters", {"-l", kTooLongLba}, 1, "error!!Sector length is too long\n", nullptr},
        {"lNotNumber", {"-l", "-1"}, 1, "error Sector length!\n", nullptr},
        // -C: fewer than 21 characters.
        {"cTwentyCharacters", {"-C", "00000000000000000255"}, 5, "",
         [](const CmdLineOptions& o) {
             // The limit counts characters, not size: 255 padded with zeros to 20 characters
             // passes, and one more zero is refused. The overflow row below, 2^64, has 20
             // characters too, so it passes the length check and fails in the conversion.
             EXPECT_EQ(o.content, 255u);
             EXPECT_EQ(o.given.content, 1);
         }},
        {"cTwentyOneCharacters", {"-C", "000000000000000000255"}, 1, "error!!Content is too long\n", nullptr},
        {"cNotNumber", {"-C", "0x1g"}, 1, "error Content length!\n", nullptr},
        {"cOverflowRefused", {"-C", "18446744073709551616"}, 1, "error Content length!\n", nullptr},
        // -I: 1 or 2; a text that is no number keeps 0, which is refused.
        {"idSas", {"-I", "1"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.id, 1u); }},
        {"idSata", {"-I", "2"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.id, 2u); }},
        {"idThree", {"-I", "3"}, 1, "Wrong ID!Only 2(SATA) or 1(SAS/FC/FATA)\n", nullptr},
        {"idNotNumber", {"-I", "abc"}, 1, "Wrong ID!Only 2(SATA) or 1(SAS/FC/FATA)\n", nullptr},
        {"idNotNumberKeepsEarlier", {"-I", "2", "-I", "abc"}, 5, "",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.id, 2u); }},
        // -R: 1 or 2; a text that is no number keeps the default 1.
        {"timerNotNumberKeepsDefault", {"-R", "abc"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.timer, 1u); }},
        {"timerWrite", {"-R", "2"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.timer, 2u); }},
        {"timerThree", {"-R", "3"}, 1, "Unknown timer!Only 1(Read) or 2(Write)-(default is 1)\n", nullptr},
        // -V: below 65536, 0 accepted.
        {"valueZero", {"-V", "0"}, 5, "",
         [](const CmdLineOptions& o) {
             // The flag matters because 0 is a legal value and cannot also stand for "not given".
             EXPECT_EQ(o.value, 0u);
             EXPECT_EQ(o.given.value, 1);
         }},
        {"valueHighest", {"-V", "0xffff"}, 5, "", [](const CmdLineOptions& o) { EXPECT_EQ(o.value, 65535u); }},
        {"valueTooBig", {"-V", "65536"}, 1, "Wrong value!Only 0 < value < 65536\n", nullptr},
        {"valueNotNumber", {"-V", "x"}, 1, "Wrong value!Only 0 < value < 65536\n", nullptr},
        {"valueWrapsNoLonger", {"-V", "18446744073709551617"}, 1, "Wrong value!Only 0 < value < 65536\n", nullptr},
        // -d: 0 to 3.
        {"detailFour", {"-d", "4"}, 0, "error level,must be 0, 1, 2 or 3!\n", nullptr},
        {"detailNotNumber", {"-d", "one"}, 0, "error parameter!\n", nullptr},
        // -p: hexadecimal only, fewer than 19 characters.
        {"chsDecimal", {"-p", "1234"}, 0, "CHS format error! please input Hex :0x....\nerror CHS!\n",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.given.chs, 0); }},
        {"chsHex", {"-p", "0x1234"}, 5, "",
         [](const CmdLineOptions& o) {
             // The same digits without 0x are refused in the row above, so the prefix is required
             // and not just allowed.
             EXPECT_EQ(o.chs, 0x1234u);
             EXPECT_EQ(o.given.chs, 1);
         }},
        {"chsLongestHex", {"-p", "0xffffffffffffffff"}, 5, "",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.chs, 0xffffffffffffffffu); }},
        {"chsNineteenCharacters", {"-p", "0x0ffffffffffffffff"}, 0, "error!!CHS length is too long\n", nullptr},
        // -m: any number.
        {"downloadModeNotNumber", {"-m", "fast"}, 0, "error download mode!\n", nullptr},
        // Letters in the option string without a handler, and letters getopt does not know.
        {"eAlone", {"-e"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
        {"bigE", {"-E", "/dev/sdb"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
        {"jWithValue", {"-j", "1", "/dev/sdb"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
        {"unknownLetter", {"-Y", "/dev/sdb"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
        {"missingArgument", {"-f"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
        // The RAID selector takes its value and nothing more.
        {"raidSelector", {"-M", "2_3", "/dev/sdb"}, 5, "",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.commandText, nullptr); }},
        {"verbose", {"-A", "N", "-z", "idctrl", "-v", "/dev/nvme0"}, 5, "",
         [](const CmdLineOptions& o) { EXPECT_EQ(o.verbose, 1u); }},
        // A refused option stops the parsing: nothing after it is looked at.
        {"refusalStopsParsing", {"-d", "4", "-x", "50", "-l", "5"}, 0, "error level,must be 0, 1, 2 or 3!\n",
         [](const CmdLineOptions& o) {
             // The size stays at its default although -x 50 is valid, because -d 4 had already
             // ended the parsing.
             EXPECT_EQ(o.size, 30u);
             EXPECT_EQ(o.given.length, 0);
         }},
        {"acceptedBeforeRefused", {"-l", "5", "-x", "29", "-a", "7"}, 1,
         "Parameter error!,  the size must be between 30M and 100M, size=29M\n",
         [](const CmdLineOptions& o) {
             // Options are applied one by one and not undone: the length given before the refused
             // -x stays in the record, and the -a after it is never read. A caller must not use
             // the record as a whole after a refusal.
             EXPECT_EQ(o.length, 5u);
             EXPECT_EQ(o.given.lba, 0);
         }},
        // Defaults of the record when nothing is given.
        {"defaults", {"/dev/sdb"}, 5, "",
         [](const CmdLineOptions& o) {
             EXPECT_EQ(o.functionF, nullptr);
             EXPECT_EQ(o.bufferLength, 1u);
             EXPECT_EQ(o.length, 1u);
             EXPECT_EQ(o.size, 30u);
             EXPECT_EQ(o.timer, 1u);
             EXPECT_EQ(o.content, 0u);
             EXPECT_EQ(o.lba, 0u);
             // One sum covers all the flags; any flag set to 1 makes it differ from zero.
             EXPECT_EQ(o.given.lba + o.given.length + o.given.chs + o.given.bufferIn + o.given.bufferOut +
                           o.given.content + o.given.value,
                       0);
         }},
    };
}

// Joins the fixture with the parameter interface, so every row gets its own log directory and
// freshly reset settings, and no row depends on an earlier one.
class OptionTableTest : public FrontendTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTableTest, StatusOutputAndRecord) {
    const OptionCase& c = GetParam();
    CmdLineOptions options;
    // The record lives outside the lambda, so it can still be examined after Run has returned.
    Outcome r = Run(c.args, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &options); });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.check) c.check(options);
}

// The row's name becomes part of the test name. The test library requires such names to be unique
// and to consist of letters, digits and underscores, which new rows must respect.
INSTANTIATE_TEST_SUITE_P(Options, OptionTableTest, ::testing::ValuesIn(OptionCases()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST_F(FrontendTest, TextOptionsPointIntoTheArguments) {
    CmdLineOptions o;
    Outcome r = Run({"-f", "s", "-S", "x", "-z", "FARMLog", "-A", "o", "-c", "12 00", "-b", "SAS", "-T", "P", "-B",
                     "1_2", "-P", "p", "-q", "q", "-W", "w", "-k", "3", "-n", "n", "-N", "x", "/dev/sdb"},
                    [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    // Must stop on failure: if parsing ended early, later text fields would not have been filled
    // in.
    ASSERT_EQ(r.status, 5);
    EXPECT_STREQ(o.functionF, "s");
    EXPECT_STREQ(o.functionS, "x");
    EXPECT_STREQ(o.subCommand, "FARMLog");
    EXPECT_STREQ(o.functionA, "o");
    EXPECT_STREQ(o.commandText, "12 00");
    EXPECT_STREQ(o.bufferText, "SAS");
    EXPECT_STREQ(o.functionT, "P");
    EXPECT_STREQ(o.testValue, "1_2");
    EXPECT_STREQ(o.textP, "p");
    EXPECT_STREQ(o.textQ, "q");
    EXPECT_STREQ(o.textW, "w");
    EXPECT_STREQ(o.keyText, "3");
    EXPECT_STREQ(o.textN, "n");
    EXPECT_STREQ(o.functionN, "x");
    // Compares addresses, not characters. Index 2 is the "s" after the program name and "-f". The
    // pointers in the record hold only while the arguments live, and the next Run replaces them.
    EXPECT_EQ(o.functionF, argStore_[2].c_str());  // not a copy
}

// These options store their values in globals instead of the record, so they outlast the record
// and need the fixture's reset between tests.
TEST_F(FrontendTest, ProcessWideOptionSettings) {
    CmdLineOptions o;
    Outcome r = Run({"-d", "3", "-m", "0x3", "-w", "fw.bin", "/dev/sdb"},
                    [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    ASSERT_EQ(r.status, 5);
    EXPECT_EQ(DetailLevel, 3u);
    EXPECT_EQ(g_DownloadMode, 3u);
    EXPECT_STREQ(g_WriteText, "fw.bin");
    // The pointer refers to the global buffer and not to the argument; it is null when no text has
    // been accepted.
    EXPECT_EQ(g_WriteTextPtr, g_WriteText);
}

// getopt keeps its scan position in process-wide variables. Without a restart the second call
// would begin where the first one ended, miss -x 50 and leave the size at 30.
TEST_F(FrontendTest, ParsingTwiceInOneProcessStartsAfresh) {
    CmdLineOptions first;
    Run({"-x", "40", "/dev/sdb"}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &first); });
    CmdLineOptions second;
    Outcome r = Run({"-x", "50", "/dev/sdb"},
                    [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &second); });
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(second.size, 50u);
}

TEST_F(FrontendTest, WriteTextLimit) {
    // 255 characters are the longest accepted text; the second half of the test adds one more.
    const std::string longest(255, 'w');
    CmdLineOptions o;
    Outcome r = Run({"-w", longest}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(std::string(g_WriteText), longest);

    // Clears the text accepted above, so that the null pointer checked below shows that the
    // refused text set nothing.
    ResetOptionSettings();
    r = Run({"-w", longest + "w"}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");  // the operation log only
    EXPECT_EQ(g_WriteTextPtr, nullptr);
    std::string log = OpLog();
    EXPECT_NE(log.find("error!!Content is too long"), std::string::npos) << log;
    // The entry must also carry the name of the handler, because the console gives the user no
    // hint in this case.
    EXPECT_NE(log.find("ProcessFunc_GetOpt_w"), std::string::npos) << log;
}

// -D: an existing directory of at most 255 characters once a trailing '/' is dropped.
TEST_F(FrontendTest, LogDirectoryOption) {
    CmdLineOptions o;
    std::string sub = dir_ + "/logs";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    Outcome r = Run({"-D", sub + "/"}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 5);
    // The trailing slash is dropped before the path is stored, so a file name can be appended with
    // a single slash.
    EXPECT_EQ(std::string(LogDirectory), sub);

    r = Run({"-D", sub + "/missing"}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "parameter error, " + sub + "/missing is not directory.\n");
    // A refused directory leaves the one set before in force.
    EXPECT_EQ(std::string(LogDirectory), sub);

    // The path exists but is a plain file, so a mere existence check would not be enough.
    std::string file = dir_ + "/plain";
    std::ofstream(file) << "x";
    r = Run({"-D", file}, [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "parameter error, " + file + " is not directory.\n");
}

// The name fills what the directory and one slash leave free: with a 25-character directory it has
// 229 characters, and 25 + 1 + 229 = 255. Both directories really exist, so a refusal can only
// come from the length.
TEST_F(FrontendTest, LogDirectoryLengthLimit) {
    // A directory whose path has exactly 255 characters, and one below it of 257.
    std::string name(255 - dir_.size() - 1, 'd');
    std::string longest = dir_ + "/" + name;
    ASSERT_EQ(longest.size(), 255u);
    ASSERT_EQ(mkdir(longest.c_str(), 0700), 0);
    std::string tooLong = longest + "/e";
    ASSERT_EQ(mkdir(tooLong.c_str(), 0700), 0);

    struct Case {
        std::string arg;
        int status;
        std::string directory;
    };
    const std::vector<Case> cases = {
        {longest, 5, longest},
        {longest + "/", 5, longest},  // 256 characters with the slash
        {tooLong, 1, dir_},           // refused silently, the old directory stays
        {tooLong + "/", 1, dir_},
    };
    for (const Case& c : cases) {
        // Every case starts from the same directory; otherwise a refused path would show the one
        // accepted in the case before it.
        ASSERT_TRUE(CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str()));
        CmdLineOptions o;
        // The -x after -D serves as a probe: its output line appears only if parsing continued
        // past the directory.
        Outcome r = Run({"-D", c.arg, "-x", "40"},
                        [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
        // Prints the length on failure, as the paths themselves are too long to tell apart.
        EXPECT_EQ(r.status, c.status) << c.arg.size();
        EXPECT_EQ(r.out, c.status == 5 ? "-x OK, size=40\n" : "") << c.arg.size();
        EXPECT_EQ(std::string(LogDirectory), c.directory) << c.arg.size();
    }
}

// -t and -u name the result file and remove an old one, so that every run starts afresh.
TEST_F(FrontendTest, ResultFileOptions) {
    struct Case {
        const char* letter;
        int* fileSwitch;
    };
    for (const Case& c : {Case{"-t", &g_ReportFileSwitch}, Case{"-u", &g_BinFileSwitch}}) {
        // The second round must not see the switch and file name left by the first. The directory
        // is set after the reset, in the same order as in SetUp, because out.txt is looked up
        // there.
        ResetProcessState();
        ASSERT_TRUE(CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str()));
        std::string old = dir_ + "/out.txt";
        std::ofstream(old) << "old results";
        CmdLineOptions o;
        Outcome r = Run({c.letter, "out.txt", "/dev/sdb"},
                        [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(*c.fileSwitch, 1) << c.letter;
        EXPECT_STREQ(LogFileName, "out.txt");
        // The old file is already gone after parsing, before any command has produced results.
        EXPECT_FALSE(std::filesystem::exists(old)) << c.letter;

        // A name of 256 characters is reported but does not stop the parsing: the status stays 5
        // and the earlier name remains in use.
        r = Run({c.letter, std::string(256, 'n'), "/dev/sdb"},
                [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "parameter error, please input the filename.\n");
        EXPECT_STREQ(LogFileName, "out.txt");
    }
}

// Places a valid option before -h and an invalid one after it. The output must begin with the
// version line and contain the help, and the missing error text shows that -x 29 was not examined.
TEST_F(FrontendTest, HelpOptionStopsWithStatusZero) {
    CmdLineOptions o;
    Outcome r = Run({"-d", "1", "-h", "-x", "29"},
                    [&](int argc, char** argv) { return ProcessFunc_GetOpt(-1, argc, argv, &o); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("--------------------- Version P400.020.020", 0), 0u);
    EXPECT_NE(r.out.find("==================== GENERAL OPTIONS"), std::string::npos);
    EXPECT_EQ(r.out.find("Parameter error!"), std::string::npos);  // -x not reached
}

// The value is what the caller's variable holds afterwards. It starts at 7 in the tests, so a
// refused text expects 7, meaning that the variable was not touched.
struct NumberCase {
    const char* text;
    int result;
    std::uint64_t value;
};

TEST(NumberText, Validpara) {
    // Empty text and a bare 0x count as 0, a leading zero stays decimal, and signs or blanks are
    // refused. The largest 64-bit number passes in both notations, while 2^64 fails in both
    // instead of wrapping to 0.
    const NumberCase cases[] = {
        {"0", 0, 0},
        {"", 0, 0},
        {"0x", 0, 0},
        {"0X1f", 0, 31},
        {"0xFFFFFFFFFFFFFFFF", 0, 0xFFFFFFFFFFFFFFFFu},
        {"0x10000000000000000", -1, 7},
        {"18446744073709551615", 0, 18446744073709551615u},
        {"18446744073709551616", -1, 7},
        {"010", 0, 10},
        {"12 ", -1, 7},
        {" 12", -1, 7},
        {"+1", -1, 7},
        {"0x 1", -1, 7},
        {"1e3", -1, 7},
        {"\xff", -1, 7},
    };
    for (const NumberCase& c : cases) {
        std::uint64_t v = 7;
        EXPECT_EQ(validpara(c.text, &v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::uint64_t v = 7;
    EXPECT_EQ(validpara(nullptr, &v), -1);
    EXPECT_EQ(v, 7u);
}

TEST(NumberText, ValidparaFormatLimit) {
    std::uint64_t v = 0;
    // 1024 characters with the value 9; the zeros keep the number small, so that only the length
    // can matter. One more zero makes it too long.
    std::string longest = std::string(1023, '0') + "9";
    EXPECT_EQ(validparaFormat(longest.c_str(), &v), 0);
    EXPECT_EQ(v, 9u);
    std::string tooLong = "0" + longest;
    EXPECT_EQ(validparaFormat(tooLong.c_str(), &v), -1);
    EXPECT_EQ(validpara(tooLong.c_str(), &v), 0);  // only the format mode has the limit
}

// Unlike validpara, this parser stops at the first character that is no digit of the base and
// returns what it has so far, and it wraps on overflow. Base 0 picks hexadecimal after 0x and
// otherwise decimal, so "017" gives 17. In base 8, "789" gives 7 with one character consumed,
// because 8 is no octal digit.
TEST(NumberText, SimpleStrtoul) {
    struct Case {
        const char* text;
        unsigned base;
        std::uint64_t value;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"0x1A", 0, 26, 4},   {"0X1a", 0, 26, 4},   {"0xg", 0, 0, 1},  // "0" skipped, then 'x' stops
        {"017", 0, 17, 3},    {"12ab", 0, 12, 2},   {"ff", 16, 255, 2}, {"0xff", 16, 255, 4},
        {"777", 8, 511, 3},   {"789", 8, 7, 1},     {"", 0, 0, 0},
        // 2^64 + 5 wraps.
        {"18446744073709551621", 0, 5, 20},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(simple_strtoul(c.text, &end, c.base), c.value) << c.text;
        // The end pointer marks the first character not consumed, so its distance from the start
        // is the number of characters used.
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed) << c.text;
    }
}

// Needs the fixture because the messages go to the log file in the test's directory.
TEST_F(FrontendTest, NullTextsAreLogged) {
    const char* end = "x";
    EXPECT_EQ(simple_strtoul(nullptr, &end, 0), 0u);
    // The end pointer is overwritten with null, so a caller cannot go on reading from an old
    // position.
    EXPECT_EQ(end, nullptr);
    std::uint64_t v = 3;
    EXPECT_EQ(validparaforchs(nullptr, &v), -1);
    std::string log = OpLog();
    EXPECT_NE(log.find("The variable cp is nullptr!"), std::string::npos) << log;
    EXPECT_NE(log.find("The variable buf is nullptr!"), std::string::npos) << log;
}

// This parser insists on the 0x prefix: "0x" alone gives 0, but the empty text, which validpara
// takes as 0, is refused. Each refusal also prints the format message and leaves the variable at
// 7.
TEST_F(FrontendTest, ValidparaForChs) {
    const NumberCase cases[] = {
        {"0x1234", 0, 0x1234}, {"0XABCDEF", 0, 0xABCDEF}, {"0x", 0, 0}, {"1234", -1, 7},
        {"0x12g", -1, 7},      {"x12", -1, 7},           {"", -1, 7},
    };
    for (const NumberCase& c : cases) {
        std::uint64_t v = 7;
        ::testing::internal::CaptureStdout();
        int result = validparaforchs(c.text, &v);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(out, c.result == 0 ? "" : "CHS format error! please input Hex :0x....\n") << c.text;
    }
}

TEST(OptionTable, EveryLetterWithArgumentHasItsHandler) {
    // Letters of the option string that must end the run as unknown.
    for (int letter : {'e', 'E', 'j', '?'}) EXPECT_EQ(FindOptionHandler(letter), nullptr) << char(letter);
    const std::string known = "hsfSzTBapAiolCIdwDutcbmRVxqWPknNvM";
    // Checked in both directions: the letters above must have no handler and these must have one.
    // A new option has to be added here, and below too if it takes an argument.
    for (char letter : known) EXPECT_NE(FindOptionHandler(letter), nullptr) << letter;
    // Every letter with a handler is in the option string, with an argument exactly when the
    // handler reads one.
    const std::string withArgument = "fSzTBapAiolCIdwDutcbmRVxqWPknNM";
    for (char letter : known) {
        const char* at = std::strchr(kOptionString, letter);
        ASSERT_NE(at, nullptr) << letter;
        // A colon after a letter tells getopt to expect an argument. If it were missing, the
        // handler would get no text; if it were there needlessly, the next word would be
        // swallowed. Only h, s and v take none. For the last letter of the string, at[1] is the
        // terminating zero, which counts as no argument.
        EXPECT_EQ(at[1] == ':', withArgument.find(letter) != std::string::npos) << letter;
    }
}

}  // namespace
