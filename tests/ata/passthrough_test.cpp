/*
 * Checks how ATA commands are classified and what reaches a disk on two routes. The table tests
 * sweep the 256 command codes through the two classifiers, while the route tests send commands to
 * simulated disks, then read back each disk's log and the captured stdout. On the SATA route a
 * command travels as one 16-byte pass-through CDB; on the FATA route it becomes a series of buffer
 * commands. The global IsFataDisk selects the route, so tests that use both do their SATA half
 * first and then set it to 1.
 */
#include <gtest/gtest.h>

#include <scsi/sg.h>

#include <string>
#include <vector>

#include "ata/hex_data.h"
#include "ata/self_defined.h"
#include "common/globals.h"
#include "device/ata_passthrough.h"
#include "tests/sim/fixture.h"

namespace {

// One expected result. A command whose class depends on the features register has several rows,
// one for each features value tested.
struct PassRow {
    std::uint8_t command;
    int features;  // -1: any
    AtaTransferClass want;
};

// The pass-through classification, written out row by row.
const std::vector<PassRow>& PassThroughRows() {
    // Built once, on the first call, and static so that the returned reference stays valid for the
    // rest of the run.
    static const std::vector<PassRow> rows = [] {
        std::vector<PassRow> r;
        auto add = [&r](std::initializer_list<int> codes, AtaTransferClass c) {
            // The cast is required: a non-constant int inside braces would be a narrowing
            // conversion to uint8_t and would not compile.
            for (int code : codes) r.push_back({static_cast<std::uint8_t>(code), -1, c});
        };
        add({0x20, 0x21, 0x24, 0x29, 0x2f, 0xc4, 0xe4, 0xec}, {4, 1, 2, 1, 1});
        add({0x30, 0x31, 0x34, 0x39, 0x3f, 0x92, 0xc5, 0xcd, 0xce, 0xe8, 0xf1, 0xf2, 0xf4, 0xf6}, {5, 2, 2, 0, 1});
        add({0x47}, {6, 1, 2, 1, 1});
        add({0x25, 0xc8, 0xc9}, {10, 1, 2, 1, 1});
        add({0x35, 0x3d, 0x57, 0xca, 0xcb, 0x06}, {11, 2, 2, 0, 1});
        add({0x26, 0xc7}, {7, 1, 2, 1, 1});
        add({0x36, 0x3e, 0xcc}, {7, 2, 2, 0, 1});
        add({0x27, 0x37, 0x40, 0x41, 0x42, 0x45, 0x80, 0x8b, 0xb1, 0xc0, 0xc6, 0xd1, 0xe0, 0xe1, 0xe2, 0xe3, 0xe5, 0xe6,
             0xe7, 0xea, 0xef, 0xf3, 0xf5, 0xf8, 0xf9},
            {3, 0, 0, 0, 0});
        add({0x8f, 0xc1, 0xc2, 0xff}, {3, 0, 0, 1, 0});
        add({0x90}, {8, 0, 0, 0, 0});
        add({0x89, 0x8a, 0xfe}, {4, 1, 2, 1, 0});
        // From here on the command code alone does not settle the class. For 0xb0, 0xd6 sends data
        // while 0xd0 receives it; for 0x78, features 0 reads, 1 writes and 2 moves no data.
        r.push_back({0xb0, 0xd4, {3, 0, 0, 0, 0}});
        r.push_back({0xb0, 0xd8, {3, 0, 0, 0, 0}});
        r.push_back({0xb0, 0xd9, {3, 0, 0, 0, 0}});  // SMART DISABLE moves no data, like ENABLE
        r.push_back({0xb0, 0xe0, {3, 0, 0, 0, 0}});
        r.push_back({0xb0, 0xd6, {5, 2, 2, 0, 1}});
        for (int f : {0xd0, 0xd1, 0xd5, 0xda}) r.push_back({0xb0, f, {4, 1, 2, 1, 1}});
        r.push_back({0x78, 0x00, {4, 1, 2, 1, 1}});
        r.push_back({0x78, 0x01, {5, 2, 2, 0, 1}});
        r.push_back({0x78, 0x02, {3, 0, 0, 0, 0}});
        r.push_back({0xc3, 0x02, {10, 1, 2, 1, 0}});
        r.push_back({0xc3, 0x01, {11, 2, 2, 0, 0}});
        r.push_back({0xc3, 0x07, {3, 0, 0, 0, 0}});
        return r;
    }();
    return rows;
}

TEST(AtaClassification, PassThroughTable) {
    // Records which codes have a row, so that the second loop can demand refusal of the rest.
    std::vector<bool> known(256, false);
    for (const PassRow& row : PassThroughRows()) {
        known[row.command] = true;
        // A row marked -1 is tried with features 0. Casting -1 directly would put 0xffff in the
        // register.
        AtaCmdFis fis = AtaCmdFis::Make(row.command, static_cast<std::uint16_t>(row.features < 0 ? 0 : row.features), 1,
                                        0, 0);
        AtaTransferClass got{};
        // ASSERT rather than EXPECT, because after a refusal the fields of `got` would have
        // nothing meaningful to compare.
        ASSERT_TRUE(ClassifyForPassThrough(fis, &got)) << std::hex << int(row.command);
        EXPECT_EQ(got.protocol, row.want.protocol) << std::hex << int(row.command) << " f " << row.features;
        EXPECT_EQ(got.direction, row.want.direction) << std::hex << int(row.command);
        EXPECT_EQ(got.tLength, row.want.tLength) << std::hex << int(row.command);
        EXPECT_EQ(got.tDir, row.want.tDir) << std::hex << int(row.command);
        EXPECT_EQ(got.sgeCount, row.want.sgeCount) << std::hex << int(row.command);
    }
    // Makes the table exhaustive by command code: a code newly accepted by the classifier fails
    // here until it gets a row. Codes with a row are skipped whole, so unlisted features values of
    // 0xb0, 0x78 or 0xc3 are not checked.
    for (int code = 0; code < 256; ++code) {
        if (known[code]) continue;
        AtaTransferClass got{};
        EXPECT_FALSE(ClassifyForPassThrough(AtaCmdFis::Make(static_cast<std::uint8_t>(code), 0, 0, 0, 0), &got))
            << std::hex << code;
    }
}

// The bridge has its own, smaller command set. For example 0x06, 0x26, 0x78 and 0x90 have rows in
// the pass-through table but must be refused here, so a row added to one table does not belong in
// the other by default.
TEST(AtaClassification, BridgeTable) {
    struct Row {
        std::initializer_list<int> codes;
        AtaBridgeClass want;
    };
    // Initialising the array in place keeps the arrays behind the `codes` lists alive as long as
    // `rows`. Pushing such rows into a vector would leave the copied lists dangling.
    const Row rows[] = {
        {{0x20, 0x21, 0x24, 0x29, 0x2f, 0xc4, 0xe4, 0xec}, {true, true, true}},
        {{0x30, 0x34, 0x39, 0x3f, 0x92, 0xc5, 0xcd, 0xce, 0xe8, 0xf1, 0xf2, 0xf4, 0xf6}, {true, true, false}},
        {{0x25, 0x47, 0xc8, 0xc9}, {false, true, true}},
        {{0x35, 0x3d, 0x57, 0xca, 0xcb}, {false, true, false}},
        {{0x27, 0x37, 0x40, 0x42, 0x45, 0x80, 0x8f, 0xb1, 0xc0, 0xc1, 0xc2, 0xc6, 0xd1, 0xe0, 0xe1, 0xe2, 0xe3, 0xe5,
          0xe6, 0xe7, 0xea, 0xef, 0xf3, 0xf5, 0xf8, 0xf9, 0xff},
         {true, false, true}},
    };
    std::vector<bool> known(256, false);
    for (const Row& row : rows) {
        for (int code : row.codes) {
            known[code] = true;
            AtaBridgeClass got{};
            ASSERT_TRUE(ClassifyForBridge(AtaCmdFis::Make(static_cast<std::uint8_t>(code), 0, 1, 0, 0), &got))
                << std::hex << code;
            EXPECT_EQ(got.pio, row.want.pio) << std::hex << code;
            EXPECT_EQ(got.data, row.want.data) << std::hex << code;
            EXPECT_EQ(got.fromDevice, row.want.fromDevice) << std::hex << code;
        }
    }
    // 0xb0 is keyed by features instead of by command code. Its no-data entries expect fromDevice
    // to be false, whereas the no-data commands in the table above expect it to be true.
    struct SmartRow {
        int features;
        AtaBridgeClass want;
    } smart[] = {{0xd4, {true, false, false}}, {0xd8, {true, false, false}}, {0xd9, {true, false, false}},
                 {0xd6, {true, true, false}},
                 {0xd0, {true, true, true}},   {0xda, {true, true, true}},   {0xe0, {true, true, true}}};
    // Marked by hand because 0xb0 is not in `rows`; without this the sweep below would expect it
    // to be refused.
    known[0xb0] = true;
    for (const SmartRow& row : smart) {
        AtaBridgeClass got{};
        ASSERT_TRUE(ClassifyForBridge(AtaCmdFis::Make(0xb0, static_cast<std::uint16_t>(row.features), 1, 0, 0), &got));
        EXPECT_EQ(got.pio, row.want.pio) << std::hex << row.features;
        EXPECT_EQ(got.data, row.want.data) << std::hex << row.features;
        EXPECT_EQ(got.fromDevice, row.want.fromDevice) << std::hex << row.features;
    }
    for (int code = 0; code < 256; ++code) {
        if (known[code]) continue;
        AtaBridgeClass got{};
        EXPECT_FALSE(ClassifyForBridge(AtaCmdFis::Make(static_cast<std::uint8_t>(code), 0, 0, 0, 0), &got))
            << std::hex << code;
    }
}

TEST(AtaPassThrough, CdbCarriesEveryRegister) {
    // The register bytes all differ, so a swapped or dropped byte shows up in the CDB comparison.
    AtaCmdFis fis = AtaCmdFis::Make(0x25, 0xa1b2, 0x0102, 0x665544332211ull, 0x40);
    AtaTransferClass cls{};
    ASSERT_TRUE(ClassifyForPassThrough(fis, &cls));
    std::uint8_t cdb[16];
    BuildAtaPassThrough16(fis, cls, cdb);
    std::vector<std::uint8_t> got(cdb, cdb + 16);
    // Byte 1 is protocol 10 shifted left by one plus the extend bit: 20 + 1 = 0x15. Features and
    // count go high byte first. The LBA goes in pairs, upper half before lower half: from
    // 0x665544332211 come 44 11, then 55 22, then 66 33.
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0x85, 0x15, 0x0e, 0xa1, 0xb2, 0x01, 0x02, 0x44, 0x11, 0x55, 0x22, 0x66,
                                              0x33, 0x40, 0x25, 0x00}));
}

