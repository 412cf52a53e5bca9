/*
 * Sends requests through sg_io_cmnd_io_raid1 and checks the SG_IO header, the returned code, the
 * retries and the trace output. The fixture's Send builds a request over its own buffers, passes
 * it down to a simulated disk and keeps a copy with the results. Outcomes also stay in
 * RecentScsiCmdResult and, for failures, in the operation log. The globals sg_io_state,
 * MegaRaidRoute and RaidTargetId choose the way to the device and must be set before sending. The
 * last two tests cover the MegaRAID packet layout and the older controller node.
 */
#include "device/sg_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/globals.h"
#include "device/megaraid.h"
#include "device/scsi_commands.h"
#include "tests/sim/fixture.h"

namespace {

using simtest::SimTest;

// Holds one open disk and the buffers a request points into. They are members because `io` keeps
// those pointers after Send returns.
class SgIoTest : public SimTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, as `os` is used right after it.
        SimTest::SetUp();
        disk = std::make_shared<sim::SimScsiDisk>();
        os->Add("/dev/sdq", disk);
        fd = os->Open("/dev/sdq", 2);
        ASSERT_GE(fd, 0);
    }

    // A READ(10)-shaped request of `length` bytes.
    int Send(int direction, std::uint32_t timeout, std::uint64_t length, std::uint32_t detail = 0,
             std::uint8_t opcode = 0x28) {
        // Byte 0 alone changes; the other bytes stay zero and the length stays 10 for any opcode,
        // which is enough for tests that look at names and headers.
        cdb[0] = opcode;
        // The filler shows whether the device wrote to the buffer, and it makes outgoing data easy
        // to find in a dump.
        data.assign(length, 0xa5);
        ScsiCmndIo request;
        request.cdb = cdb;
        request.cdbLength = 10;
        request.direction = direction;
        // A request without data must carry a null pointer; data() on an empty vector need not
        // return null.
        request.data = data.empty() ? nullptr : data.data();
        request.dataLength = length;
        request.sense = sense;
        request.senseLength = sizeof sense;
        request.timeout = timeout;
        int status = sg_io_cmnd_io_raid1(fd, &request, detail);
        // Copied after the call, so tests can see the SCSI status and sense length it filled in.
        io = request;
        return status;
    }

    std::shared_ptr<sim::SimScsiDisk> disk;
    int fd = -1;
    std::uint8_t cdb[16] = {};
    std::uint8_t sense[32] = {};
    std::vector<std::uint8_t> data;
    ScsiCmndIo io;
};

TEST_F(SgIoTest, HeaderCarriesDirectionLengthAndTimeout) {
    struct Case {
        int direction;
        std::uint32_t timeout;
        std::uint64_t length;
        int wantDirection;
        std::uint32_t wantTimeoutMs;
    } cases[] = {
        {kDirNone, 0, 0, SG_DXFER_NONE, 60000},
        {kDirFromDevice, 30, 512, SG_DXFER_FROM_DEV, 30000},
        {kDirToDevice, 120, 4096, SG_DXFER_TO_DEV, 120000},
    };
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::Good());
    for (const Case& c : cases) {
        disk->log.clear();
        EXPECT_EQ(Send(c.direction, c.timeout, c.length), 0);
        ASSERT_EQ(disk->log.size(), 1u);
        EXPECT_EQ(disk->log[0].direction, c.wantDirection);
        EXPECT_EQ(disk->log[0].timeoutMs, c.wantTimeoutMs);
        EXPECT_EQ(disk->log[0].transferLength, c.length);
        EXPECT_EQ(disk->log[0].cdb.size(), 10u);
        // Outgoing bytes are checked for writes alone, since the other directions hand no data to
        // the disk.
        if (c.direction == kDirToDevice) {
            EXPECT_EQ(disk->log[0].dataOut.size(), c.length);
        }
    }
}

