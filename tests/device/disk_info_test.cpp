/*
 * Runs the disk identification and open calls on simulated disks and checks the decoded fields
 * together with the commands that reached the device. The fixture registers a device under a path
 * and opens it; the descriptor then goes to calls such as GetDiskBaseInfo, which begins with an
 * INQUIRY and picks the next commands by interface. SAS disks are asked for a serial number page
 * and capacity, SATA disks for IDENTIFY data, and FATA disks for a log page of their bridge.
 * Globals such as g_RaidFlag steer the open, so tests set them first, while IsFataDisk, RaidHostNo
 * and MegaRaidRoute carry results back.
 */
#include "device/disk_info.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "common/globals.h"
#include "device/device_open.h"
#include "tests/sim/fixture.h"

namespace {

// Tests work on the simulated system in `os`. One that needs another device set must replace `os`
// and also install it, as the RAID open test does.
class DiskInfoTest : public simtest::SimTest {
protected:
    // The device is added before the open because the path is looked up in the simulated system.
    // Callers keep their own shared pointer, so they can read the device's log afterwards. The
    // descriptor is returned unchecked.
    int OpenNew(const std::string& path, std::shared_ptr<sim::SimDevice> device) {
        os->Add(path, std::move(device));
        return OpenDevice(path.c_str(), "SCSI");
    }
};

TEST_F(DiskInfoTest, SasDiskFromInquirySerialAndCapacity) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    disk->vendor = "SEAGATE";
    // Blanks on both sides must be stripped from the model but not counted as part of it: the
    // expected text is "ST600MM0006".
    disk->product = " ST600MM0006  ";
    disk->revision = "B001";
    disk->serial = "S0M1ABCD0000B001XYZW1234";  // more than 20 characters
    disk->lastLba = 1172123567;
    disk->blockLength = 512;
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    EXPECT_EQ(info.InterfaceType, kInterfaceSas);
    EXPECT_EQ(info.VendorId, kVendorSeagate);
    EXPECT_EQ(info.DiskCode, 3u);
    EXPECT_STREQ(info.ModelNumber, "ST600MM0006");
    EXPECT_STREQ(info.FirmwareRevision, "B001");
    // The 24-character serial is cut to its first 20, which drops the final "1234".
    EXPECT_STREQ(info.SerialNumber, "S0M1ABCD0000B001XYZW");
    // READ CAPACITY gives the address of the last block, so the count is one higher: 1172123567 +
    // 1.
    EXPECT_EQ(info.BlockCount, 1172123568u);
    EXPECT_EQ(info.BlockSize, 512u);
    EXPECT_EQ(info.CapacityBytes, 1172123568ull * 512);
    // INQUIRY, unit serial number page, READ CAPACITY (10); no READ CAPACITY (16).
    ASSERT_EQ(disk->log.size(), 3u);
    // Byte 1 asks for a vital product data page, 0x80 is the unit serial number page and 100 the
    // allocation length. This command runs with 6 seconds instead of the usual 60.
    EXPECT_EQ(disk->log[1].cdb, (sim::Bytes{0x12, 0x01, 0x80, 0x00, 100, 0x00}));
    EXPECT_EQ(disk->log[1].timeoutMs, 6000u);
    EXPECT_EQ(disk->log[2].cdb[0], 0x25);
}

// READ CAPACITY (10) has 32 bits for the last address and uses all ones to say that the disk needs
// the 16-byte form. The value here is also the true last address, so the count becomes
// 0x100000000, which a 32-bit addition would wrap to 0.
TEST_F(DiskInfoTest, LastLbaAllOnesIsMeasuredWithReadCapacity16) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    disk->lastLba = 0xffffffffull;
    disk->blockLength = 4096;
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    EXPECT_EQ(info.BlockCount, 0x100000000ull);
    EXPECT_EQ(info.BlockSize, 4096u);
    EXPECT_EQ(info.CapacityBytes, 0x100000000ull * 4096);
    ASSERT_EQ(disk->log.size(), 4u);
    // Service action 0x10 selects READ CAPACITY (16) under opcode 0x9e, and byte 13 holds the
    // allocation length of 32.
    EXPECT_EQ(disk->log[3].cdb, (sim::Bytes{0x9e, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));
}