// Gives each test one simulated SATA disk and one simulated FATA disk, both opened. The test keeps
// its own pointers to them, so it can inspect their logs after sending through the file
// descriptors.
class AtaRouteTest : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sata = std::make_shared<sim::SimSataDisk>();
        fata = std::make_shared<sim::SimFataDisk>();
        os->Add("/dev/sdq", sata);
        os->Add("/dev/sdr", fata);
        sataFd = os->Open("/dev/sdq", 2);
        fataFd = os->Open("/dev/sdr", 2);
    }
    // Runs f and returns what it printed. Calls must not be nested, since gtest allows one stdout
    // capturer at a time. A failure message from an EXPECT inside f is captured too, so it also
    // upsets a comparison of the returned text. An ASSERT inside f would leave the lambda but not
    // the test.
    std::string Capture(const std::function<void()>& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    std::shared_ptr<sim::SimSataDisk> sata;
    std::shared_ptr<sim::SimFataDisk> fata;
    int sataFd = -1;
    int fataFd = -1;
};

TEST_F(AtaRouteTest, UnknownCommandIsNeverSent) {
    AtaCmdFis fis = AtaCmdFis::Make(0x00, 0, 0, 0, 0);
    // Messages are compared exactly, spelling included. The three texts differ, which shows which
    // path refused the command.
    EXPECT_EQ(Capture([&] { EXPECT_EQ(AtaSendCommand(sataFd, &fis, nullptr, 0), 1); }), "unknown ATA commond!\n");
    EXPECT_EQ(Capture([&] { EXPECT_EQ(AtaSendCommandBER(sataFd, &fis, nullptr, 0, nullptr), 1); }),
              "unknown ATA command!\n");
    IsFataDisk = 1;
    fis = AtaCmdFis::Make(0x06, 0, 1, 0, 0);  // known to the pass-through table only
    EXPECT_EQ(Capture([&] { EXPECT_EQ(AtaSendCommand(fataFd, &fis, nullptr, 0), 1); }), "unknown commond!\n");
    // Empty logs on both disks prove that the refusal came before anything was sent.
    EXPECT_TRUE(sata->log.empty());
    EXPECT_TRUE(fata->log.empty());
}