TEST_F(SgIoTest, BadDirectionIsRefusedBeforeAnyIoctl) {
    // 3 is not a direction, and -22 is -EINVAL. The empty disk log shows that the check comes
    // before sending.
    EXPECT_EQ(Send(3, 0, 0), -22);
    EXPECT_TRUE(disk->log.empty());
    EXPECT_NE(OperationLog().find("do_scsi_cmnd_io: bad dxfer_dir\n"), std::string::npos);
}

TEST_F(SgIoTest, UnitAttentionForeverIsSentFiftyOneTimesAndFails) {
    // A count of -1 keeps the condition from clearing. The limit is one send plus 50 retries, and
    // then the call fails with 7 while the last sense remains readable in the global.
    disk->QueueUnitAttention(-1);
    EXPECT_EQ(Send(kDirFromDevice, 0, 8), 7);
    EXPECT_EQ(disk->log.size(), 51u);
    EXPECT_EQ(RecentScsiCmdResult.senseKey, 6);
    EXPECT_EQ(RecentScsiCmdResult.asc, 0x29);
    // A failed command leaves its SG_IO header in the operation log.
    EXPECT_NE(OperationLog().find("interface_id:S dxfer_direction:-3 cmd_len:10"), std::string::npos);
}

TEST_F(SgIoTest, UnitAttentionThatClearsIsRetriedTransparently) {
    // Three refusals and one success make four log entries. The caller sees the last attempt
    // alone: data replaces the 0xa5 filler, and neither the check condition nor its sense length
    // is left in the request.
    disk->QueueUnitAttention(3);
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::Good({1, 2, 3, 4}));
    EXPECT_EQ(Send(kDirFromDevice, 0, 4), 0);
    EXPECT_EQ(disk->log.size(), 4u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(io.scsiStatus, 0);
    EXPECT_EQ(io.senseWritten, 0u);
}

// A bad SCSI status gives 7, a host error 8, a driver error 9, and a failed ioctl its negative
// errno. Two rows look like errors but succeed: recovered error (key 1), because the command did
// complete, and driver status 0x08, which merely says that sense data is present.
TEST_F(SgIoTest, ResultCodesFollowStatusHostAndDriver) {
    struct Case {
        const char* name;
        sim::ScsiReply reply;
        int want;
    } cases[] = {
        {"good", sim::ScsiReply::Good(), 0},
        {"recovered error", sim::ScsiReply::CheckFixed(0x01, 0x17, 0x01), 0},
        {"medium error", sim::ScsiReply::CheckFixed(0x03, 0x11, 0x00), 7},
        {"busy", [] { sim::ScsiReply r; r.status = 0x08; return r; }(), 7},
        {"host", [] { sim::ScsiReply r; r.hostStatus = 0x07; return r; }(), 8},
        {"driver", [] { sim::ScsiReply r; r.driverStatus = 0x06; return r; }(), 9},
        {"driver sense bit only", [] { sim::ScsiReply r; r.driverStatus = 0x08; return r; }(), 0},
        {"ioctl EIO", sim::ScsiReply::IoctlError(EIO), -EIO},
    };
    for (const Case& c : cases) {
        disk->scripts.clear();
        disk->Script([](const sim::ScsiCommand&) { return true; }, c.reply);
        EXPECT_EQ(Send(kDirFromDevice, 0, 8), c.want) << c.name;
    }
}

TEST_F(SgIoTest, RecentResultCapturesFixedAndDescriptorSense) {
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::CheckFixed(0x03, 0x11, 0x04), 1);
    sim::ScsiReply fixed = sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00);
    Send(kDirFromDevice, 0, 8);
    EXPECT_EQ(RecentScsiCmdResult.senseKey, 3);
    EXPECT_EQ(RecentScsiCmdResult.asc, 0x11);
    EXPECT_EQ(RecentScsiCmdResult.ascq, 0x04);
    EXPECT_EQ(RecentScsiCmdResult.status, 0x02);
    // The count of 1 on both scripts lets the first reply serve the first Send and this one the
    // second.
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::CheckDescriptor(0x05, 0x24, 0x00), 1);
    Send(kDirFromDevice, 0, 8);
    // The global holds the latest command, so the values of the fixed-format reply must be gone.
    // Descriptor sense brings no FRU here, hence 0 below.
    EXPECT_EQ(RecentScsiCmdResult.senseKey, 5);
    EXPECT_EQ(RecentScsiCmdResult.asc, 0x24);
    EXPECT_EQ(RecentScsiCmdResult.fru, 0);
    (void)fixed;
}

