/*
 * Checks how parsed options lead to a handler, and how the -B text is read for the -T rows. The
 * first part passes whole argument lists to DispatchCommand and compares status, output and
 * operation log, mostly for requests that no table row serves. The second part searches small
 * tables directly, where the handlers serve only as distinct pointers. The last part calls the
 * ReadTestValue functions through one helper that chooses by row letter, then checks the splitter
 * beneath them on its own.
 */
#include <array>
#include <string>
#include <vector>

#include "frontend/dispatch.h"
#include "frontend/function_tables.h"
#include "frontend/test_values.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// One argument list with its expected status, exact output and log entry. The name becomes part of
// the test's name, so it must be unique and use only letters and digits.
struct DispatchCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    const char* loggedAs;  // function name expected in the operation log, or nullptr for none
};

// The precedence rows give the losing option first on the command line. In sBeforeA, -A comes
// before -S, yet the -S message is expected, so the order of the fields decides and not the order
// typed.
std::vector<DispatchCase> DispatchCases() {
    // The message quotes the whole option text, although the table lookup uses only its first
    // character; aMissWholeText repeats it with "Zq" for that reason.
    const std::string reserved = "Mission Failed!\nThe -A(func)parameter \"Z\" is reserved for future use.\n";
    return {
        // Table misses.
        {"fMissPrintsNothing", {"-f", "Z", "/dev/sdb"}, 0, "", nullptr},
        {"fEmptyText", {"-f", "", "/dev/sdb"}, 0, "", nullptr},
        {"sMiss", {"-S", "Z", "/dev/sdb"}, 0, "Mission Failed!\n", nullptr},
        {"aMissNamesTheText", {"-A", "Z", "/dev/sdb"}, 0, reserved, nullptr},
        {"aMissWholeText", {"-A", "Zq", "/dev/sdb"}, 0,
         "Mission Failed!\nThe -A(func)parameter \"Zq\" is reserved for future use.\n", nullptr},
        {"tMiss", {"-T", "Z", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"nMiss", {"-N", "Z", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        // Word tables: no -z, and a word that no row has.
        {"sxWithoutWord", {"-S", "x", "/dev/sdb"}, 0, "please input the parameter(z).\n", nullptr},
        {"sxUnknownWord", {"-S", "x", "-z", "farmlog", "/dev/sdb"}, 0, "parameter is error, please check it.\n",
         nullptr},
        {"stWithoutWord", {"-S", "t", "/dev/sdb"}, 0, "please input the parameter(z).\n", nullptr},
        {"stUnknownWord", {"-S", "t", "-z", "nothing", "/dev/sdb"}, 0, "parameter is error, please check it.\n",
         nullptr},
        {"aoWithoutWord", {"-A", "o", "/dev/sdb"}, 0, "please input the parameter(z).\n", nullptr},
        {"aoUnknownWordLogged", {"-A", "o", "-z", "nothing", "/dev/sdb"}, 0,
         "parameter is error, please check it.\n", "ProcessFunc_A_o"},
        {"anUnknownWordLogged", {"-A", "N", "-z", "nothing", "/dev/nvme0"}, 0,
         "parameter is error, please check it.\n", "ProcessFunc_A_N"},
        // The order of the function fields: -f, -q, -W, -S, -A, -T, -N, -P.
        {"fBeforeEverything", {"-P", "1", "-N", "Z", "-T", "Z", "-A", "Z", "-S", "Z", "-W", "1", "-q", "1", "-f",
                               "Z", "/dev/sdb"},
         0, "", nullptr},
        {"qBeforeS", {"-S", "Z", "-q", "1", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"wBeforeS", {"-S", "Z", "-W", "1", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"sBeforeA", {"-A", "Z", "-S", "Z", "/dev/sdb"}, 0, "Mission Failed!\n", nullptr},
        {"aBeforeT", {"-T", "Z", "-A", "Z", "/dev/sdb"}, 0, reserved, nullptr},
        {"tBeforeN", {"-N", "Z", "-T", "Z", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"nBeforeP", {"-P", "1", "-N", "Z", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"pAlone", {"-P", "1", "/dev/sdb"}, 0, "parameter is error.\n", nullptr},
        {"nothingToDispatch", {"/dev/sdb"}, 0, "", nullptr},
        {"nothingButSettings", {"-d", "2", "-x", "40", "/dev/sdb"}, 0, "-x OK, size=40\n", nullptr},
        // A refused option ends the run with its status before any table is looked at.
        {"refusedOptionStatus", {"-S", "Z", "-l", "zz", "/dev/sdb"}, 1, "error Sector length!\n", nullptr},
        {"refusedOptionStatusZero", {"-S", "Z", "-a", "zz", "/dev/sdb"}, 0, "error LBA!\n", nullptr},
        {"unknownOptionStatus", {"-S", "Z", "-e", "/dev/sdb"}, 0, "Please input <vorlinq -h> for help\n", nullptr},
    };
}

// Takes the shared fixture and adds the parameter through the interface class, because
// TestWithParam would bring in a second test base class.
class DispatchTableTest : public FrontendTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTableTest, StatusAndOutput) {
    const DispatchCase& c = GetParam();
    // The descriptor is -1 throughout: these cases end in a table miss, a refused option or
    // nothing to do, so no disk is needed.
    Outcome r = Run(c.args, [](int argc, char** argv) { return DispatchCommand(-1, argc, argv); });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    std::string log = OpLog();
    // A miss in the -A o and -A N word tables must leave both the function's name and the message
    // in the log. For the rows with nullptr the log must be completely empty, even when the same
    // message was printed.
    if (c.loggedAs != nullptr) {
        EXPECT_NE(log.find(c.loggedAs), std::string::npos) << log;
        EXPECT_NE(log.find("parameter is error, please check it."), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Dispatch, DispatchTableTest, ::testing::ValuesIn(DispatchCases()),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The table search itself: first row with the key and a handler wins.
int HandlerOne(int, int, char**, CmdLineOptions*) { return 11; }
// The two results differ so that the handlers are clearly distinct, but the tests compare only the
// pointers and never call them.
int HandlerTwo(int, int, char**, CmdLineOptions*) { return 22; }

TEST(FunctionTableSearch, FirstRowWithHandlerWins) {
    // Row 0 has the right key but no handler and must be passed over. Row 3 repeats the key with
    // another handler and must lose to row 1.
    constexpr std::array<LetterRow, 4> letters{{{'a', nullptr}, {'a', HandlerOne}, {'b', HandlerTwo}, {'a', HandlerTwo}}};
    EXPECT_EQ(FindLetterRow(letters, "a"), HandlerOne);
    EXPECT_EQ(FindLetterRow(letters, "abc"), HandlerOne);  // only the first character counts
    EXPECT_EQ(FindLetterRow(letters, "b"), HandlerTwo);
    EXPECT_EQ(FindLetterRow(letters, "A"), nullptr);
    EXPECT_EQ(FindLetterRow(letters, ""), nullptr);
    // A null key is an ordinary miss, as for an option that was not given.
    EXPECT_EQ(FindLetterRow(letters, nullptr), nullptr);

    // The same layout of empty, first and repeated rows, with "log2" added to show that words are
    // compared whole and not by prefix.
    constexpr std::array<WordRow, 4> words{
        {{"log", nullptr}, {"log", HandlerOne}, {"log2", HandlerTwo}, {"log", HandlerTwo}}};
    EXPECT_EQ(FindWordRow(words, "log"), HandlerOne);
    EXPECT_EQ(FindWordRow(words, "log2"), HandlerTwo);
    EXPECT_EQ(FindWordRow(words, "lo"), nullptr);     // whole word
    EXPECT_EQ(FindWordRow(words, "log22"), nullptr);  // no prefix match
    EXPECT_EQ(FindWordRow(words, "LOG"), nullptr);    // case matters
    EXPECT_EQ(FindWordRow(words, nullptr), nullptr);
}

// -B texts of the -T rows.

struct TestValueCase {
    const char* row;
    const char* text;  // nullptr: no -B
    // 1 means that there was no -B text, 0 that a field was refused with a message, and 5 that the
    // text was accepted, in which case nothing is printed.
    int result;
    std::string out;
};

class TestValueTest : public FrontendTest {
protected:
    void SetUp() override {
        // The base fixture goes first, so that the device name set next is not overwritten by its
        // setup.
        FrontendTest::SetUp();
        // Messages of the K, B, L and F rows quote this name, so the expected texts depend on it.
        CopyText(DeviceName, sizeof DeviceName, "/dev/sdc");
    }

    // Puts the text into the options, calls the reader that belongs to the row letter with output
    // captured, and keeps what it read in the members for later checks. The options stay with the
    // caller because the S reader stores LBA and length there.
    Outcome Read(const TestValueCase& c, CmdLineOptions* o) {
        o->testValue = c.text;
        ::testing::internal::CaptureStdout();
        // A value that no case expects; every branch below replaces it.
        int result = -99;
        std::string row = c.row;
        if (row == "W") {
            WdBerTestValue v;
            result = ReadTestValueW(o, &v);
            // Kept only after an accepted text, so a refused W text leaves the values of the
            // previous read in place.
            if (result == kTestValueOk) lastW_ = v;
        } else if (row == "S") {
            // Starts outside the accepted modes 0 and 1, so a reader that never wrote the mode
            // would show up as 9.
            std::uint32_t mode = 9;
            result = ReadTestValueS(o, &mode);
            lastMode_ = mode;
        } else if (row == "P") {
            DataTestValue v;
            result = ReadTestValueP(o, &v);
            lastP_ = v;
        } else if (row == "K") {
            DeployScanTestValue v;
            result = ReadTestValueK(o, &v);
            lastK_ = v;
        } else {
            // F takes two fields; B and L share the four-field form. Any letter not handled above
            // ends up here too.
            int count = row == "F" ? kFullStrokeFields : kButterflyFields;
            result = ReadTestValueFixed(o, row[0], fixed_, count);
        }
        return {result, ::testing::internal::GetCapturedStdout()};
    }

    WdBerTestValue lastW_;
    std::uint32_t lastMode_ = 0;
    DataTestValue lastP_;
    DeployScanTestValue lastK_;
    // Sized for the largest field count, since F, B and L all read into it.
    std::uint32_t fixed_[kMaxTestFields] = {};
};

TEST_F(TestValueTest, ChecksAndMessages) {
    // Fields are checked from left to right and the first bad one gives the message. An absent
    // field counts as 0, so "3" passes as a head and then fails as zone 0, and "0_1_0" fails at
    // the bits. Zone limits depend on the head: 255 is accepted with zone 255 but refused with
    // 254. The value 0x100000000 is one more than 32 bits can hold.
    const TestValueCase cases[] = {
        // W: head_zone_mode_bits.
        {"W", nullptr, 1, "parameter is error, please check it.\n"},
        {"W", "0_1_0_7", 5, ""},
        {"W", "255_255_1_9", 5, ""},
        {"W", "256_1_0_7", 0, "Invalid head!\n"},
        {"W", "h_1_0_7", 0, "Invalid head!\n"},
        {"W", "0_0_0_7", 0, "Invalid zone!\n"},
        {"W", "0_256_0_7", 0, "Invalid zone!\n"},
        {"W", "255_254_0_7", 0, "Invalid zone!\n"},
        {"W", "0_1_2_7", 0, "Invalid mode!\n"},
        {"W", "0_1_0_6", 0, "Invalid bits!\n"},
        {"W", "0_1_0_10", 0, "Invalid bits!\n"},
        {"W", "0_1_0", 0, "Invalid bits!\n"},  // an absent field reads as 0
        {"W", "3", 0, "Invalid zone!\n"},
        // S: LBA_length_mode.
        {"S", nullptr, 1, "parameter is error, please check it.\n"},
        {"S", "0x100_0xFFFFFFFF_1", 5, ""},
        {"S", "l_1_0", 0, "Invalid LBA!\n"},
        {"S", "1_0x100000000_0", 0, "Invalid length!\n"},
        {"S", "1_n_0", 0, "Invalid length!\n"},
        {"S", "1_1_2", 0, "Invalid mode!\n"},
        // P: mode_time.
        {"P", nullptr, 1, "parameter is error, please check it.\n"},
        {"P", "2_36000", 5, ""},
        {"P", "4_1", 5, ""},
        {"P", "2_0", 0, "Invalid Time([0-36000]sec)!\n"},
        {"P", "2_36001", 0, "Invalid Time([0-36000]sec)!\n"},
        {"P", "2_t", 0, "Invalid Time!\n"},
        {"P", "5_10", 0, "Invalid mode(0,1,2,3,4)!\n"},
        {"P", "m_10", 0, "Invalid mode!\n"},
        {"P", "2", 0, "Invalid Time([0-36000]sec)!\n"},
        // K: mode_count_time, messages name the device.
        {"K", nullptr, 1, "parameter is error, please check it.\n"},
        {"K", "1_10_3600", 5, ""},
        {"K", "m_10_3600", 0, "/dev/sdc invalid mode, failed.\n"},
        {"K", "1_c_3600", 0, "/dev/sdc invalid count.\n"},
        {"K", "1_10_t", 0, "/dev/sdc invalid Time.\n"},
        {"K", "1_0x100000000_1", 0, "/dev/sdc invalid count.\n"},
        // B and L: exactly four fields; F: exactly two.
        {"B", nullptr, 1, "parameter is error, please check it, failed.\n"},
        {"L", nullptr, 1, "parameter is error, please check it, failed.\n"},
        {"F", nullptr, 1, "parameter is error, please check it.\n"},
        {"B", "1_2_3", 0, "/dev/sdc invalid parameter, failed.\n"},
        {"B", "1_2_3_4_5", 0, "/dev/sdc invalid parameter, failed.\n"},
        {"B", "1_0_100_x", 0, "/dev/sdc invalid parameter, failed.\n"},
        {"B", "1_0_100_20", 5, ""},
        {"L", "0_1_0x10_", 5, ""},  // the fourth field is there, empty, so 0
        {"F", "1_1000", 5, ""},
        {"F", "1", 0, "/dev/sdc invalid parameter, failed.\n"},
        {"F", "1_2_3", 0, "/dev/sdc invalid parameter, failed.\n"},
    };
    for (const TestValueCase& c : cases) {
        // Fresh options for each case, so nothing stored by one text can affect the next.
        CmdLineOptions o;
        Outcome r = Read(c, &o);
        // The text is null in the cases without -B, and a null pointer must not be streamed as a
        // string.
        EXPECT_EQ(r.status, c.result) << c.row << " " << (c.text ? c.text : "(none)");
        EXPECT_EQ(r.out, c.out) << c.row << " " << (c.text ? c.text : "(none)");
    }
}

// Looks at the numbers behind an accepted text. Each read is an ASSERT because after a refused one
// the members could still hold values from before.
TEST_F(TestValueTest, ValuesHandedOn) {
    CmdLineOptions o;
    ASSERT_EQ(Read({"W", "2_3_1_7", 5, ""}, &o).status, 5);
    EXPECT_EQ(lastW_.head, 2u);
    EXPECT_EQ(lastW_.zone, 3u);
    EXPECT_EQ(lastW_.mode, 1u);
    // The three budgets equal 10^7, 10^8 and 10^9 divided by 4096 and rounded down, for the last
    // fields 7, 8 and 9. For example, 10000000 / 4096 = 2441.4 gives 2441.
    EXPECT_EQ(lastW_.sectorBudget, 2441u);
    ASSERT_EQ(Read({"W", "0_1_0_8", 5, ""}, &o).status, 5);
    EXPECT_EQ(lastW_.sectorBudget, 24414u);
    ASSERT_EQ(Read({"W", "0_1_0_9", 5, ""}, &o).status, 5);
    EXPECT_EQ(lastW_.sectorBudget, 244140u);

    ASSERT_EQ(Read({"S", "0x1000_4096_1", 5, ""}, &o).status, 5);
    // LBA and length arrive in the options themselves; only the mode comes back through the
    // separate argument.
    EXPECT_EQ(o.lba, 0x1000u);
    EXPECT_EQ(o.length, 4096u);
    EXPECT_EQ(lastMode_, 1u);

    ASSERT_EQ(Read({"P", "3_600", 5, ""}, &o).status, 5);
    EXPECT_EQ(lastP_.mode, 3u);
    EXPECT_EQ(lastP_.seconds, 600u);

    ASSERT_EQ(Read({"K", "2_5_0x20", 5, ""}, &o).status, 5);
    EXPECT_EQ(lastK_.mode, 2u);
    EXPECT_EQ(lastK_.errorLimit, 5u);
    // Fields may be hexadecimal: 0x20 is 32.
    EXPECT_EQ(lastK_.seconds, 32u);

    ASSERT_EQ(Read({"B", "1_0_100_0x14", 5, ""}, &o).status, 5);
    EXPECT_EQ(fixed_[0], 1u);
    EXPECT_EQ(fixed_[1], 0u);
    EXPECT_EQ(fixed_[2], 100u);
    EXPECT_EQ(fixed_[3], 20u);
}

// Underscores separate the fields, and two in a row enclose an empty one. The text here has four:
// 1, empty, 0x1f = 31 and the non-number "q". A field past the end looks like an empty one, a
// number with value 0, so only the count can tell them apart.
TEST(TestValueSplit, FieldsAndCount) {
    TestValueFields f = SplitTestValue("1__0x1f_q");
    EXPECT_EQ(f.count, 4);
    EXPECT_TRUE(f.isNumber[0]);
    EXPECT_EQ(f.value[0], 1u);
    EXPECT_TRUE(f.isNumber[1]);  // empty
    EXPECT_EQ(f.value[1], 0u);
    EXPECT_EQ(f.value[2], 31u);
    EXPECT_FALSE(f.isNumber[3]);
    EXPECT_TRUE(f.isNumber[4]);  // beyond the text

    // The count must cover every field in the text, because the rows with a fixed number of fields
    // refuse extra ones by it.
    TestValueFields many = SplitTestValue("1_2_3_4_5_6_7_8_9_10");
    EXPECT_EQ(many.count, 10);
    EXPECT_EQ(many.value[7], 8u);

    // Eighty zeros would have the value 0, but a field this long is not accepted as a number. The
    // field after it must still be found in its proper place.
    std::string longField(80, '0');
    TestValueFields tooLong = SplitTestValue((longField + "_1").c_str());
    EXPECT_FALSE(tooLong.isNumber[0]);
    EXPECT_EQ(tooLong.value[1], 1u);
}

}  // namespace