// A read over the bridge takes three steps: write a 28-byte head, read the data, then read a
// 24-byte status block. Byte 2 of the CDB tells them apart, with 0x06 for head and status and 0x07
// for data.
TEST_F(AtaRouteTest, FataDataInIsThreeBufferCommands) {
    IsFataDisk = 1;
    std::uint8_t identify[512] = {};
    AtaCmdFis fis = AtaCmdFis::Make(0xec, 0, 1, 0, 0);
    EXPECT_EQ(AtaSendCommand(fataFd, &fis, identify, sizeof identify), 0);
    ASSERT_EQ(fata->log.size(), 3u);
    EXPECT_EQ(fata->log[0].cdb, (sim::Bytes{0x3b, 0x01, 0x06, 0, 0, 0, 0, 0, 28, 0}));
    EXPECT_EQ(fata->log[0].timeoutMs, 60000u);
    const sim::Bytes& head = fata->log[0].dataOut;
    ASSERT_EQ(head.size(), 28u);
    EXPECT_EQ(head[0], 0x75);
    EXPECT_EQ(head[1], 0x30);
    EXPECT_EQ(head[3], 0x07);  // PIO, data, from device
    // The length is stored high byte first: byte 6 holds 0x02 and byte 7 holds 0x00, giving 0x0200
    // = 512.
    EXPECT_EQ(head[7], 0x00);
    EXPECT_EQ(head[6], 0x02);  // 512 bytes
    EXPECT_EQ(head[11], 1);
    EXPECT_EQ(head[23], 0xec);
    // Bytes 7 and 8 carry the same length, 0x0200, as the amount to fetch.
    EXPECT_EQ(fata->log[1].cdb, (sim::Bytes{0x3c, 0x01, 0x07, 0, 0, 0, 0, 0x02, 0x00, 0}));
    EXPECT_EQ(fata->log[1].timeoutMs, 30000u);
    EXPECT_EQ(fata->log[2].cdb, (sim::Bytes{0x3c, 0x01, 0x06, 0, 0, 0, 0, 0, 24, 0}));
    EXPECT_EQ(fata->log[2].timeoutMs, 30000u);
    // The identify block arrived through the bridge (model text at words 27..46).
    EXPECT_EQ(identify[55], 'W');
    // Identify text packs two characters into each 16-bit word, the first in the high byte. Word
    // 27 starts at byte 54, so the first character sits at 55 and the second at 54.
    EXPECT_EQ(identify[54], 'D');
}