TEST_F(DiskInfoTest, SataDiskFromIdentify) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    disk->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0ABCD", "SN03");
    // More sectors than 32 bits can hold (4294967296), so the count has to come from a wider
    // IDENTIFY field. Unlike a last address, it is used without adding one.
    disk->ata.SetCapacity(7814037168ull);
    int fd = OpenNew("/dev/sdq", disk);
    // Turns on the [Debug] lines, which show which branch was taken; the check for the FATA line
    // makes sure that the SATA path does not run into the other one.
    DetailLevel = 1;
    DiskBaseInfo info;
    testing::internal::CaptureStdout();
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Debug]this is Sata disk\n"), std::string::npos);
    EXPECT_EQ(out.find("[Debug]this is Fata disk\n"), std::string::npos);
    EXPECT_EQ(info.InterfaceType, kInterfaceSata);
    EXPECT_EQ(info.DiskCode, 4u);
    EXPECT_STREQ(info.ModelNumber, "ST4000NM0033-9ZM170");
    EXPECT_STREQ(info.SerialNumber, "Z1Z0ABCD");
    EXPECT_STREQ(info.FirmwareRevision, "SN03");
    EXPECT_EQ(info.BlockCount, 7814037168ull);
    EXPECT_EQ(info.BlockSize, 512u);
    // IDENTIFY DEVICE went out as ATA PASS-THROUGH (16), PIO data-in, one sector.
    ASSERT_EQ(disk->log.size(), 2u);
    // 0x09 is protocol 4 (PIO data-in) shifted left by one, plus the extend bit. 0x0e says that
    // data comes from the device, is counted in blocks, and has its length in the sector count
    // field.
    EXPECT_EQ(disk->log[1].cdb, (sim::Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xec, 0}));
    EXPECT_EQ(disk->log[1].transferLength, 512u);
    EXPECT_EQ(disk->log[1].direction, SG_DXFER_FROM_DEV);
}

TEST_F(DiskInfoTest, SataLogicalSectorSizeFromIdentify) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    // The same size in bytes as the disk in the previous test, with one eighth of the sectors:
    // 976754646 * 8 = 7814037168. Code that assumed 512-byte sectors would report an eighth of the
    // capacity.
    disk->ata.SetCapacity(976754646ull, 4096);
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    EXPECT_EQ(info.BlockCount, 976754646ull);
    EXPECT_EQ(info.BlockSize, 4096u);
}

TEST_F(DiskInfoTest, FataDiskFromBridgeIdentifyPage) {
    auto disk = std::make_shared<sim::SimFataDisk>();
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    EXPECT_EQ(info.InterfaceType, kInterfaceFata);
    // Identification also leaves its finding in this global, not just in the returned structure.
    EXPECT_EQ(IsFataDisk, 1);
    EXPECT_STREQ(info.ModelNumber, "WDC WD1002FBYS-02A6B0");
    EXPECT_STREQ(info.SerialNumber, "WD-WMATV1234567");
    EXPECT_STREQ(info.FirmwareRevision, "03.00C06");
    EXPECT_EQ(info.BlockCount, 1953525168ull);
    // Page 31h: the header first, then the whole page.
    ASSERT_EQ(disk->log.size(), 3u);
    // 0x71 is page 0x31 with page control 01 in the top two bits (0x40 + 0x31). The lengths are
    // 0x0004 for the header and 0x0204 = 516 for the page, which is the 4-byte header plus 512
    // bytes of IDENTIFY data.
    EXPECT_EQ(disk->log[1].cdb, (sim::Bytes{0x4d, 0x00, 0x71, 0, 0, 0, 0, 0x00, 0x04, 0}));
    EXPECT_EQ(disk->log[2].cdb, (sim::Bytes{0x4d, 0x00, 0x71, 0, 0, 0, 0, 0x02, 0x04, 0}));
}

