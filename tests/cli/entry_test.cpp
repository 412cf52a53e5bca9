// Whole command lines on the simulated disks, run in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim/fixture.h"

namespace {

using simtest::RunResult;
using simtest::RunVorlinq;

// Expected output of the refused command lines below. It is compared whole, so spacing,
// punctuation and the final newline all count.
constexpr const char kParameterError[] = "Parameter Error!Please use -h for help!\n";

using simtest::CountCommands;

// The leading space makes the match start at the verb, after the device path, so an open of any
// device counts, as in "/dev/nvme0n1 OPEN".
bool AnyOpen(const RunResult& r) { return CountCommands(r, " OPEN") > 0; }

// The demo set has a working /dev/sda, so refusing "-s /dev/sda" must come from the arguments and
// not from a missing disk. The overlong name has 22 characters against the limit of 19.
TEST(Entry, ScreeningBeforeAnyDeviceIsOpened) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, "Please add -h for help!\n", 1},
        {{"-f"}, kParameterError, 1},
        {{"-fa"}, kParameterError, 1},
        {{"-f", "A", "xyz"}, kParameterError, 1},
        {{"-s", "/dev/sda"}, kParameterError, 1},
        {{"-h", "x"}, kParameterError, 1},
        {{"/dev/sd"}, kParameterError, 1},
        {{"/dev/nvme"}, kParameterError, 1},
        {{"/tmp/sda1"}, kParameterError, 1},
        // Longer than the 19 characters a device name holds: refused whole, never cut.
        {{"/dev/sda-0123456789abc"}, kParameterError, 1},
    };
    for (const Case& c : cases) {
        RunResult r = RunVorlinq("demo", c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        // Status and message would look the same if the program opened a disk first and refused
        // afterwards; the recorded commands tell the two apart.
        EXPECT_FALSE(AnyOpen(r)) << shown;
    }
}

// Matching starts at "][CMD]", which leaves the front of the log line open. The second run has no
// arguments and ends with status 1, yet it must still be logged, with no blank after the program
// name.
TEST(Entry, EveryCommandLineIsRecorded) {
    RunResult r = RunVorlinq("demo", {"/dev/sda"});
    std::string log = simtest::ReadFile(r.logDir + "/vorlinq_log");
    EXPECT_NE(log.find("][CMD]vorlinq /dev/sda\n"), std::string::npos) << log;
    r = RunVorlinq("demo", {});
    log = simtest::ReadFile(r.logDir + "/vorlinq_log");
    EXPECT_NE(log.find("][CMD]vorlinq\n"), std::string::npos) << log;
}

