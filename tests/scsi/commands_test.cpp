// The SCSI command builders: the bytes each sends, its limits, its unit-attention retry and
// its own checks of what comes back.
#include "device/scsi_commands.h"

#include <gtest/gtest.h>

#include <scsi/sg.h>

#include <cstring>
#include <functional>

#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;
using sim::ScsiReply;
using scsitest::Hex;

class ScsiCommandsTest : public scsitest::ScsiTest {};

// One builder call and what the simulated disk must have recorded for it. The call's own return
// value is not compared, so a case can use a command whether or not the disk accepts it.
struct CdbCase {
    const char* name;
    std::function<int(int fd, std::uint8_t* buffer)> send;
    Bytes cdb;
    int direction;  // SG_DXFER_*
    // The transfer length given to the driver, which need not appear in the CDB: READ CAPACITY
    // (10) has no field for it, yet 32 bytes are expected.
    std::uint32_t length;
    std::uint32_t timeoutMs;
    // What RaidSgeCount must hold after the call: 1 for the commands that move data, 0 for those
    // that move none.
    std::uint32_t sgeCount;
};

TEST_F(ScsiCommandsTest, EveryBuilderSendsItsCdbByteForByte) {
    const int kNone = SG_DXFER_NONE, kIn = SG_DXFER_FROM_DEV, kOut = SG_DXFER_TO_DEV;
    // Byte 2 of the sense commands joins the page control in the top two bits with the page code:
    // control 3 and page 0x1c give 0xc0 + 0x1c = 0xdc. Lengths are big-endian, so 300 becomes
    // 0x01, 0x2c. In the long forms, byte 1 turns to 0x10 once the last LBA reaches 0xffffffff.
    // The self-test code goes into the top three bits of byte 1, so 1 gives 0x20 and 4 gives 0x80,
    // while 0xff stands for the default self-test, 0x04. The diagnostic timeout of 18000000 ms is
    // five hours.
    const CdbCase cases[] = {
        {"inquiry", [](int fd, std::uint8_t* b) { return scsiStdInquiry(fd, b, 36); },
         {0x12, 0, 0, 0, 36, 0}, kIn, 36, 60000, 1},
        {"inquiry 255", [](int fd, std::uint8_t* b) { return scsiStdInquiry(fd, b, 255); },
         {0x12, 0, 0, 0, 0xff, 0}, kIn, 255, 60000, 1},
        {"vpd 80h", [](int fd, std::uint8_t* b) { return scsiInquiryVpd(fd, 0x80, b, 100); },
         {0x12, 0x01, 0x80, 0, 100, 0}, kIn, 100, 6000, 1},
        {"read capacity 10", [](int fd, std::uint8_t* b) { return scsiStdGetCapacity10(fd, b, 32); },
         {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kIn, 32, 60000, 1},
        {"read capacity 16", [](int fd, std::uint8_t* b) { return scsiStdGetCapacity16(fd, b, 32); },
         {0x9e, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, kIn, 32, 60000, 1},
        {"log sense", [](int fd, std::uint8_t* b) { return scsiLogPageRead(fd, 0x0d, b, 512, 300); },
         {0x4d, 0, 0x4d, 0, 0, 0, 0, 0x01, 0x2c, 0}, kIn, 300, 6000, 1},
        {"mode sense 6", [](int fd, std::uint8_t* b) { return scsiModePageRead6(fd, 0x08, 1, b, 64); },
         {0x1a, 0, 0x48, 0, 64, 0}, kIn, 64, 6000, 1},
        {"mode sense 6 subpage",
         [](int fd, std::uint8_t* b) { return scsiModeSubpageRead6(fd, 0x1c, 0x01, 3, b, 255); },
         {0x1a, 0, 0xdc, 0x01, 0xff, 0}, kIn, 255, 6000, 1},
        {"mode sense 10", [](int fd, std::uint8_t* b) { return scsiModePageRead10(fd, 0x08, 2, b, 300); },
         {0x5a, 0, 0x88, 0, 0, 0, 0, 0x01, 0x2c, 0}, kIn, 300, 6000, 1},
        {"mode sense long, short disk",
         [](int fd, std::uint8_t* b) { return scsiModePageReadLong(fd, 0x01, 0, b, 64, 0xfffffffeull); },
         {0x5a, 0, 0x01, 0, 0, 0, 0, 0, 64, 0}, kIn, 64, 6000, 1},
        {"mode sense long, large disk",
         [](int fd, std::uint8_t* b) { return scsiModePageReadLong(fd, 0x01, 0, b, 64, 0xffffffffull); },
         {0x5a, 0x10, 0x01, 0, 0, 0, 0, 0, 64, 0}, kIn, 64, 6000, 1},
        {"mode sense 10 subpage",
         [](int fd, std::uint8_t* b) { return scsiModeSubpageRead10(fd, 0x1c, 0x01, 1, b, 64, 0x100000000ull); },
         {0x5a, 0x10, 0x5c, 0x01, 0, 0, 0, 0, 64, 0}, kIn, 64, 6000, 1},
        {"read buffer",
         [](int fd, std::uint8_t* b) { return scsiReadBufferCmd(fd, 0x22, 0x03, 0x123456, b, 0x200); },
         {0x3c, 0x02, 0x03, 0x12, 0x34, 0x56, 0x00, 0x02, 0x00, 0}, kIn, 0x200, 6000, 1},
        {"read buffer 16",
         [](int fd, std::uint8_t* b) {
             // The offset has a different value in each of its eight bytes, so a swapped pair
             // shows: bytes 2 to 9 of the CDB hold 01 to 08. The length 0x1000 follows in bytes 10
             // to 13 and the buffer id 0x07 in byte 14.
             return scsiReadBuffer16Cmd(fd, 0x1c, 0x07, 0x0102030405060708ull, b, 0x1000);
         },
         {0x9b, 0x1c, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0x10, 0, 0x07, 0}, kIn, 0x1000, 6000, 1},
        {"write buffer",
         [](int fd, std::uint8_t* b) { return scsiWriteBufferCmd(fd, 0x0e, 0x00, 0x000100, b, 0x200); },
         {0x3b, 0x0e, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0}, kOut, 0x200, 60000, 1},
        {"send diagnostic, default self-test",
         [](int fd, std::uint8_t*) { return scsiSendDiagCmd(fd, 0xff, nullptr, 0); },
         {0x1d, 0x04, 0, 0, 0, 0}, kNone, 0, 18000000, 0},
        {"send diagnostic, parameter list",
         [](int fd, std::uint8_t* b) { return scsiSendDiagCmd(fd, 0, b, 8); },
         {0x1d, 0x10, 0, 0, 8, 0}, kOut, 8, 18000000, 1},
        {"send diagnostic, background short", [](int fd, std::uint8_t*) { return scsiSendDiagCmd(fd, 1, nullptr, 0); },
         {0x1d, 0x20, 0, 0, 0, 0}, kNone, 0, 18000000, 0},
        {"send diagnostic, abort", [](int fd, std::uint8_t*) { return scsiSendDiagCmd(fd, 4, nullptr, 0); },
         {0x1d, 0x80, 0, 0, 0, 0}, kNone, 0, 18000000, 0},
        {"receive diagnostic", [](int fd, std::uint8_t* b) { return scsiRecvDiagCmd(fd, 1, 0x40, b, 0x100); },
         {0x1c, 0x01, 0x40, 0x01, 0x00, 0}, kIn, 0x100, 6000, 1},
        {"request sense", [](int fd, std::uint8_t* b) { return scsiRequestSenseRaw(fd, b, 18); },
         {0x03, 0, 0, 0, 18, 0}, kIn, 18, 60000, 1},
        {"test unit ready",
         [](int fd, std::uint8_t*) {
             SenseDisect summary;
             return scsiTurCmd(fd, &summary);
         },
         {0x00, 0, 0, 0, 0, 0}, kNone, 0, 6000, 0},
        {"start unit", [](int fd, std::uint8_t*) { return scsiStartStopCmd(fd, 1); },
         {0x1b, 0, 0, 0, 0x01, 0}, kNone, 0, 60000, 0},
        {"stop unit", [](int fd, std::uint8_t*) { return scsiStartStopCmd(fd, 0); },
         {0x1b, 0, 0, 0, 0x00, 0}, kNone, 0, 60000, 0},
        {"read defect data 12", [](int fd, std::uint8_t* b) { return scsiReadDefectData12(fd, b, 0x01020304); },
         {0xb7, 0x0d, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0}, kIn, 0x01020304, 60000, 1},
        {"format unit", [](int fd, std::uint8_t* b) { return scsiFormatUnitCmd(fd, b, 4); },
         {0x04, 0x10, 0, 0, 0, 0}, kOut, 4, 60000, 1},
    };
    for (const CdbCase& c : cases) {
        // A new disk for each case starts with an empty log, so the first record belongs to the
        // builder under test.
        auto disk = AddDisk();
        int fd = Open();
        std::uint8_t buffer[0x1000] = {};
        // 99 is a count that no case expects, so a builder that leaves the variable alone fails
        // the comparison below.
        RaidSgeCount = 99;
        testing::internal::CaptureStdout();
        c.send(fd, buffer);
        testing::internal::GetCapturedStdout();
        // Fatal, because front() on an empty log is undefined.
        ASSERT_FALSE(disk->log.empty()) << c.name;
        // The first record is compared and not the last, so a command sent again after a refusal
        // does not matter here.
        const sim::CommandRecord& sent = disk->log.front();
        EXPECT_EQ(Hex(sent.cdb), Hex(c.cdb)) << c.name;
        EXPECT_EQ(sent.direction, c.direction) << c.name;
        EXPECT_EQ(sent.transferLength, c.length) << c.name;
        EXPECT_EQ(sent.timeoutMs, c.timeoutMs) << c.name;
        EXPECT_EQ(RaidSgeCount, c.sgeCount) << c.name;
        os->Close(fd);
    }
}

// Reads a page and writes the same buffer back, as a caller does who changes a setting. The reply
// cannot be sent as it came: the mode data length in the header is reserved in MODE SELECT, and so
// is the PS bit of the page, so the builders must clear both.
TEST_F(ScsiCommandsTest, ModeSelectSendsTheListWithLengthAndPsCleared) {
    auto disk = AddDisk();
    int fd = Open();
    // MODE SENSE (6) of the caching page: header, one block descriptor, the page with PS set.
    std::uint8_t six[64] = {};
    int received = 0;
    ASSERT_EQ(scsiModePageRead6(fd, 0x08, 0, six, sizeof six, &received), 0);
    // The header takes 4 bytes and the descriptor 8, so the page starts at offset 12, where its
    // first byte is looked up below.
    ASSERT_EQ(received, 4 + 8 + 20);
    // Makes sure that the disk did set PS; without it the later check for 0x08 would prove
    // nothing.
    ASSERT_EQ(six[12] & 0x80, 0x80);
    ASSERT_EQ(scsiModePageWrite6(fd, 1, six, received), 0);
    const sim::CommandRecord& select6 = disk->log.back();
    // Byte 1 is 0x10 for the page format plus 0x01 from the save argument of 1; byte 4 is the list
    // length 4 + 8 + 20 = 32.
    EXPECT_EQ(Hex(select6.cdb), Hex({0x15, 0x11, 0, 0, 32, 0}));
    EXPECT_EQ(select6.dataOut[0], 0);
    EXPECT_EQ(select6.dataOut[12], 0x08);
    EXPECT_EQ(select6.timeoutMs, 6000u);

    std::uint8_t ten[64] = {};
    ASSERT_EQ(scsiModePageRead10(fd, 0x08, 0, ten, sizeof ten, &received), 0);
    // The 10-byte header is 8 bytes long, so the same page now starts at offset 16 and the list is
    // 36 bytes long.
    ASSERT_EQ(received, 8 + 8 + 20);
    ASSERT_EQ(scsiModePageWrite10(fd, 0, ten, received), 0);
    const sim::CommandRecord& select10 = disk->log.back();
    // The save argument is 0 here, which leaves 0x10 alone in byte 1.
    EXPECT_EQ(Hex(select10.cdb), Hex({0x55, 0x10, 0, 0, 0, 0, 0, 0, 36, 0}));
    // The mode data length has two bytes in this form, and both must be cleared.
    EXPECT_EQ(select10.dataOut[0], 0);
    EXPECT_EQ(select10.dataOut[1], 0);
    EXPECT_EQ(select10.dataOut[16], 0x08);
}

// Uses the first value past each limit: 256 for one length byte, 65536 for two and 0x1000000 for
// three. Cut down to its field, such a length would become 0, so the command would go out with a
// wrong meaning instead of failing. READ CAPACITY (10) has no length field, but 256 is refused
// there as well.
TEST_F(ScsiCommandsTest, LengthsACdbCannotCarryAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        std::function<int(int, std::uint8_t*)> send;
    } cases[] = {
        {"inquiry 256", [](int fd, std::uint8_t* b) { return scsiStdInquiry(fd, b, 256); }},
        {"vpd 256", [](int fd, std::uint8_t* b) { return scsiInquiryVpd(fd, 0x80, b, 256); }},
        {"capacity 10 256", [](int fd, std::uint8_t* b) { return scsiStdGetCapacity10(fd, b, 256); }},
        {"capacity 16 256", [](int fd, std::uint8_t* b) { return scsiStdGetCapacity16(fd, b, 256); }},
        {"mode sense 6 256", [](int fd, std::uint8_t* b) { return scsiModePageRead6(fd, 8, 0, b, 256); }},
        {"mode sense 6 subpage 256", [](int fd, std::uint8_t* b) { return scsiModeSubpageRead6(fd, 0x1c, 1, 0, b, 256); }},
        {"mode select 6 256", [](int fd, std::uint8_t* b) { return scsiModePageWrite6(fd, 0, b, 256); }},
        {"request sense 256", [](int fd, std::uint8_t* b) { return scsiRequestSenseRaw(fd, b, 256); }},
        {"mode sense 10 65536", [](int fd, std::uint8_t* b) { return scsiModePageRead10(fd, 8, 0, b, 65536); }},
        {"mode select 10 65536", [](int fd, std::uint8_t* b) { return scsiModePageWrite10(fd, 0, b, 65536); }},
        {"read buffer offset", [](int fd, std::uint8_t* b) { return scsiReadBufferCmd(fd, 2, 0, 0x1000000, b, 16); }},
        {"read buffer length", [](int fd, std::uint8_t* b) { return scsiReadBufferCmd(fd, 2, 0, 0, b, 0x1000000); }},
        {"write buffer length", [](int fd, std::uint8_t* b) { return scsiWriteBufferCmd(fd, 5, 0, 0, b, 0x1000000); }},
        {"send diagnostic 65536", [](int fd, std::uint8_t* b) { return scsiSendDiagCmd(fd, 0, b, 65536); }},
        {"receive diagnostic 65536", [](int fd, std::uint8_t* b) { return scsiRecvDiagCmd(fd, 0, 0, b, 65536); }},
    };
    for (const Case& c : cases) {
        auto disk = AddDisk();
        int fd = Open();
        std::vector<std::uint8_t> buffer(70000, 0);
        // -22 is the negative of EINVAL. The sign sets it apart from the positive results the
        // other tests expect after a command was sent, and the empty log shows that nothing
        // reached the disk.
        EXPECT_EQ(c.send(fd, buffer.data()), -22) << c.name;
        EXPECT_TRUE(disk->log.empty()) << c.name;
        os->Close(fd);
    }
}

TEST_F(ScsiCommandsTest, UnitAttentionOutlastingThePassThroughIsRetriedOnceByTheMarkedBuilders) {
    // The pass-through sends 51 times; one attention more reaches the builder.
    struct Case {
        const char* name;
        std::function<int(int, std::uint8_t*)> send;
        // True for the builders that go through the pass-through a second time when a unit
        // attention comes back; the others return 8 for it at once.
        bool retries;
    } cases[] = {
        {"mode sense 6", [](int fd, std::uint8_t* b) { return scsiModePageRead6(fd, 0x08, 0, b, 64); }, true},
        {"mode sense 6 subpage", [](int fd, std::uint8_t* b) { return scsiModeSubpageRead6(fd, 0x1c, 1, 0, b, 64); }, true},
        {"mode sense 10", [](int fd, std::uint8_t* b) { return scsiModePageRead10(fd, 0x08, 0, b, 64); }, true},
        {"mode sense long", [](int fd, std::uint8_t* b) { return scsiModePageReadLong(fd, 0x08, 0, b, 64, 5); }, true},
        {"mode sense 10 subpage",
         [](int fd, std::uint8_t* b) { return scsiModeSubpageRead10(fd, 0x1c, 1, 0, b, 64, 5); }, true},
        {"read buffer", [](int fd, std::uint8_t* b) { return scsiReadBufferCmd(fd, 2, 0, 0, b, 64); }, true},
        {"read buffer 16", [](int fd, std::uint8_t* b) { return scsiReadBuffer16Cmd(fd, 2, 0, 0, b, 64); }, true},
        {"inquiry", [](int fd, std::uint8_t* b) { return scsiStdInquiry(fd, b, 36); }, false},
        {"log sense", [](int fd, std::uint8_t* b) { return scsiLogPageRead(fd, 0, b, 64, 64); }, false},
        {"write buffer", [](int fd, std::uint8_t* b) { return scsiWriteBufferCmd(fd, 5, 0, 0, b, 64); }, false},
    };
    for (const Case& c : cases) {
        // An attention that never clears: the retrying builders try twice over.
        auto disk = AddDisk();
        // Answers for READ BUFFER (10), READ BUFFER (16) and WRITE BUFFER, set for every case
        // although one case uses at most one of them. Queued attentions come ahead of scripted
        // replies, or these commands would succeed on their first send.
        disk->ScriptOpcode(0x3c, ScsiReply::Good(Bytes(64, 0)));
        disk->ScriptOpcode(0x9b, ScsiReply::Good(Bytes(64, 0)));
        disk->ScriptOpcode(0x3b, ScsiReply::Good());
        disk->QueueUnitAttention(-1);
        int fd = Open();
        std::uint8_t buffer[64] = {};
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.send(fd, buffer), 8) << c.name;
        testing::internal::GetCapturedStdout();
        // Two rounds of 51 sends make 102. The bound matters as much as the retry: with an
        // attention that stays, a builder that kept trying would not return.
        EXPECT_EQ(disk->log.size(), c.retries ? 102u : 51u) << c.name;
        os->Close(fd);

        // One attention more than the pass-through absorbs.
        auto next = AddDisk();
        next->ScriptOpcode(0x3c, ScsiReply::Good(Bytes(64, 0)));
        next->ScriptOpcode(0x9b, ScsiReply::Good(Bytes(64, 0)));
        next->ScriptOpcode(0x3b, ScsiReply::Good());
        // The first round uses up all 51 attentions. A retrying builder then succeeds with its
        // next send, the 52nd; the others have already given up after 51 and return 8, although
        // the next command would have worked.
        next->QueueUnitAttention(51);
        fd = Open();
        testing::internal::CaptureStdout();
        int status = c.send(fd, buffer);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.retries ? 0 : 8) << c.name;
        EXPECT_EQ(next->log.size(), c.retries ? 52u : 51u) << c.name;
        os->Close(fd);
    }
}