TEST_F(DiskInfoTest, FataIdentifyPageOfLengthZeroFails) {
    auto disk = std::make_shared<sim::SimFataDisk>();
    // The scripted reply is tied to LOG SENSE (0x4d), so the INQUIRY before it still works. Bytes
    // 2 and 3 hold the page length; with zero there is no IDENTIFY data to decode, and the call
    // must return 1.
    disk->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x4d; },
                 sim::ScsiReply::Good({0x31, 0, 0, 0}));
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetDiskBaseInfo(fd, &info), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Get disk base info] Get fata indentify info failed!\n");
}

// Codes come in pairs, odd for SAS and even for SATA, such as 3 and 4 for Seagate. When the
// INQUIRY vendor is "ATA" the maker is found from the model; otherwise the vendor field decides,
// so the "IBM" row stays with the others although its product starts with "ST". Toshiba SATA is
// the row where the two functions differ, 10 against 2.
TEST_F(DiskInfoTest, VendorCodes) {
    struct Case {
        const char* vendor;
        const char* product;
        std::uint32_t vendorId;
        std::uint32_t code;
        std::uint32_t vendorCodeOnly;  // GetDiskVendorCode, which skips Toshiba SATA
    } cases[] = {
        {"ATA", "STEC MACH16", kVendorOther, 2, 2},
        {"ATA", "ST2000NM0033", kVendorSeagate, 4, 4},
        {"ATA", "WDC WD4000F9YZ", kVendorWd, 6, 6},
        {"ATA", "HGST HUS726040", kVendorHitachi, 8, 8},
        {"ATA", "Hitachi HUA7210", kVendorHitachi, 8, 8},
        {"ATA", "TOSHIBA MG04ACA", kVendorToshiba, 10, 2},
        {"ATA", "ZEMO S3500", kVendorOwn, 12, 12},
        {"ATA", "INTEL SSDSC2BB", kVendorOther, 2, 2},
        {"SEAGATE", "ST600MM0006", kVendorSeagate, 3, 3},
        {"WD", "WD4001FYYG", kVendorWd, 5, 5},
        {"HITACHI", "HUS156060VLS600", kVendorHitachi, 7, 7},
        {"HGST", "HUC101860CSS200", kVendorHitachi, 7, 7},
        {"TOSHIBA", "AL13SEB600", kVendorToshiba, 9, 9},
        {"VARNO", "VS1200", kVendorOwn, 11, 11},
        {"TOLVAN", "T9", kVendorOwn, 11, 11},
        {"IBM", "ST9146803SS", kVendorOther, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::shared_ptr<sim::SimScsiDisk> disk;
        // An "ATA" vendor leads to IDENTIFY DEVICE, so these rows need a disk that answers it.
        if (std::strcmp(c.vendor, "ATA") == 0) {
            auto sata = std::make_shared<sim::SimSataDisk>();
            disk = sata;
        } else {
            disk = std::make_shared<sim::SimScsiDisk>();
        }
        disk->vendor = c.vendor;
        disk->product = c.product;
        // A fresh path per row, /dev/sdv0, /dev/sdv1 and so on, keeps a row from opening the
        // device of an earlier one.
        std::string path = "/dev/sdv" + std::to_string(n++);
        int fd = OpenNew(path, disk);
        DiskBaseInfo info;
        ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0) << c.product;
        EXPECT_EQ(info.VendorId, c.vendorId) << c.product;
        EXPECT_EQ(info.DiskCode, c.code) << c.product;
        std::uint32_t code = 0;
        ASSERT_EQ(GetDiskVendorCode(fd, &code), 0);
        EXPECT_EQ(code, c.vendorCodeOnly) << c.product;
        int kind = -1;
        GetDiskInterface(fd, &kind);
        // GetDiskInterface reports 0 for SATA and 1 for the SAS rows.
        EXPECT_EQ(kind, std::strcmp(c.vendor, "ATA") == 0 ? 0 : 1) << c.product;
        os->Close(fd);
    }
}