TEST_F(AtaRouteTest, FataDataOutLengthRules) {
    IsFataDisk = 1;
    std::vector<std::uint8_t> data(512, 0x5a);
    AtaCmdFis write = AtaCmdFis::Make(0x30, 0, 1, 0, 0x40);
    // 510 leaves a remainder of 2 when divided by 4. Zero would pass that test, so it has a check
    // and a message of its own.
    EXPECT_EQ(Capture([&] { AtaSendCommand(fataFd, &write, data.data(), 510); }),
              "bufLen is 510, which must be multiple of 4\n");
    EXPECT_EQ(Capture([&] { AtaSendCommand(fataFd, &write, data.data(), 0); }), "bufLen can not be 0\n");
    EXPECT_TRUE(fata->log.empty());
    Capture([&] { AtaSendCommand(fataFd, &write, data.data(), 512); });
    ASSERT_GE(fata->log.size(), 1u);
    // Head and data travel in one transfer: 28 + 512 = 540. The payload therefore begins at byte
    // 28 of dataOut.
    EXPECT_EQ(fata->log[0].transferLength, 540u);
    EXPECT_EQ(fata->log[0].dataOut[3], 0x06);  // PIO, data, to device
    EXPECT_EQ(fata->log[0].dataOut[28], 0x5a);
    // No incoming-data step for a data-out command.
    for (const sim::CommandRecord& r : fata->log) EXPECT_NE(r.cdb[2], 0x07);
}