TEST_F(ScsiCommandsTest, ModeSenseChecksThatTheFirstPageIsTheOneAskedFor) {
    // Byte 0 is 0x13, so the reply is 0x13 + 1 = 20 bytes long. Byte 3 gives no block descriptor,
    // so the first page starts at offset 4, and its code is 0x01.
    Bytes otherPage = {0x13, 0, 0, 0, 0x01, 0x0a, 0xc0, 0x0b, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0};
    auto disk = AddDisk();
    disk->ScriptOpcode(0x1a, ScsiReply::Good(otherPage));
    int fd = Open();
    std::uint8_t buffer[64] = {};
    testing::internal::CaptureStdout();
    // Page 0x08 was asked for and page 0x01 came back: the command itself succeeded, but the
    // builder turns the reply into 5.
    EXPECT_EQ(scsiModePageRead6(fd, 0x08, 0, buffer, sizeof buffer), 5);
    // All pages were asked for: any first page will do.
    EXPECT_EQ(scsiModePageRead6(fd, 0x3f, 0, buffer, sizeof buffer), 0);
    EXPECT_EQ(scsiModePageRead6(fd, 0x01, 0, buffer, sizeof buffer), 0);
    // A page behind a block descriptor longer than the data: no page there at all.
    Bytes longDescriptor = {0x0b, 0, 0, 0x40, 0x08, 0x12, 0, 0, 0, 0, 0, 0};
    // Takes the earlier reply away, so that the new one is the only script for this opcode.
    disk->scripts.clear();
    disk->ScriptOpcode(0x1a, ScsiReply::Good(longDescriptor));
    EXPECT_EQ(scsiModePageRead6(fd, 0x08, 0, buffer, sizeof buffer), 5);
    std::string out = testing::internal::GetCapturedStdout();
    // The descriptor length 0x40 is 64, which puts the page at 4 + 64 = 68, past both the 12 bytes
    // received and the 64-byte buffer. The printed line comes from scsiModePageOffset, so the
    // builder relies on it to find the page.
    EXPECT_NE(out.find("scsiModePageOffset: raw_curr too small, offset=68 resp_len=12 bd_len=64\n"), std::string::npos)
        << out;

    auto ten = AddDisk("/dev/sdr");
    int fd10 = Open("/dev/sdr");
    // The disk's own answer passes the check first, so the failure that follows comes from the
    // scripted reply and not from the request.
    EXPECT_EQ(scsiModeSubpageRead10(fd10, 0x1c, 0x01, 0, buffer, sizeof buffer, 0), 0);
    // The length 0x000e + 2 gives 16 bytes, and bytes 6 and 7 give no descriptor. The first page
    // is therefore at offset 8, with code 0x08 where 0x1c was asked for.
    ten->ScriptOpcode(0x5a, ScsiReply::Good({0, 0x0e, 0, 0, 0, 0, 0, 0, 0x08, 0x12, 0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(scsiModeSubpageRead10(fd10, 0x1c, 0x01, 0, buffer, sizeof buffer, 0), 5);
    // The plain 10-byte reads make no check of their own.
    EXPECT_EQ(scsiModePageRead10(fd10, 0x1c, 0, buffer, sizeof buffer), 0);
}

// The page offset is the header plus the descriptors: 4 plus byte 3 in the 6-byte form, 8 plus
// bytes 6 and 7 in the 10-byte form. The response length is byte 0 plus 1, or bytes 0 and 1 plus
// 2. With {0, 0x2a, ..., 0, 16} the response has 44 bytes and the page starts at 8 + 16 = 24. A
// result of -1 comes with a line that tells which of the two lengths was too small.
TEST_F(ScsiCommandsTest, ModePageOffsetJudgesTheHeaderAgainstBufferAndResponse) {
    struct Case {
        const char* name;
        Bytes data;
        int bufferLength;
        // 6 or 10, the CDB size of the MODE SENSE whose header layout is to be used.
        int form;
        int offset;
        const char* message;
    } cases[] = {
        {"6, one descriptor", {0x1f, 0, 0, 8}, 32, 6, 12, ""},
        {"6, no descriptor", {0x17, 0, 0, 0}, 32, 6, 4, ""},
        {"10, long descriptor", {0, 0x2a, 0, 0, 1, 0, 0, 16}, 64, 10, 24, ""},
        {"10, no descriptor", {0, 0x16, 0, 0, 0, 0, 0, 0}, 64, 10, 8, ""},
        {"6, descriptor past buffer", {0xff, 0, 0, 0xf0}, 64, 6, -1,
         "scsiModePageOffset: raw_curr too small, offset=244 resp_len=256 bd_len=240\n"},
        {"6, response too short", {0x0b, 0, 0, 8}, 64, 6, -1,
         "scsiModePageOffset: response length too short, resp_len=12 offset=12 bd_len=8\n"},
        {"10, descriptor past buffer", {0x01, 0x00, 0, 0, 0, 0, 0x01, 0x00}, 64, 10, -1,
         "scsiModePageOffset: raw_curr too small, offset=264 resp_len=258 bd_len=256\n"},
        {"10, response too short", {0, 0x0f, 0, 0, 0, 0, 0, 8}, 64, 10, -1,
         "scsiModePageOffset: response length too short, resp_len=17 offset=16 bd_len=8\n"},
        {"10, buffer shorter than the header", {0, 0x10, 0, 0}, 4, 10, -1,
         "scsiModePageOffset: raw_curr too small, offset=8 resp_len=0 bd_len=0\n"},
    };
    for (const Case& c : cases) {
        Bytes data = c.data;
        // Pads the header with zeros to the length passed on, so the function may read anywhere
        // inside the buffer it is told about.
        data.resize(static_cast<std::size_t>(c.bufferLength), 0);
        testing::internal::CaptureStdout();
        int offset = scsiModePageOffset(data.data(), c.bufferLength, c.form);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(offset, c.offset) << c.name;
        EXPECT_EQ(out, c.message) << c.name;
    }
    // A null buffer gives -1 as well, whatever the length says.
    EXPECT_EQ(scsiModePageOffset(nullptr, 64, 10), -1);
}

// A known length of 0 asks the builder to find the length itself: it reads the 4-byte page header,
// then sends the command again for the whole page. Any other known length saves the first command,
// but it has to fit the buffer and cover the header.
TEST_F(ScsiCommandsTest, LogSenseDiscoversTheLengthAndChecksCodeAndLength) {
    auto disk = AddDisk();
    // Each parameter has a 4-byte header and 2 bytes of data, so two of them make 12 bytes, and
    // the page with its own header has 16.
    disk->logPages[0x0d] = sim::BuildLogPage(0x0d, {{0, 0x03, {0, 38}}, {1, 0x03, {0, 65}}});
    int fd = Open();
    std::uint8_t buffer[512] = {};
    int received = 0;
    ASSERT_EQ(scsiLogPageRead(fd, 0x0d, buffer, sizeof buffer, 0, &received), 0);
    ASSERT_EQ(disk->log.size(), 2u);
    // Byte 2 is 0x40 plus page 0x0d. The length field changes from 4 in the first command to 16 in
    // the second.
    EXPECT_EQ(Hex(disk->log[0].cdb), Hex({0x4d, 0, 0x4d, 0, 0, 0, 0, 0, 4, 0}));
    EXPECT_EQ(Hex(disk->log[1].cdb), Hex({0x4d, 0, 0x4d, 0, 0, 0, 0, 0, 16, 0}));
    EXPECT_EQ(received, 16);

    // The buffer caps the allocation.
    std::uint8_t small[10] = {};
    ASSERT_EQ(scsiLogPageRead(fd, 0x0d, small, sizeof small, 0, &received), 0);
    // The header still announces 16 bytes, but the second command asks for the 10 that fit.
    EXPECT_EQ(disk->log.back().transferLength, 10u);

    struct Case {
        const char* name;
        Bytes page;
        int bufferLength;
        int known;
        int result;
        // The result tells where the call failed: 5 for a reply that was rejected after one
        // command, -5 for lengths refused before anything was sent.
        std::size_t commands;
    } cases[] = {
        {"page length 0", {0x0d, 0, 0, 0}, 64, 0, 5, 1},
        {"page length 0, known length", {0x0d, 0, 0, 0}, 64, 16, 5, 1},
        {"other page", {0x0e, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 0}, 64, 0, 5, 1},
        {"known length above the buffer", {0x0d, 0, 0, 8}, 16, 32, -5, 0},
        {"discovery with a buffer below 4", {0x0d, 0, 0, 8}, 3, 0, -5, 0},
        {"known length below the header", {0x0d, 0, 0, 8}, 64, 2, -5, 0},
    };
    for (const Case& c : cases) {
        auto d = AddDisk("/dev/sdr");
        d->logPages[0x0d] = c.page;
        int f = Open("/dev/sdr");
        std::vector<std::uint8_t> b(static_cast<std::size_t>(c.bufferLength) + 1, 0xee);
        EXPECT_EQ(scsiLogPageRead(f, 0x0d, b.data(), c.bufferLength, c.known), c.result) << c.name;
        EXPECT_EQ(d->log.size(), c.commands) << c.name;
        os->Close(f);
    }
    // Asking for page 0 checks no page code.
    auto any = AddDisk("/dev/sds");
    // The reply starts with 0x17 instead of 0, which would count as the wrong page for any other
    // request.
    any->logPages[0x00] = {0x17, 0, 0, 2, 0x00, 0x0d};
    int f = Open("/dev/sds");
    EXPECT_EQ(scsiLogPageRead(f, 0, buffer, sizeof buffer, 0), 0);
}

// Byte 1 of the answer must repeat the page asked for. A disk that ignores the page code could
// otherwise have its data taken for that page.
TEST_F(ScsiCommandsTest, VpdPageMustAnswerWithItsOwnCode) {
    auto disk = AddDisk();
    int fd = Open();
    std::uint8_t buffer[100];
    // Fills the buffer with the very code that is checked, so a stale byte 1 would look like a
    // valid answer.
    std::memset(buffer, 0x80, sizeof buffer);
    EXPECT_EQ(scsiInquiryVpd(fd, 0x80, buffer, sizeof buffer), 0);
    // The final 1 limits the script to one command, so each check gets its own answer.
    disk->ScriptOpcode(0x12, ScsiReply::Good({0, 0x83, 0, 4, 'A', 'B', 'C', 'D'}), 1);
    EXPECT_EQ(scsiInquiryVpd(fd, 0x80, buffer, sizeof buffer), 5);
    // The page code is right this time; byte 2 is 1 instead of 0, and that alone makes the result
    // 5.
    disk->ScriptOpcode(0x12, ScsiReply::Good({0, 0x80, 1, 4, 'A', 'B', 'C', 'D'}), 1);
    EXPECT_EQ(scsiInquiryVpd(fd, 0x80, buffer, sizeof buffer), 5);
    // An empty answer leaves byte 1 cleared: no page.
    std::memset(buffer, 0x80, sizeof buffer);
    disk->ScriptOpcode(0x12, ScsiReply::Good({}), 1);
    EXPECT_EQ(scsiInquiryVpd(fd, 0x80, buffer, sizeof buffer), 5);
    // With room for a single byte there is no byte 1 to compare, so the call succeeds without the
    // check.
    std::uint8_t one = 0x55;
    disk->ScriptOpcode(0x12, ScsiReply::Good({0}), 1);
    EXPECT_EQ(scsiInquiryVpd(fd, 0x80, &one, 1), 0);
}

// READ CAPACITY (10) has 32 bits for the last LBA and reports 0xffffffff when the value does not
// fit. That value therefore means long addressing even when it is the true last LBA, and
// 0xfffffffe is the largest that needs none. SATA and FATA disks must reach the same answer from
// their own capacity data.
TEST_F(ScsiCommandsTest, NeedLongLbaFollowsTheCapacityOfEveryKindOfDisk) {
    struct Case {
        const char* name;
        std::uint64_t lastLba;
        std::uint8_t needLong;
    } sas[] = {
        {"FFFFFFFEh", 0xfffffffeull, 0},
        {"FFFFFFFFh", 0xffffffffull, 1},
        {"above", 0x1d1c0beafull, 1},
        {"small", 1000, 0},
    };
    for (const Case& c : sas) {
        auto disk = AddDisk();
        disk->lastLba = c.lastLba;
        disk->blockLength = 4096;
        int fd = Open();
        // 9 is neither of the two valid answers, so it shows whether the flag was written.
        std::uint8_t needLong = 9;
        ASSERT_EQ(scsiGetDiskType(fd, &needLong), 0) << c.name;
        EXPECT_EQ(needLong, c.needLong) << c.name;
        std::uint64_t lastLba = 0;
        ASSERT_EQ(scsiGetMaxLba(fd, &lastLba), 0) << c.name;
        EXPECT_EQ(lastLba, c.lastLba) << c.name;
        // READ CAPACITY (16) goes out once for a disk that needs it and not at all for the others.
        // Determining the disk type does not send it; scsiGetMaxLba does.
        EXPECT_EQ(Count(*disk, 0x9e), c.needLong) << c.name;
        std::uint32_t blockLength = 0;
        ASSERT_EQ(scsiGetBlockSize(fd, &blockLength), 0) << c.name;
        EXPECT_EQ(blockLength, 4096u) << c.name;
        os->Close(fd);
    }

    auto sata = AddDisk<sim::SimSataDisk>();
    // This is a sector count, one more than the last LBA: 0x100000000 sectors end at 0xffffffff
    // and need the long form, while 0xffffffff sectors end at 0xfffffffe and do not.
    sata->ata.SetCapacity(0x100000000ull);
    int fd = Open();
    std::uint8_t needLong = 9;
    ASSERT_EQ(scsiGetDiskType(fd, &needLong), 0);
    EXPECT_EQ(needLong, 1);
    sata->ata.SetCapacity(0xffffffffull);
    ASSERT_EQ(scsiGetDiskType(fd, &needLong), 0);
    EXPECT_EQ(needLong, 0);
    // The SATA answer is reached without READ CAPACITY (10).
    EXPECT_EQ(Count(*sata, 0x25), 0);
    os->Close(fd);

    auto fata = AddDisk<sim::SimFataDisk>();
    fata->ata.SetCapacity(0x2000000000ull);
    // This global selects the FATA path, which takes the capacity from a log page. It outlives the
    // disk, so it goes back to 0 before the next plain disk is opened.
    IsFataDisk = 1;
    fd = Open();
    ASSERT_EQ(scsiGetDiskType(fd, &needLong), 0);
    EXPECT_EQ(needLong, 1);
    const sim::CommandRecord* page = Last(*fata, 0x4d);
    ASSERT_NE(page, nullptr);
    // 0x71 is 0x40 plus page 0x31, and the length 0x0204 asks for 516 bytes.
    EXPECT_EQ(Hex(page->cdb), Hex({0x4d, 0, 0x71, 0, 0, 0, 0, 0x02, 0x04, 0}));

    auto refusing = AddDisk("/dev/sdr");
    // Sense key 4 is a hardware error. Both functions must pass the failure on as 1 instead of
    // working with a capacity that did not arrive.
    refusing->ScriptOpcode(0x25, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    IsFataDisk = 0;
    fd = Open("/dev/sdr");
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsiGetDiskType(fd, &needLong), 1);
    std::uint64_t lastLba = 0;
    EXPECT_EQ(scsiGetMaxLba(fd, &lastLba), 1);
    testing::internal::GetCapturedStdout();
    os->Close(fd);

    // Answers that stop before the values they should carry are failures, not a capacity.
    struct ShortCase {
        const char* name;
        std::uint64_t lastLba;
        std::uint8_t opcode;
        Bytes answer;
        // The result expected from scsiGetDiskType, which needs no more than the four bytes of the
        // last LBA. Six bytes are enough for it, while scsiGetMaxLba and scsiGetBlockSize fail on
        // the same answer. Two bytes are too few for all three.
        int diskType;
    } shortAnswers[] = {
        {"(10) without its block length", 1000, 0x25, {0, 0, 0x03, 0xe8, 0, 0}, 0},
        {"(10) cut inside the last LBA", 1000, 0x25, {0xff, 0xff}, 1},
        {"(16) without its block length", 0x1d1c0beafull, 0x9e, {0, 0, 0, 1, 0xd1, 0xc0, 0xbe, 0xaf, 0, 0}, 0},
    };
    for (const ShortCase& c : shortAnswers) {
        auto cut = AddDisk("/dev/sdt");
        // Decides whether READ CAPACITY (16) is asked at all: with 0x1d1c0beaf the unscripted (10)
        // answer calls for it, and the cut (16) answer is then met.
        cut->lastLba = c.lastLba;
        cut->ScriptOpcode(c.opcode, ScsiReply::Good(c.answer));
        fd = Open("/dev/sdt");
        EXPECT_EQ(scsiGetDiskType(fd, &needLong), c.diskType) << c.name;
        // 7 must survive the call: on failure the output is left as the caller set it.
        lastLba = 7;
        EXPECT_EQ(scsiGetMaxLba(fd, &lastLba), 1) << c.name;
        EXPECT_EQ(lastLba, 7u) << c.name;
        std::uint32_t blockLength = 7;
        EXPECT_EQ(scsiGetBlockSize(fd, &blockLength), 1) << c.name;
        EXPECT_EQ(blockLength, 7u) << c.name;
        os->Close(fd);
    }
}

// Covers three layers: scsiTurCmd returns the raw result and fills the sense summary, scsiTurClass
// sorts a summary into a class, and scsiTestUnitReady sends the command and returns a class of its
// own.
TEST_F(ScsiCommandsTest, TestUnitReadyClassesAndTheStoppedDisk) {
    auto disk = AddDisk();
    int fd = Open();
    SenseDisect summary;
    EXPECT_EQ(scsiTurCmd(fd, &summary), 0);
    EXPECT_EQ(scsiTurClass(summary), 0);
    disk->spinning = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsiTurCmd(fd, &summary), 7);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(summary.senseKey, 2);
    EXPECT_EQ(summary.asc, 0x04);
    // The stopped disk is class 9 here, but scsiTestUnitReady returns 1 for the same state further
    // down, so the two results cannot stand in for each other.
    EXPECT_EQ(scsiTurClass(summary), 9);
    EXPECT_NE(out.find("SENSE = 0x02,ASC = 0x04,ASCQ = 0x02,FRU = 0x00\n"), std::string::npos);
    EXPECT_EQ(disk->log.back().cdb.size(), 6u);

    // Sense key 3 is split by its ASC: 0x31, a corrupted format, joins the not-ready disks in
    // class 9, while 0x11, a read error, is class 1. A unit attention is class 8, a recovered
    // error 1 and no sense 0.
    struct Case {
        std::uint8_t key, asc, ascq;
        int klass;
    } classes[] = {{3, 0x31, 0x00, 9}, {3, 0x11, 0x00, 1}, {6, 0x29, 0, 8}, {1, 0, 0, 1}, {0, 0, 0, 0}, {2, 0x3a, 0, 9}};
    for (const Case& c : classes) {
        SenseDisect s;
        s.senseKey = c.key;
        s.asc = c.asc;
        s.ascq = c.ascq;
        EXPECT_EQ(scsiTurClass(s), c.klass) << int(c.key) << "/" << int(c.asc);
    }

    // The builder form: not ready is class 1; a unit attention beyond the pass-through's
    // retries is sent once more.
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsiTestUnitReady(fd), 1);
    disk->spinning = true;
    disk->QueueUnitAttention(51);
    // The log already holds the earlier commands of this test, so the count is taken as a
    // difference: 51 attentions and one success make 52.
    std::size_t before = disk->log.size();
    EXPECT_EQ(scsiTestUnitReady(fd), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(disk->log.size() - before, 52u);
}

TEST_F(ScsiCommandsTest, StartStopAndFormatResults) {
    auto disk = AddDisk();
    int fd = Open();
    EXPECT_EQ(scsiStartStopCmd(fd, 0), 0);
    EXPECT_FALSE(disk->spinning);
    EXPECT_EQ(scsiStartStopCmd(fd, 1), 0);
    EXPECT_TRUE(disk->spinning);
    // Not ready with ASCQ 0x03 asks for manual intervention. The start command returns 7 and
    // prints the sense line, so the caller learns the reason from the output alone.
    disk->ScriptOpcode(0x1b, ScsiReply::CheckFixed(0x02, 0x04, 0x03));
    std::string out = Printed([&] { EXPECT_EQ(scsiStartStopCmd(fd, 1), 7); });
    EXPECT_EQ(out, "SENSE = 0x02,ASC = 0x04,ASCQ = 0x03,FRU = 0x00\n");

    // A parameter list header with the immediate bit set and no defect descriptors behind it.
    std::uint8_t list[4] = {0, 0x02, 0, 0};
    // A refused FORMAT UNIT gives 1, where a refused start gave 7 above.
    EXPECT_EQ(scsiFormatUnitCmd(fd, list, sizeof list), 1);  // the disk does not know FORMAT UNIT
    disk->ScriptOpcode(0x04, ScsiReply::Good());
    EXPECT_EQ(scsiFormatUnitCmd(fd, list, sizeof list), 0);
    // Sense is not classified: a refusal with a recovered error still counts as done.
    disk->scripts.clear();
    disk->ScriptOpcode(0x04, ScsiReply::CheckFixed(0x01, 0x18, 0x00));
    EXPECT_EQ(scsiFormatUnitCmd(fd, list, sizeof list), 0);
}

TEST_F(ScsiCommandsTest, RotationRateFromTheCharacteristicsPage) {
    auto disk = AddDisk();
    // The rate is big-endian in bytes 4 and 5: 0x1c20 is 28 * 256 + 32 = 7200. The answer ends
    // after 8 bytes although its length byte says 0x3c, and that is enough to read the rate.
    disk->ScriptOpcode(0x12, ScsiReply::Good({0, 0xb1, 0, 0x3c, 0x1c, 0x20, 0, 0}));
    int fd = Open();
    int rate = 0;
    ASSERT_EQ(scsiGetRotationRate(fd, &rate), 0);
    EXPECT_EQ(rate, 7200);
    EXPECT_EQ(Hex(disk->log.back().cdb), Hex({0x12, 0x01, 0xb1, 0, 100, 0}));
}

}  // namespace
