// Whole command lines on simulated disks, run as a child process like the program itself.
#include <string>
#include <vector>

#include "tests/frontend/frontend_fixture.h"
#include "tests/sim/fixture.h"

namespace {

// The cases that expect this text also expect status 1 and no device touched: the line is refused
// as a whole before a path is tried.
const std::string kParameterError = "Parameter Error!Please use -h for help!\n";
// Printed ahead of the help text and compared byte for byte, so the dashes and the final newline
// count.
const std::string kVersion =
    "--------------------- Version P400.020.020 SVN:2291 For Linux_ARM_64bit at 2020.01.09 16:15 -------------------\n";
// The titles start at columns 0, 17, 34, 44 and 86. The rows below must be padded to the same
// places, down to the blanks after a short revision.
const std::string kListHeader =
    "Device           Type             Vendor    Product                                   Rev\n";

// Cuts the compiled-in source path at its last slash and reads the expected help from the same
// directory. That path must still lead to the source tree when the test runs.
std::string HelpFile() {
    std::string here = __FILE__;
    return ReadFile(here.substr(0, here.rfind('/')) + "/help_expected.txt");
}

// One run and all that is expected of it. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits. Status and output are compared exactly.
struct CommandLineCase {
    const char* name;
    const char* set;
    std::vector<std::string> args;
    int status;
    std::string out;
    bool opensDevices;  // whether any device node was opened (or tried)
};

// Status 0 does not mean that the request succeeded: sataMiss prints "Mission Failed!" and still
// ends with 0. Each row therefore states status and text separately.
std::vector<CommandLineCase> Cases() {
    // Shared by the three cases that show this disk. The model has 19 characters, more than the 16
    // that INQUIRY data has room for, so it can only come from IDENTIFY.
    const std::string sdb =
        "/dev/sdb         Disk             ATA       ST4000NM0033-9ZM170                       SN03    \n";
    // In the list cases a SENSE line stands before the row of the disk that caused it. The line
    // after /dev/sdb, for example, belongs to /dev/sdc, whose row still follows with the INQUIRY's
    // text.
    return {
        {"helpAlone", "demo", {"-h"}, 0, kVersion + HelpFile(), false},
        {"helpWithMore", "demo", {"-h", "/dev/sda"}, 1, kParameterError, false},
        {"listWithMore", "demo", {"-s", "/dev/sda"}, 1, kParameterError, false},
        {"collectAllBadThird", "demo", {"-f", "A", "xyz"}, 1, kParameterError, false},
        {"refusedOptionStatusOne", "demo", {"-x", "29", "/dev/sda"}, 1,
         "Parameter error!,  the size must be between 30M and 100M, size=29M\n", true},
        {"refusedOptionStatusZero", "demo", {"-i", "0x10001", "-S", "Z", "/dev/sda"}, 0,
         "Error, input parameter length must be less than 0x10000\n", true},
        {"unknownOption", "demo", {"-e", "/dev/sda"}, 0, "Please input <vorlinq -h> for help\n", true},
        {"detailLevelRefused", "demo", {"-d", "4", "-f", "s", "/dev/sda"}, 0,
         "error level,must be 0, 1, 2 or 3!\n", true},
        {"sataMiss", "demo", {"-S", "Z", "/dev/sdb"}, 0, "Mission Failed!\n", true},
        {"vendorMiss", "demo", {"-A", "Z", "/dev/sda"}, 0,
         "Mission Failed!\nThe -A(func)parameter \"Z\" is reserved for future use.\n", true},
        {"generalMiss", "demo", {"-f", "Z", "/dev/sda"}, 0, "", true},
        {"queryAlone", "demo", {"-q", "1", "/dev/sda"}, 0, "parameter is error.\n", true},
        {"singleDisk", "demo", {"-f", "s", "/dev/sdb"}, 0, kListHeader + sdb, true},
        {"list", "demo", {"-s"}, 0,
         kListHeader +
             "/dev/sda         Disk             SEAGATE   ST600MM0006                               B001    \n" + sdb +
             "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n"
             "/dev/sdc         Disk             ATA       WDC WD1002FBYS-0                          0C03    \n"
             "/dev/sdd         Disk             HGST      HUC101860CSS200                           A3B0    \n",
         true},
        // -s after a function option lists while the options are parsed; the function follows.
        {"listThenSingleDisk", "demo", {"-f", "s", "-s", "/dev/sda"}, 0,
         kListHeader +
             "/dev/sda         Disk             SEAGATE   ST600MM0006                               B001    \n" + sdb +
             "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n"
             "/dev/sdc         Disk             ATA       WDC WD1002FBYS-0                          0C03    \n"
             "/dev/sdd         Disk             HGST      HUC101860CSS200                           A3B0    \n" +
             kListHeader + "/dev/sda         Disk             SEAGATE   ST600MM0006                               B001    \n",
         true},
        // SAS, SATA (identity from IDENTIFY), FATA and zoned disks; no enclosure, no node with
        // a qualifier other than 0; nodes that do not open or refuse the INQUIRY are passed.
        {"listArray", "array", {"-s"}, 0,
         kListHeader +
             "/dev/sd-0a       Disk             SEAGATE   ST600MM0006                               0001    \n"
             "SENSE = 0x04,ASC = 0x44,ASCQ = 0x00,FRU = 0x00\n"
             "/dev/sd-5b       Disk             ATA       WDC WD4000FYYZ-01UL1B2                    01.01K02\n"
             "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n"
             "/dev/sda         Disk             ATA       WDC WD1002FBYS-0                          0C03    \n"
             "/dev/sdb         HMZoneBlock      HGST      HSH721414AL52M0                           A220    \n"
             "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n"
             "/dev/sdc         Disk             ATA       ST4000NM0033-9ZM                          SN03    \n"
             "/dev/sdbxx       Disk             TOSHIBA   AL15SEB120N                               0701    \n",
         true},
        {"listEmptyArray", "empty", {"-s"}, 0, kListHeader, true},
    };
}

// Only ties the case type to the suite. Each case runs in its own child process, so there is no
// state to set up or share here.
class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Runs one table row and checks status, output and whether the record of device accesses is empty.
// An open that fails is recorded too, which is why listEmptyArray expects true although its set
// has no disk.
TEST_P(CommandLineTest, StatusOutputAndDisksTouched) {
    const CommandLineCase& c = GetParam();
    // No directory is passed, so the one reported in logDir belongs to this run and is removed at
    // the end.
    simtest::RunResult r = simtest::RunVorlinq(c.set, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(!r.commands.empty(), c.opensDevices) << (r.commands.empty() ? "" : r.commands.front());
    // With an error code argument remove_all reports failure without throwing, so a cleanup that
    // fails does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(r.logDir, ignored);
}

// The lambda names each test after its row in place of an index, as in
// Frontend/CommandLineTest.StatusOutputAndDisksTouched/sataMiss.
INSTANTIATE_TEST_SUITE_P(Frontend, CommandLineTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Counterpart of collectAllBadThird: with -D and a directory after "-f A" the command line is
// accepted and the walk over the slots starts.
TEST(CommandLineCollectAll, DirectoryAcceptedWithoutOpeningADevice) {
    std::string dir = simtest::MakeTempDir();
    // Stops here if no directory could be made, so that neither the run nor the final removal gets
    // an empty path.
    ASSERT_FALSE(dir.empty());
    // No device is opened for -f A before its walk: on a system without disks only the time
    // is printed, every slot's name is tried once in slot order, and no command is sent.
    simtest::RunResult r = simtest::RunVorlinq("empty", {"-f", "A", "-D", dir}, dir);
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the output begins with this text.
    EXPECT_EQ(r.out.rfind("Local time: ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("System Device"), std::string::npos) << r.out;
    // 4096 numbers times the 16 letters a to p give 65536 names, and the 2000 names from sda to
    // sdbxx make 67536. It must be an ASSERT, since the next lines index the vector.
    ASSERT_EQ(r.commands.size(), 67536u);
    EXPECT_EQ(r.commands[0], "/dev/sd-0a OPEN");
    EXPECT_EQ(r.commands[67535], "/dev/sdbxx OPEN");
    for (const std::string& c : r.commands) EXPECT_EQ(c.find(" SG_IO"), std::string::npos) << c;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The same walk for -s. Entries 65535 and 65536 pin the seam between the numbered names and the
// plain ones.
TEST(CommandLineList, EmptyArrayTriesEveryNameInSlotOrder) {
    simtest::RunResult r = simtest::RunVorlinq("empty", {"-s"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.commands.size(), 67536u);
    EXPECT_EQ(r.commands[0], "/dev/sd-0a OPEN");
    EXPECT_EQ(r.commands[65535], "/dev/sd-4095p OPEN");
    EXPECT_EQ(r.commands[65536], "/dev/sda OPEN");
    EXPECT_EQ(r.commands[67535], "/dev/sdbxx OPEN");
    std::error_code ignored;
    std::filesystem::remove_all(r.logDir, ignored);
}

// The function text "Z" has no handler, so nothing writes a new report. The file's absence
// afterwards shows that handling -t itself removed it.
TEST(CommandLineResultFile, ReportFileOptionRemovesTheOldFile) {
    std::string dir = simtest::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before the child starts.
    std::ofstream(dir + "/out.txt") << "results of an earlier run";
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-t", "out.txt", "-f", "Z", "/dev/sda"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt"));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