// The user's timeout is in seconds and the log is in milliseconds, so 120 becomes 120000. On the
// FATA route it must replace the timeout of all three steps, which otherwise differ: 60000 for the
// head and 30000 for the two reads.
TEST_F(AtaRouteTest, UserTimeoutOnBothRoutes) {
    Capture([&] { EXPECT_EQ(SendUserAtaCommand(sataFd, "00010000000040EC", 'r', 512, nullptr, 120), 0); });
    ASSERT_EQ(sata->log.size(), 1u);
    EXPECT_EQ(sata->log[0].timeoutMs, 120000u);
    IsFataDisk = 1;
    Capture([&] { EXPECT_EQ(SendUserAtaCommand(fataFd, "00010000000040EC", 'r', 512, nullptr, 120), 0); });
    ASSERT_EQ(fata->log.size(), 3u);
    for (const sim::CommandRecord& r : fata->log) EXPECT_EQ(r.timeoutMs, 120000u);
}

TEST_F(AtaRouteTest, UserCommandShowsSectorsOfDataIn) {
    std::string out = Capture([&] { SendUserAtaCommand(sataFd, "00010000000040EC", 'r', 512, nullptr, 0); });
    ASSERT_EQ(sata->log.size(), 1u);
    EXPECT_EQ(sata->log[0].cdb, (sim::Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0xec, 0}));
    // A user timeout of 0 selects the default of 60 seconds.
    EXPECT_EQ(sata->log[0].timeoutMs, 60000u);
    // rfind with position 0 can match only at the start, so this is a prefix test. Rows hold 16
    // bytes and begin with their offset padded to three columns, which makes 512 - 16 = 496 the
    // last one.
    EXPECT_EQ(out.rfind("\nsector 0\n\n  0: ", 0), 0u) << out;
    EXPECT_NE(out.find("\n 16: "), std::string::npos);
    EXPECT_NE(out.find("\n496: "), std::string::npos);
    EXPECT_EQ(out.find("sector 1"), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
}