TEST(Entry, EachDiskOfTheDemoSetOpensAndIsIdentified) {
    for (const char* path : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        RunResult r = RunVorlinq("demo", {path});
        EXPECT_EQ(r.status, 0) << path << r.out;
        EXPECT_EQ(r.out, "") << path;
        std::vector<std::string> sent;
        for (const std::string& line : r.commands)
            if (line.find(" SG_IO ") != std::string::npos) sent.push_back(line);
        ASSERT_EQ(sent.size(), 1u) << path;
        // The fifth CDB byte, 0x80, is the allocation length and agrees with len=128. Direction -3
        // is SG_DXFER_FROM_DEV.
        EXPECT_EQ(sent[0], std::string(path) + " SG_IO cdb=12 00 00 00 80 00 dir=-3 len=128 timeout=60000");
    }
    // An NVMe node is typed by its path and needs no INQUIRY.
    RunResult r = RunVorlinq("demo", {"/dev/nvme0n1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(CountCommands(r, " SG_IO "), 0);
    EXPECT_EQ(CountCommands(r, "/dev/nvme0n1 OPEN"), 1);
}

TEST(Entry, FailuresOfOpenTypeAndInquiry) {
    RunResult r = RunVorlinq("demo", {"/dev/sdx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Open device: /dev/sdx failed!\n");
    std::string log = simtest::ReadFile(r.logDir + "/vorlinq_log");
    // The part between the function name and the closing bracket is not fixed here, so the record
    // is checked in two pieces around it.
    EXPECT_NE(log.find("[ERR]/dev/sdx[main_process:"), std::string::npos) << log;
    EXPECT_NE(log.find("]Open device: /dev/sdx failed!\n"), std::string::npos) << log;

    r = RunVorlinq("faulty", {"/dev/sda"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Get /dev/sda inquiry data failed!\n"), std::string::npos) << r.out;

    r = RunVorlinq("faulty", {"/dev/sdb"});
    EXPECT_EQ(r.status, 1);
    // One first attempt plus 50 repeats; the run then gives up with status 1.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=12"), 51);

    r = RunVorlinq("faulty", {"/dev/sdc"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Compare with /dev/sdd below: here a second OPEN is recorded and the run succeeds, there a
    // single refused OPEN ends it.
    EXPECT_EQ(CountCommands(r, "/dev/sdc OPEN"), 2);

    r = RunVorlinq("faulty", {"/dev/sdd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Open device: /dev/sdd failed!\n");
    EXPECT_EQ(CountCommands(r, "/dev/sdd OPEN"), 1);
}

// Selector "2_3" ends up as target=3 on the controller node. The modes 0 and 0x1 go straight to
// the disk, and so do the malformed selectors: they print a message, but the run continues and
// returns 0.
TEST(Entry, RaidSelector) {
    RunResult r = RunVorlinq("demo", {"-M", "2_3", "/dev/sdd"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // The disk node is asked for its host number; the INQUIRY goes through the controller.
    EXPECT_EQ(CountCommands(r, "/dev/sdd IOCTL dir=0 len=0 timeout=0 request=0x5382"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/megaraid_sas_ioctl_node MEGASAS target=3 cdb=12 00 00 00 80 00"), 1);
    EXPECT_EQ(CountCommands(r, " SG_IO "), 0);

    struct Case {
        const char* selector;
        const char* message;
    } direct[] = {{"5_3", "Invalid mode(0,1,2)!\n"}, {"x_3", "Invalid mode!\n"}, {"2_y", "error Target!\n"},
                  {"0_3", ""}, {"0x1_3", ""}};
    for (const Case& c : direct) {
        r = RunVorlinq("demo", {"-M", c.selector, "/dev/sda"});
        EXPECT_EQ(r.status, 0) << c.selector;
        EXPECT_EQ(r.out, c.message) << c.selector;
        EXPECT_EQ(CountCommands(r, "/dev/sda SG_IO cdb=12 00 00 00 80 00"), 1) << c.selector;
        EXPECT_EQ(CountCommands(r, "MEGASAS"), 0) << c.selector;
    }
}

}  // namespace

namespace {

TEST(Entry, VersionPathsExitOne) {
    RunResult r = RunVorlinq("demo", {"-v"});
    EXPECT_EQ(r.status, 1);
    // With position 0, rfind can match at the start alone, so this is a prefix check and the
    // version text after it stays free.
    EXPECT_EQ(r.out.rfind("--------------------- Version ", 0), 0u) << r.out;
    EXPECT_FALSE(AnyOpen(r));
}

TEST(SelfDefinedAta, CommandLineOnSataAndFata) {
    RunResult r = RunVorlinq("demo", {"-f", "x", "-c", "00010000000040EC", "-i", "512", "-l", "120", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nsector 0\n"), std::string::npos);
    // The argument's bytes can be followed into the CDB: 01 becomes the sector count in byte 6, 40
    // the device in byte 13 and EC the command in byte 14. "-l 120" is in seconds and arrives as
    // 120000 ms.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 00 00 01 00 00 00 00 00 00 40 ec 00 dir=-3 "
                                          "len=512 timeout=120000"),
              1);

    r = RunVorlinq("demo", {"-f", "x", "-c", "00010000000040EC", "-i", "512", "/dev/sdc"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Behind the FATA bridge the same user command travels as one WRITE BUFFER (3b) and two READ
    // BUFFER (3c) commands instead of ATA PASS-THROUGH. The counts do not check their order.
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3b 01 06"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3c 01 07"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3c 01 06"), 1);

    // Zero lies just below the accepted range, so the value is refused before a pass-through
    // command goes out, and the refusal is also logged.
    r = RunVorlinq("demo", {"-f", "x", "-c", "00010000000040EC", "-i", "512", "-l", "0", "/dev/sdb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The value of argument -l is illegal, range 1-0xFFFFFFFF.\n");
    EXPECT_EQ(CountCommands(r, "cdb=85"), 0);
    EXPECT_NE(simtest::ReadFile(r.logDir + "/vorlinq_log").find("[ProcessFunc_f_x:"), std::string::npos);

    // A command the classification does not know never reaches the disk.
    r = RunVorlinq("demo", {"-f", "x", "-c", "0001000000004000", "/dev/sdb"});
    EXPECT_EQ(r.out, "unknown ATA commond!\nsend user command failed! !\n");
    EXPECT_EQ(CountCommands(r, "cdb=85"), 0);
}

}  // namespace