TEST_F(SgIoTest, ReadTraceAtLevelTwoShowsOnlyFirst512Bytes) {
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::Good(std::vector<std::uint8_t>(4096, 0x11)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Send(kDirFromDevice, 0, 4096, 2), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Position 0 means that the command line of the trace is the first output, before status and
    // data.
    EXPECT_EQ(out.find(" [read(10): 28 00 00 00 00 00 00 00 00 00 ]\n"), 0u) << out;
    EXPECT_NE(out.find("  scsi_status=0x0, host_status=0x0, driver_status=0x0\n  info=0x0  duration=1 milliseconds\n"),
              std::string::npos);
    std::size_t header = out.find("  Incoming data, len=4096 [only first 512 bytes shown]:\n");
    ASSERT_NE(header, std::string::npos);
    // Cutting at the data header keeps the status lines out of the count below.
    std::string dump = out.substr(header);
    int lines = 0;
    for (char c : dump) lines += c == '\n';
    // One header line plus 512 / 16 = 32 dump lines.
    EXPECT_EQ(lines, 1 + 32);
    // The trace's dump leaves the character column blank.
    EXPECT_EQ(dump.find('.'), std::string::npos);
}

// Level 1 prints the command under a name chosen by opcode, with a fallback for unknown ones,
// followed by the sense. The sense numbers are hexadecimal without a prefix, so asc=20 is 0x20. At
// level 0 even a failed command prints nothing.
TEST_F(SgIoTest, TraceNamesAndSenseLines) {
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    struct Case {
        std::uint8_t opcode;
        const char* name;
    } cases[] = {{0x9e, "read long(16)"}, {0x85, "SCSI_ATA translation"}, {0xc1, "<unknown opcode>"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Send(kDirNone, 0, 0, 1, c.opcode);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind(std::string(" [") + c.name + ": ", 0), 0u) << out;
        EXPECT_NE(out.find("  status=2: sense_key=5 asc=20 ascq=0\n"), std::string::npos) << out;
    }
    testing::internal::CaptureStdout();
    Send(kDirNone, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SgIoTest, WriteTraceShowsOutgoingDataAtLevelTwo) {
    disk->Script([](const sim::ScsiCommand&) { return true; }, sim::ScsiReply::Good());
    testing::internal::CaptureStdout();
    Send(kDirToDevice, 0, 20, 2, 0x2a);
    std::string out = testing::internal::GetCapturedStdout();
    // The data follows the command line directly, and 20 bytes fall under the limit, so no "only
    // first" note is expected.
    EXPECT_NE(out.find("]\n  Outgoing data, len=20:\n00     a5 a5"), std::string::npos) << out;
}

TEST_F(SgIoTest, BadRouteIsRefused) {
    sg_io_state = 2;
    testing::internal::CaptureStdout();
    // -5 is -EIO. The state is printed as 2, the value it had on entry, and the call itself then
    // moves it to 3.
    EXPECT_EQ(Send(kDirNone, 0, 0), -5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">>>> do_scsi_cmnd_io: bad sg_io_state=2\n");
    EXPECT_EQ(sg_io_state, 3);
    EXPECT_TRUE(disk->log.empty());
}

// Builds the packet without sending it. No fixture is used here, so the test resets the process
// globals before setting host, target and list count, and again at the end to keep them from later
// tests.
TEST(MegaRaidPacket, SasFrameLayout) {
    ResetProcessState();
    RaidHostNo = 2;
    RaidTargetId = 3;
    RaidSgeCount = 1;
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0x80, 0};
    std::uint8_t data[128];
    std::uint8_t sense[32];
    ScsiCmndIo io;
    io.cdb = cdb;
    io.cdbLength = 6;
    io.direction = kDirFromDevice;
    io.data = data;
    io.dataLength = sizeof data;
    io.sense = sense;
    io.senseLength = sizeof sense;
    MegasasPacket p;
    BuildMegasasPacket(io, p);
    EXPECT_EQ(p[0], 2);  // host number
    EXPECT_EQ(p[4], 48);  // scatter-gather list offset
    EXPECT_EQ(p[8], 1);
    // The frame starts at byte 20 of the packet, so offsets on `frame` are 20 lower than those on
    // `p`.
    const std::uint8_t* frame = p.data() + 20;
    EXPECT_EQ(frame[0], 0x04);
    EXPECT_EQ(frame[2], 0xff);
    EXPECT_EQ(frame[4], 3);
    EXPECT_EQ(frame[6], 6);
    EXPECT_EQ(frame[7], 1);
    EXPECT_EQ(frame[16], 0x10);
    EXPECT_EQ(frame[20], 128);
    EXPECT_EQ(std::memcmp(frame + 32, cdb, 6), 0);
    std::uint64_t senseAddress = reinterpret_cast<std::uintptr_t>(sense);
    // Addresses are stored low byte first in two 32-bit halves. The top byte is widened before the
    // shift, as 0x80 or more shifted by 24 would not fit in an int.
    std::uint64_t lo = frame[24] | (frame[25] << 8) | (frame[26] << 16) | (std::uint64_t{frame[27]} << 24);
    std::uint64_t hi = frame[28] | (frame[29] << 8) | (frame[30] << 16) | (std::uint64_t{frame[31]} << 24);
    EXPECT_EQ(lo | (hi << 32), senseAddress);
    std::uint64_t iov = 0;
    // Reads the 64-bit data pointer from its highest byte down. It sits at 148, which is 20 + 128,
    // with the data length right behind it at 156.
    for (int i = 7; i >= 0; --i) iov = (iov << 8) | p[148 + i];
    EXPECT_EQ(iov, reinterpret_cast<std::uintptr_t>(data));
    EXPECT_EQ(p[156], 128);
    ResetProcessState();
}

using MegaRaidLegacyTest = SimTest;

// The descriptor belongs to the controller, and the disk behind it is reached by target number
// alone. Target 7 is refused even before the controller sees a command, and a 16-byte CDB does not
// fit this route.
TEST_F(MegaRaidLegacyTest, RefusesLongCdbAndTarget7) {
    auto controller = std::make_shared<sim::SimMegaRaid>(true);
    auto disk = std::make_shared<sim::SimScsiDisk>();
    controller->targets[4] = disk;
    os->Add("/dev/megadev0", controller);
    int fd = os->Open("/dev/megadev0", 2);
    // Both globals are needed to send the request by way of the older node.
    sg_io_state = 1;
    MegaRaidRoute = 1;
    std::uint8_t cdb[16] = {0x12, 0, 0, 0, 36, 0};
    std::uint8_t data[36] = {};
    std::uint8_t sense[32] = {};
    ScsiCmndIo io;
    io.cdb = cdb;
    io.cdbLength = 6;
    io.direction = kDirFromDevice;
    io.data = data;
    io.dataLength = sizeof data;
    io.sense = sense;
    io.senseLength = sizeof sense;

    RaidTargetId = 7;
    EXPECT_EQ(sg_io_cmnd_io_raid1(fd, &io, 0), 1);
    EXPECT_TRUE(controller->log.empty());

    RaidTargetId = 4;
    EXPECT_EQ(sg_io_cmnd_io_raid1(fd, &io, 0), 0);
    ASSERT_EQ(disk->log.size(), 1u);
    EXPECT_EQ(disk->log[0].route, "MEGADEV");
    // Standard INQUIRY data has the vendor name from byte 8, so this shows that the disk's answer
    // came back through the controller.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 7), "SEAGATE");

    io.cdbLength = 16;
    cdb[0] = 0x9e;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sg_io_cmnd_io_raid1(fd, &io, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("at most a 10-byte CDB"), std::string::npos);
    // Still the one entry from the INQUIRY above, so the long command did not reach the disk.
    EXPECT_EQ(disk->log.size(), 1u);
}

}  // namespace
