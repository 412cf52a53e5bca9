// Whole command lines of the defect list, critical event log and quality check rows, run on
// the simulated array of every kind of disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/sim/fixture.h"

namespace {

using simtest::RunVorlinq;

int Count(const std::vector<std::string>& commands, const std::string& what) {
    int n = 0;
    for (const std::string& c : commands) n += c.find(what) != std::string::npos;
    return n;
}

TEST(QualityCommandLine, FataDisksRefuseTheVendorLogs) {
    struct Case {
        const char* letter;
        const char* text;
    } cases[] = {
        {"g", "This is FATA disk!Don't support Glist\n"},
        {"p", "This is FATA disk!Don't support Pending list\n"},
        {"c", "This is FATA disk!Don't support Critical Event Log\n"},
    };
    for (const Case& c : cases) {
        auto run = RunVorlinq("allkinds", {"-S", c.letter, "/dev/sdf"});
        EXPECT_EQ(run.status, 0) << c.letter;
        EXPECT_EQ(run.out, c.text) << c.letter;
        // Only the identifying INQUIRY reached the disk.
        EXPECT_EQ(Count(run.commands, "/dev/sdf SG_IO"), 1) << c.letter;
    }
    // The long form has no such gate: it asks the disk behind the bridge who it is.
    auto run = RunVorlinq("allkinds", {"-S", "C", "/dev/sdf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "this disk don't support Critical Event Log!\n");
    EXPECT_GT(Count(run.commands, "/dev/sdf SG_IO cdb=3b"), 0);
}

TEST(QualityCommandLine, SeagateLogsOfASataDisk) {
    auto grown = RunVorlinq("allkinds", {"-S", "g", "/dev/sdc"});
    EXPECT_EQ(grown.status, 0);
    EXPECT_EQ(grown.out, "Grown List Version: 1\nGrown Defect Entries\n\t POT        LBA      RTZ\n"
                         "\t-----  --------  ------------\n\t  150  0001e240  1a2b-0304-02\n"
                         "\t  151  0001e241  1a2c-0304-02\nGlist Entries=2\n");
    auto pending = RunVorlinq("allkinds", {"-S", "p", "/dev/sdc"});
    EXPECT_NE(pending.out.find("\t  160  00abcdef  2000-0100-01\n"), std::string::npos) << pending.out;
    auto events = RunVorlinq("allkinds", {"-S", "c", "/dev/sdb"});
    EXPECT_NE(events.out.find("Critical Event Log entries:\nTYPE Description"), std::string::npos) << events.out;
    auto wd = RunVorlinq("allkinds", {"-S", "g", "/dev/sde"});
    EXPECT_EQ(wd.out, "Please Use \"vorlinq -S G /dev/sd*\" to Get WestDigital Grown Defect List! \n");
}

TEST(QualityCommandLine, QualityCheckOfTheArray) {
    auto run = RunVorlinq("allkinds", {"-f", "q"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"Check /dev/sda SMART : fail!\n", "Check /dev/sdb SMART : OK!\n",
                             "Check /dev/sdc SMART : fail!\n", "Check /dev/sdd SMART : fail!\n",
                             "Check /dev/sdaa SMART : OK!\n", "Check /dev/sdcz SMART : OK!\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    std::string file = simtest::ReadFile(run.logDir + "/smartLog.txt");
    EXPECT_NE(file.find("========================================\nDevice : /dev/sdb\nSMART Attributes"),
              std::string::npos);
    EXPECT_NE(file.find("Device : /dev/sdd\n========================================\n"), std::string::npos);
    EXPECT_EQ(file.find("/dev/sdda"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((run.logDir + "/smartLog.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0440u);
    // The NVMe node and the array's own nodes are not swept.
    EXPECT_EQ(Count(run.commands, "/dev/nvme0n1"), 0);
    EXPECT_EQ(Count(run.commands, "/dev/sd-0a"), 0);

    // -D names the directory of the verdict file.
    std::string dir = simtest::MakeTempDir();
    auto elsewhere = RunVorlinq("allkinds", {"-f", "q", "-D", dir});
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_NE(simtest::ReadFile(dir + "/smartLog.txt").find("Device : /dev/sdb\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(CollectionCommandLine, SingleDiskOfEachKind) {
    struct Case {
        const char* device;
        const char* first;
        const char* last;
    } cases[] = {
        {"/dev/sdb", "Device Model:     ST4000NM0033-9ZM170\n", "SMART Extended Self-test log structure revision number 1\n"},
        {"/dev/sdf", "Device Model:     WDC WD1002FBYS-02A6B0\n", "SMART Errors Log is empty... \n"},
        {"/dev/sd-5b", "Device Model:     HUC101860CSS200\n", "scsi Get BMS Log failed!\n"},
    };
    for (const Case& c : cases) {
        auto run = RunVorlinq("allkinds", {"-f", "a", c.device});
        EXPECT_EQ(run.status, 0) << c.device;
        EXPECT_EQ(run.out.find(c.first), 0u) << c.device << run.out;
        std::size_t last = run.out.rfind(c.last);
        EXPECT_NE(last, std::string::npos) << c.device << run.out;
    }
    // An NVMe node's collection belongs to the NVMe commands: nothing here, nothing sent.
    auto nvme = RunVorlinq("allkinds", {"-f", "a", "/dev/nvme0n1"});
    EXPECT_EQ(nvme.status, 0);
    EXPECT_EQ(nvme.out, "");
}

TEST(CollectionCommandLine, AllDisks) {
    auto run = RunVorlinq("allkinds", {"-f", "A"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Local time: ", 0), 0u);
    int systems = 0;
    for (std::size_t at = run.out.find("System Device:    "); at != std::string::npos;
         at = run.out.find("System Device:    ", at + 1))
        ++systems;
    EXPECT_EQ(systems, 11);
    // The NVMe node is not a slot name; the disk that refuses INQUIRY got nothing after it.
    EXPECT_EQ(Count(run.commands, "/dev/nvme0n1"), 0);
    EXPECT_EQ(Count(run.commands, "/dev/sd-9a SG_IO"), 1);
    // -f A takes no device; a third argument other than an option is refused.
    auto refused = RunVorlinq("allkinds", {"-f", "A", "xyz"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "Parameter Error!Please use -h for help!\n");
}

}  // namespace