TEST_F(DiskInfoTest, UnprintableInquiryBytesBecomeBlanks) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    // The literal is split because a hex escape takes in all hex digits that follow, and "CD"
    // would become part of it. The bad byte turns into one blank, so the characters after it keep
    // their places.
    disk->product = std::string("AB\x01" "CD", 5);
    int fd = OpenNew("/dev/sdq", disk);
    DiskBaseInfo info;
    ASSERT_EQ(GetDiskBaseInfo(fd, &info), 0);
    EXPECT_STREQ(info.ModelNumber, "AB CD");
}

TEST_F(DiskInfoTest, FataDetectionByBridgeSignature) {
    int fata = OpenNew("/dev/sdq", std::make_shared<sim::SimFataDisk>());
    int sas = OpenNew("/dev/sdr", std::make_shared<sim::SimScsiDisk>());
    // Starts at a value that is neither answer, so a call that leaves it unwritten is noticed.
    int is = -1;
    ASSERT_EQ(DetectFataDisk(fata, &is), 0);
    EXPECT_EQ(is, 1);
    ASSERT_EQ(DetectFataDisk(sas, &is), 0);
    EXPECT_EQ(is, 0);
    auto refusing = std::make_shared<sim::SimScsiDisk>();
    // A hardware error on INQUIRY leaves the question open: the call has to return 1 instead of
    // reporting "not FATA".
    refusing->ScriptOpcode(0x12, sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    int bad = OpenNew("/dev/sds", refusing);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DetectFataDisk(bad, &is), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(DiskInfoTest, OpenFallsBackToReadOnlyOnlyForReadOnlyFileSystem) {
    auto ro = std::make_shared<sim::SimScsiDisk>();
    ro->readOnly = true;
    os->Add("/dev/sdq", ro);
    EXPECT_GE(OpenDevice("/dev/sdq", "SCSI"), 0);
    EXPECT_EQ(ro->opens, 1);
    auto denied = std::make_shared<sim::SimScsiDisk>();
    denied->openErrno = EACCES;
    os->Add("/dev/sdr", denied);
    EXPECT_LT(OpenDevice("/dev/sdr", "SCSI"), 0);
    // A permission error is final: one entry in the open log means that no second, read-only
    // attempt followed.
    EXPECT_EQ(std::count(os->openLog.begin(), os->openLog.end(), "/dev/sdr"), 1);
    EXPECT_LT(OpenDevice("/dev/sdq", "NVME"), 0);
    EXPECT_GE(OpenDevice("/dev/sdq", "ATA"), 0);
}

TEST_F(DiskInfoTest, DiskTypeFromPathWhenTheArrayDriverIsMissing) {
    os->Add("/dev/sdq", std::make_shared<sim::SimScsiDisk>());
    os->Add("/dev/nvme0n1", std::make_shared<sim::SimNvmeDisk>());
    // 5 is neither of the two types, so the 0 expected below must have been written by the call.
    int type = 5;
    int fd = OpenDevice("/dev/sdq", "SCSI");
    ASSERT_EQ(GetDiskType(fd, "/dev/sdq", &type), 0);
    EXPECT_EQ(type, 0);
    fd = OpenDevice("/dev/nvme0n1", "SCSI");
    ASSERT_EQ(GetDiskType(fd, "/dev/nvme0n1", &type), 0);
    EXPECT_EQ(type, 1);
    std::string log = OperationLog();
    EXPECT_NE(log.find("[ERR]"), std::string::npos);
    EXPECT_NE(log.find("[GetDiskType:"), std::string::npos);
    // Errno 25 is ENOTTY: the device does not know the private ioctl. The failure is logged, and
    // the path then decides, 0 for /dev/sdq and 1 for the NVMe node.
    EXPECT_NE(log.find("IoctlGetDiskType: Call function ioctl failed, errno = 25 ["), std::string::npos);
    EXPECT_NE(log.find("Status = -1, DevFD = "), std::string::npos);

    auto arrayDisk = std::make_shared<sim::SimScsiDisk>();
    arrayDisk->answersPrivateDiskType = true;
    // The driver says 1, unlike the 0 that /dev/sdq got from its path, so the result shows that
    // the driver's answer is used.
    arrayDisk->privateDiskType = 1;
    os->Add("/dev/sd-5a", arrayDisk);
    fd = OpenDevice("/dev/sd-5a", "SCSI");
    ASSERT_EQ(GetDiskType(fd, "/dev/sd-5a", &type), 0);
    EXPECT_EQ(type, 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(GetDiskType(fd, "/dev/xyz", &type), 0);  // the driver answers first
    os->Add("/dev/xyz", std::make_shared<sim::SimScsiDisk>());
    int plain = OpenDevice("/dev/xyz", "SCSI");
    // No driver answer and no known path pattern: both the return value and the type become -1.
    // The capture spans the earlier successful call too, so the message must appear just once.
    EXPECT_EQ(GetDiskType(plain, "/dev/xyz", &type), -1);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Get disk type failed!\n");
}

TEST_F(DiskInfoTest, RaidOpenCreatesTheManagementNodeFromProcDevices) {
    os = sim::BuildSet("demo");
    // Assigning `os` does not redirect the code under test; OpenDevice works on the installed
    // system.
    InstallOs(os.get());
    g_RaidFlag = 1;
    int fd = OpenDevice("/dev/sdd", "SCSI");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(RaidHostNo, 2u);
    // Route 0 goes with the megaraid_sas node created here, route 1 with /dev/megadev0 as in the
    // next test.
    EXPECT_EQ(MegaRaidRoute, 0);
    ASSERT_EQ(os->mknods.size(), 1u);
    EXPECT_EQ(os->mknods[0].first, "/dev/megaraid_sas_ioctl_node");
    EXPECT_EQ(major(os->mknods[0].second), 249u);
    EXPECT_EQ(minor(os->mknods[0].second), 0u);
    // The disk node was opened only to learn its host number, and closed again.
    EXPECT_EQ(os->Find("/dev/sdd")->closes, 1);
}

TEST_F(DiskInfoTest, RaidOpenWithoutControllerFailsUnlessANodeExists) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    os->Add("/dev/sdq", disk);
    g_RaidFlag = 1;
    testing::internal::CaptureStdout();
    EXPECT_LT(OpenDevice("/dev/sdq", "SCSI"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot open /dev/megaraid_sas_ioctl_node or /dev/megadev0\n");
    // Flag and disk stay as they were; adding the older controller node alone turns the failure
    // into a successful open.
    os->Add("/dev/megadev0", std::make_shared<sim::SimMegaRaid>(true));
    EXPECT_GE(OpenDevice("/dev/sdq", "SCSI"), 0);
    EXPECT_EQ(MegaRaidRoute, 1);
}

TEST_F(DiskInfoTest, ProcDevicesNameMustMatchExactly) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    os->Add("/dev/sdq", disk);
    os->procDevicesExtra = "250 megaraid_sas_ioctlx\n 12 megaraid_sas_ioctl\n";
    g_RaidFlag = 1;
    testing::internal::CaptureStdout();
    OpenDevice("/dev/sdq", "SCSI");
    testing::internal::GetCapturedStdout();
    // "megaraid_sas_ioctlx" with a 3-digit major has the matched length too; a 2-digit major does not.
    ASSERT_EQ(os->mknods.size(), 1u);
    EXPECT_EQ(major(os->mknods[0].second), 250u);
}

}  // namespace