// Each malformed text must give a specific message followed by a general one, and status 1.
// Command text has to be 16 or 24 hex digits, so the 20-digit case fails on length. In the data
// cases, 7 digits do not form whole bytes, 10 digits make 5 bytes for a length of 4, and "12345g"
// fails on its last character.
TEST_F(AtaRouteTest, UserCommandTextErrorsSendNothing) {
    struct Case {
        const char* command;
        char direction;
        std::uint32_t length;
        const char* data;
        std::string out;
    } cases[] = {
        {"0001000000004XEC", 'n', 0, nullptr, "cdb input not hex\nCommand format error!\n"},
        {"00000001000000000000E0XY", 'n', 0, nullptr, "cdb input not hex\nCommand format error!\n"},
        {"00010000000040EC1234", 'n', 0, nullptr, "cdb length error!\nCommand format error!\n"},
        {"0001000000004030", 'w', 4, "1234567", "error: output data is no integrity!\ndata out format error!\n"},
        {"0001000000004030", 'w', 4, "1234567890", "error: output data is too long!\ndata out format error!\n"},
        {"0001000000004030", 'w', 4, "12345g", "output data is not hex\ndata out format error!\n"},
        {"0001000000004030", 'w', 4, nullptr, "error: output data is NULL!\ndata out format error!\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        int status = 0;
        out = Capture([&] { status = SendUserAtaCommand(sataFd, c.command, c.direction, c.length, c.data, 0); });
        EXPECT_EQ(status, 1) << c.command;
        EXPECT_EQ(out, c.out) << c.command;
    }
    // The cases share one disk, so a single check after the loop covers them all.
    EXPECT_TRUE(sata->log.empty());
}

TEST(AtaUserCommand, RegisterForms) {
    AtaCmdFis fis;
    // The 16-digit form holds features, count, four LBA bytes with the highest first, device and
    // command: D5, 01, 0000C24F, A0, B0.
    ASSERT_EQ(analyseAtaCommand("D5010000C24FA0B0", &fis), 0);
    EXPECT_EQ(fis.command(), 0xb0);
    EXPECT_EQ(fis.features(), 0xd5);
    EXPECT_EQ(fis.count(), 1);
    EXPECT_EQ(fis.lba(), 0x0000c24fu);
    EXPECT_EQ(fis.device(), 0xa0);
    // The 24-digit form widens features and count to two bytes and the LBA to six: 0001, 0010,
    // 000000123456, 78, 40. Reusing `fis` also shows that the second parse replaces the earlier
    // values.
    ASSERT_EQ(analyseAtaCommand("000100100000001234567840", &fis), 1 - 1);
    EXPECT_EQ(fis.features(), 0x0001);
    EXPECT_EQ(fis.count(), 0x0010);
    EXPECT_EQ(fis.lba(), 0x000000123456ull);
    EXPECT_EQ(fis.device(), 0x78);
    EXPECT_EQ(fis.command(), 0x40);
    AtaTransferClass cls{};
    ASSERT_TRUE(ClassifyForPassThrough(AtaCmdFis::Make(0xb0, 0xd6, 1, 0, 0), &cls));
    EXPECT_EQ(cls.protocol, 5);
    ASSERT_TRUE(ClassifyForPassThrough(AtaCmdFis::Make(0xb0, 0xd5, 1, 0, 0), &cls));
    EXPECT_EQ(cls.protocol, 4);
}

TEST(AtaUserCommand, HexData) {
    // The filler value 9 reveals which bytes the parser touches. "a1B2" fills two bytes, in either
    // letter case, and leaves the rest as they were instead of zeroing them.
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseHexData("", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(ParseHexData("a1B2", buffer, sizeof buffer), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(buffer[0], 0xa1);
    EXPECT_EQ(buffer[1], 0xb2);
    EXPECT_EQ(buffer[2], 9);
}

// A one-byte read must get through the bridge, so the multiple-of-4 rule for outgoing data does
// not apply to it. DetailLevel 1 turns on the dump that this test reads.
TEST_F(AtaRouteTest, BridgeShowsOnlyTheBytesThatArrived) {
    IsFataDisk = 1;
    DetailLevel = 1;
    std::string out = Capture([&] { SendUserAtaCommand(fataFd, "00010000000040EC", 'r', 1, nullptr, 0); });
    // Head, the one byte received, then the status block.
    std::size_t first = out.find("[Debug]Command head :");
    // The same label precedes the head and the received data, so the search resumes just past the
    // first hit. If the label is absent, first + 1 wraps to 0 and the second search fails too,
    // which the assertion below catches.
    std::size_t second = out.find("[Debug]Command head :", first + 1);
    ASSERT_NE(second, std::string::npos) << out;
    std::string line = out.substr(second, out.find('\n', second) - second);
    // One byte prints as two hex digits, so a longer line would mean that more than the received
    // byte was dumped.
    EXPECT_EQ(line.size(), std::string("[Debug]Command head :").size() + 2) << line;
}

}  // namespace
