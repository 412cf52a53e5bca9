// The small SCSI operations as command lines: what they print, what they send, what they
// refuse.
#include "scsi/core_ops.h"

#include <gtest/gtest.h>

#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;
using sim::ScsiReply;
using scsitest::Hex;

// A test usually puts one or more simulated disks under device paths, runs a command line or calls
// the function itself, then compares the printed text, the state of the disk and its command log.
// AddDisk and Open without a path mean /dev/sdq, which is why the runs below name that path.
class CoreOpsTest : public scsitest::ScsiTest {
protected:
    // The opcodes are MODE SENSE(6) and (10) and MODE SELECT(6) and (10). The search starts at log
    // index 0, so a false result covers the whole life of the disk, not just the last run.
    static bool AnyModeCommand(const sim::SimScsiDisk& disk) { return SentSince(disk, 0, {0x1a, 0x5a, 0x15, 0x55}); }
};

TEST_F(CoreOpsTest, BlockSize) {
    auto disk = AddDisk();
    disk->blockLength = 4096;
    Outcome r = Run({"-f", "C", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Get the block size,  success. Size=4096. \n");
    // A block length of 0 counts as a failed query although the command itself succeeds, so the
    // output never reads Size=0 here.
    disk->blockLength = 0;
    EXPECT_EQ(Run({"-f", "C", "/dev/sdq"}).out, "Get the block size, failure. \n");
    disk->blockLength = 512;
    // Opcode 0x25 is READ CAPACITY(10), the source of the block size. The text is searched instead
    // of compared whole, which leaves room for other lines printed around the failure.
    disk->ScriptOpcode(0x25, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    r = Run({"-f", "C", "/dev/sdq"});
    EXPECT_NE(r.out.find("Get the block size, failure. \n"), std::string::npos) << r.out;
}

TEST_F(CoreOpsTest, StopAndStartTheSpindle) {
    auto disk = AddDisk();
    EXPECT_EQ(Run({"-f", "S", "/dev/sdq"}).out, "Stop Unit Successfully! \n");
    EXPECT_FALSE(disk->spinning);
    EXPECT_EQ(Run({"-f", "R", "/dev/sdq"}).out, "Start Unit Successfully! \n");
    EXPECT_TRUE(disk->spinning);
    // Last picks the most recent START STOP UNIT, here the one from the start run. Bit 0 of byte 4
    // is START; byte 1 stays 0, so the immediate bit is clear and the disk answers when the
    // spindle change is done.
    EXPECT_EQ(Hex(Last(*disk, 0x1b)->cdb), Hex({0x1b, 0, 0, 0, 1, 0}));
    // This one scripted answer serves both runs below, so stop and start each show the sense line
    // first and their own failure text after it.
    disk->ScriptOpcode(0x1b, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    EXPECT_EQ(Run({"-f", "S", "/dev/sdq"}).out,
              "SENSE = 0x04,ASC = 0x44,ASCQ = 0x00,FRU = 0x00\nFailed to Stop Unit! \n");
    EXPECT_EQ(Run({"-f", "R", "/dev/sdq"}).out,
              "SENSE = 0x04,ASC = 0x44,ASCQ = 0x00,FRU = 0x00\nFailed to Start Unit! \n");
}

// The switch is byte 5 of mode page 0x1c, subpage 0x01, where bit 0 enables the pre-scan. The test
// covers a willing disk, one without the 6-byte mode commands, one with the byte fixed and one
// without the page.
TEST_F(CoreOpsTest, PreScanOnAndOffOnItsOwnDescriptor) {
    auto disk = AddDisk();
    Outcome r = Run({"-S", "E", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\tEnabling /dev/sdq Pre-scan function is OK!\n");
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 1);
    // One command line opens the path twice: the run has its descriptor and the operation opens
    // another from the path name. Equal numbers of opens and closes show that neither descriptor
    // is left open.
    EXPECT_EQ(disk->opens, 2);
    EXPECT_EQ(disk->closes, 2);
    EXPECT_EQ(Run({"-S", "D", "/dev/sdq"}).out, "\tDisabling /dev/sdq Pre-scan function is OK!!\n");
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0);

    auto refusing = AddDisk("/dev/sdr");
    // With the 6-byte mode commands refused the byte must still end up as 1, so the operation has
    // to reach the page another way. The refused attempt may print text of its own, hence the
    // search.
    refusing->refuseMode6 = true;
    r = Run({"-S", "E", "/dev/sdr"});
    EXPECT_NE(r.out.find("\tEnabling /dev/sdr Pre-scan function is OK!\n"), std::string::npos) << r.out;
    EXPECT_EQ(refusing->ModeByte(0x1c, 0x01, 5), 1);

    auto fixed = AddDisk("/dev/sds");
    // A changeable mask of 0 means the disk accepts no new value for this byte. Enabling then
    // fails, while disabling still reports OK because the byte already has the wanted value.
    fixed->ModePage(0x1c, 0x01).changeable[5] = 0;
    EXPECT_EQ(Run({"-S", "E", "/dev/sds"}).out, "\tEnabling /dev/sds Pre-scan function is failed!\n");
    EXPECT_EQ(Run({"-S", "D", "/dev/sds"}).out, "\tDisabling /dev/sds Pre-scan function is OK!!\n");
    auto noPage = AddDisk("/dev/sdt");
    // Without the page there is no current value to compare with, so even disabling is reported as
    // failed.
    noPage->modePages.erase({0x1c, 0x01});
    EXPECT_NE(Run({"-S", "D", "/dev/sdt"}).out.find("\tDisabling /dev/sdt Pre-scan function is failed!!\n"),
              std::string::npos);
}

// The function is called directly because these paths concern its own argument checks. Result 1
// means the path was turned down before use; an accepted path gives 0 even when the disk cannot be
// reached, and the failure is then told by the printed text.
TEST_F(CoreOpsTest, PreScanPathChecks) {
    std::string out = Printed([&] { EXPECT_EQ(scsiSwitchPreScan("", 1), 1); });
    EXPECT_EQ(out, "Block name is not exist!\n");
    // "/dev/" has 5 characters, so 45 more make a path of 50, which is already too long. This
    // refusal prints nothing and is noted in the operation log alone.
    std::string longPath = "/dev/" + std::string(45, 'a');
    out = Printed([&] { EXPECT_EQ(scsiSwitchPreScan(longPath.c_str(), 1), 1); });
    EXPECT_EQ(out, "");
    EXPECT_NE(OperationLog().find("error!!Content is too long\n"), std::string::npos);
    // The open log is still empty after both refused paths, so the checks come before any open.
    // This has to be asserted before the next call, which does try to open a device.
    EXPECT_TRUE(os->openLog.empty());
    out = Printed([&] { EXPECT_EQ(scsiSwitchPreScan("/dev/sdz", 1), 0); });
    EXPECT_EQ(out, "\tEnabling /dev/sdz Pre-scan function is failed!\n");
}

// The READY LED meaning bit is bit 4 (0x10) of byte 2 in mode page 0x19. Letter c sets it and
// letter l clears it, and both are silent on success, so the mode byte is the evidence.
TEST_F(CoreOpsTest, ReadyLed) {
    auto disk = AddDisk();
    EXPECT_EQ(Run({"-f", "c", "/dev/sdq"}).out, "");
    EXPECT_EQ(disk->ModeByte(0x19, 0, 2) & 0x10, 0x10);
    EXPECT_EQ(Run({"-f", "l", "/dev/sdq"}).out, "");
    EXPECT_EQ(disk->ModeByte(0x19, 0, 2) & 0x10, 0);
    disk->modePages.erase({0x19, 0});
    EXPECT_NE(Run({"-f", "l", "/dev/sdq"}).out.find("Can not open Ready Led !\n"), std::string::npos);
    EXPECT_NE(Run({"-f", "c", "/dev/sdq"}).out.find("Can not close Ready Led  !\n"), std::string::npos);
}

// MRIE is the low four bits of byte 3 in mode page 0x1c, subpage 0. The mask 0x0f keeps the
// neighbouring bits out of the comparison.
TEST_F(CoreOpsTest, Mrie) {
    auto disk = AddDisk();
    EXPECT_EQ(Run({"-A", "G", "/dev/sdq"}).out, "get MRIE success, value=4.\n");
    EXPECT_EQ(Run({"-A", "S", "-V", "6", "/dev/sdq"}).out, " set MRIE success, value=6.\n");
    EXPECT_EQ(disk->ModeByte(0x1c, 0, 3) & 0x0f, 6);
    EXPECT_EQ(Run({"-A", "S", "-V", "0", "/dev/sdq"}).out, " set MRIE success, value=0.\n");
    // The log already holds the mode commands of the earlier runs. Remembering its size limits the
    // search to what the refused value 7 causes, which must include no MODE SENSE(10) or MODE
    // SELECT(10).
    std::size_t before = disk->log.size();
    EXPECT_EQ(Run({"-A", "S", "-V", "7", "/dev/sdq"}).out, "parameter(7) is out of range(0-6).\n");
    EXPECT_FALSE(SentSince(*disk, before, {0x5a, 0x55}));
    disk->modePages.erase({0x1c, 0});
    // Sense 05/24/00 is illegal request, invalid field in CDB, the simulated disk's answer to a
    // request for a page it does not have. Get and set both read the page first, so they share the
    // second line and differ in the last.
    const std::string refused = "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\n";
    EXPECT_EQ(Run({"-A", "G", "/dev/sdq"}).out, refused + "scsi get the length of IE Log failed.\nget MRIE failed.\n");
    EXPECT_EQ(Run({"-A", "S", "-V", "3", "/dev/sdq"}).out,
              refused + "scsi get the length of IE Log failed.\nset MRIE failed, value=3.\n");

    // A SATA disk is turned away by its kind, and the check after the two runs shows that no mode
    // command was sent for get or for set.
    auto sata = AddDisk<sim::SimSataDisk>("/dev/sdr");
    EXPECT_EQ(Run({"-A", "G", "/dev/sdr"}).out, "fail: This is SATA HDD.\n");
    EXPECT_EQ(Run({"-A", "S", "-V", "2", "/dev/sdr"}).out, "fail: This is SATA HDD.\n");
    EXPECT_FALSE(AnyModeCommand(*sata));

    auto refusing = AddDisk("/dev/sds");
    refusing->ScriptOpcode(0x12, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    // The call below bypasses the command line, so the global IsFataDisk is put into a known state
    // by hand. Opcode 0x12, scripted above, is INQUIRY.
    IsFataDisk = 0;
    std::string out = Printed([&] { scsiShowMRIE(Open("/dev/sds")); });
    EXPECT_NE(out.find("inquiry command failed.\n"), std::string::npos);
}

// The cases run in order on one disk and build on each other: getERC reads the 0 left by the
// setERC before it, and the byte checked after the loop is the sum of the PER, AWRE and ARRE
// cases. Reordering them changes the expected values.
TEST_F(CoreOpsTest, ErrorRecoverySettings) {
    auto disk = AddDisk();
    // Byte 2 of mode page 0x01 holds AWRE (0x80), ARRE (0x40) and PER (0x04). Opening the whole
    // byte for change lets the set cases take effect.
    disk->ModePage(0x01).changeable[2] = 0xff;
    // The field sends tells whether the run must issue a MODE SENSE(10) or MODE SELECT(10). It is
    // independent of status: a PER value of 2 sends nothing and still exits with 0.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
        bool sends;
    } cases[] = {
        {{"-A", "M", "-z", "setERC", "-V", "65535"}, "Set ERC register value = 65535 successfully!\n", 0, true},
        {{"-A", "M", "-z", "setERC", "-V", "0"}, "Set ERC register value = 0 successfully!\n", 0, true},
        // The option itself refuses a value of 65536 or more.
        {{"-A", "M", "-z", "setERC", "-V", "65536"}, "Wrong value!Only 0 < value < 65536\n", 1, false},
        {{"-A", "M", "-z", "setERC"}, "please input the value of ERC.\n", 1, false},
        {{"-A", "M", "-z", "getERC"}, "Get the ERC register successfully, value = 0\n", 0, true},
        {{"-A", "M", "-z", "setPER", "-V", "1"}, "Set PER value = 1 successfully!\n", 0, true},
        {{"-A", "M", "-z", "setPER", "-V", "2"}, "Wrong value!The value must be 0 or 1\n", 0, false},
        {{"-A", "M", "-z", "setAWRE", "-V", "0"}, "Set AWRE value = 0 successfully!\n", 0, true},
        {{"-A", "M", "-z", "setARRE", "-V", "0"}, "Set ARRE value = 0 successfully!\n", 0, true},
        {{"-A", "M", "-z", "setAWRE"}, "please input the value of AWRE.\n", 1, false},
        {{"-A", "M", "-z", "setARRE"}, "please input the value of ARRE.\n", 1, false},
        {{"-A", "M", "-z", "setPER"}, "please input the value of PER.\n", 1, false},
        {{"-A", "M", "-z", "setXYZ"}, "parameter is error, please check it.\n", 0, false},
        {{"-A", "M"}, "please input the parameter(z).\n", 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("/dev/sdq");
        std::size_t before = disk->log.size();
        Outcome r = Run(args);
        // Index 3 is the name after -z, which identifies the case in a failure message. The last
        // case has just three arguments with the path, so index 0 is used to stay inside the
        // vector.
        std::string shown = args[3 < args.size() ? 3 : 0];
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(SentSince(*disk, before, {0x5a, 0x55}), c.sends) << shown;
    }
    // The mask 0xc4 is 0x80 + 0x40 + 0x04. The loop left AWRE 0, ARRE 0 and PER 1, which gives
    // 0x04.
    EXPECT_EQ(disk->ModeByte(0x01, 0, 2) & 0xc4, 0x04);
    EXPECT_EQ(Run({"-A", "M", "-z", "getERC", "/dev/sdq"}).out, "Get the ERC register successfully, value = 0\n");
    // The value option also takes hexadecimal: 0x1f4 is 500, and getERC prints it back in decimal.
    Run({"-A", "M", "-z", "setERC", "-V", "0x1f4", "/dev/sdq"});
    EXPECT_EQ(Run({"-A", "M", "-z", "getERC", "/dev/sdq"}).out, "Get the ERC register successfully, value = 500\n");

    // The row's own limit, for a record that holds a larger value.
    CmdLineOptions large;
    large.subCommand = "setERC";
    // 65536 is one more than 16 bits can hold. The command line would stop it earlier with a
    // different message, so the options are filled in by hand to reach the check inside the
    // function.
    large.value = 65536;
    // The value has to be marked as given; the cases above show that setERC without one is
    // answered by a request for it.
    large.given.value = 1;
    int fd = Open();
    std::size_t before = disk->log.size();
    std::string out = Printed([&] { EXPECT_EQ(scsiErrorRecoverySettings(fd, &large), 1); });
    EXPECT_EQ(out, "Wrong timer value!Only 0 < value < 65536\n");
    EXPECT_FALSE(SentSince(*disk, before, {0x5a, 0x55}));

    auto sata = AddDisk<sim::SimSataDisk>("/dev/sdr");
    EXPECT_EQ(Run({"-A", "M", "-z", "setERC", "-V", "5", "/dev/sdr"}).out, "Error, this is ATA disk!\n");
    EXPECT_FALSE(AnyModeCommand(*sata));
}

TEST_F(CoreOpsTest, BasicInformationOfSasAndSataDisks) {
    auto disk = AddDisk();
    disk->product = "ST600MM0006";
    disk->revision = "B001";
    disk->serial = "S0M1ABCD";
    // The disk reports its last block, so the count is one more: 1172123567 + 1 = 0x45dd2fb0
    // sectors, and times 512 that is 600127266816 bytes.
    disk->lastLba = 1172123567;
    Outcome r = Run({"-f", "i", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Device Model:     ST600MM0006\n"
              "Serial Number:    S0M1ABCD\n"
              "Firmware Version: B001\n"
              "User Capacity:    600127266816 bytes / 0x45dd2fb0 sectors\n");
    auto sata = AddDisk<sim::SimSataDisk>("/dev/sdr");
    sata->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0ABCD", "SN03");
    r = Run({"-f", "i", "/dev/sdr"});
    EXPECT_EQ(r.out,
              "Device Model:     ST4000NM0033-9ZM170\n"
              "Serial Number:    Z1Z0ABCD\n"
              "Firmware Version: SN03\n"
              "User Capacity:    4000787030016 bytes / 0x1d1c0beb0 sectors\n");
    auto refusing = AddDisk("/dev/sds");
    // A failed capacity query makes the whole operation fail with status 1.
    refusing->ScriptOpcode(0x25, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    r = Run({"-f", "i", "/dev/sds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[Get disk base info] GetCapacity10 failed!\n"), std::string::npos);

    // An answer without its block length gives no capacity of 0 bytes.
    auto cut10 = AddDisk("/dev/sdt");
    // READ CAPACITY(10) answers with 8 bytes, the last block in bytes 0 to 3 and the block length
    // in 4 to 7. With 6 bytes the length is incomplete although the command reports success.
    cut10->ScriptOpcode(0x25, ScsiReply::Good({0x45, 0xdd, 0x2f, 0xaf, 0, 0}));
    r = Run({"-f", "i", "/dev/sdt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[Get disk base info] GetCapacity10 failed!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("User Capacity:"), std::string::npos) << r.out;
    auto cut16 = AddDisk("/dev/sdu");
    // This last block needs 33 bits, more than READ CAPACITY(10) can report, so the operation has
    // to go on to opcode 0x9e, READ CAPACITY(16).
    cut16->lastLba = 0x1d1c0beafull;
    // These 8 bytes are just the last block address; the block length would follow in bytes 8 to
    // 11.
    cut16->ScriptOpcode(0x9e, ScsiReply::Good({0, 0, 0, 1, 0xd1, 0xc0, 0xbe, 0xaf}));
    r = Run({"-f", "i", "/dev/sdu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[Get disk base info] scsiStdGetCapacity16 failed!\n"), std::string::npos) << r.out;
}

TEST_F(CoreOpsTest, IdentityBlockShowsTheBlockCountInSixteenBitGroups) {
    auto disk = AddDisk();
    // The blanks on both sides must be gone from the printed model.
    disk->product = "  HUC101860CSS2 ";
    disk->revision = "A3B0";
    disk->serial = "0BGXRAID";
    disk->lastLba = 1172123567;
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiPrintIdentityBlock(fd), 0); });
    EXPECT_EQ(out,
              "Device Model:     HUC101860CSS2\n"
              "Serial Number:    0BGXRAID\n"
              "Firmware Version: A3B0\n"
              "User Capacity:    600127266816 bytes / 0x45dd2fb0 sectors\n");
    auto large = AddDisk("/dev/sdr");
    // The count is 0x1d1c0beb0, printed as the groups 0001, d1c0 and beb0, so leading zeros
    // appear. The smaller disk above needs two groups, 45dd and 2fb0.
    large->lastLba = 0x1d1c0beafull;
    large->blockLength = 512;
    fd = Open("/dev/sdr");
    out = Printed([&] { EXPECT_EQ(scsiPrintIdentityBlock(fd), 0); });
    EXPECT_NE(out.find("User Capacity:    4000787030016 bytes / 0x0001d1c0beb0 sectors\n"), std::string::npos)
        << out;
    EXPECT_EQ(Count(*large, 0x9e), 1);

    // A serial number page announcing more than was read yields what was read.
    auto liar = AddDisk("/dev/sds");
    // The page announces 0xff = 255 bytes, but 100 arrive and 4 of them are the header, so 96
    // characters are left. The script matches the opcode alone and so answers the standard INQUIRY
    // too, which is why just the serial number line is checked.
    liar->ScriptOpcode(0x12, ScsiReply::Good([] {
                           Bytes b(100, 'S');
                           b[0] = 0;
                           b[1] = 0x80;
                           b[2] = 0;
                           b[3] = 0xff;
                           return b;
                       }()),
                       -1);
    fd = Open("/dev/sds");
    out = Printed([&] { scsiPrintIdentityBlock(fd); });
    EXPECT_NE(out.find("Serial Number:    " + std::string(96, 'S') + "\n"), std::string::npos) << out;

    auto noSerial = AddDisk("/dev/sdt");
    // Bit 0 of byte 1 marks an INQUIRY for a vital product data page. Matching it lets the
    // standard INQUIRY pass, so the failure comes from the serial number page.
    noSerial->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12 && (c.cdb[1] & 1) != 0; },
                     ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    fd = Open("/dev/sdt");
    out = Printed([&] { EXPECT_EQ(scsiPrintIdentityBlock(fd), 1); });
    EXPECT_NE(out.find("scsiInquiryVpd failed!\n"), std::string::npos) << out;

    // Capacity answers that stop before the block length show no capacity.
    auto cut10 = AddDisk("/dev/sdu");
    cut10->ScriptOpcode(0x25, ScsiReply::Good({0x45, 0xdd, 0x2f, 0xaf, 0, 0}));
    fd = Open("/dev/sdu");
    out = Printed([&] { EXPECT_EQ(scsiPrintIdentityBlock(fd), 1); });
    EXPECT_NE(out.find("scsiStdGetCapacity10 failed!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("User Capacity:"), std::string::npos) << out;
    auto cut16 = AddDisk("/dev/sdv");
    cut16->lastLba = 0x1d1c0beafull;
    cut16->ScriptOpcode(0x9e, ScsiReply::Good({0, 0, 0, 1, 0xd1, 0xc0, 0xbe, 0xaf}));
    fd = Open("/dev/sdv");
    out = Printed([&] { EXPECT_EQ(scsiPrintIdentityBlock(fd), 1); });
    EXPECT_NE(out.find("scsiStdGetCapacity16 failed!\n"), std::string::npos) << out;
}

TEST_F(CoreOpsTest, WriteCacheOfSasDisks) {
    auto disk = AddDisk();
    EXPECT_EQ(Run({"-f", "o", "/dev/sdq"}).out, "Write Cache enable!\n");
    EXPECT_EQ(Run({"-f", "d", "/dev/sdq"}).out, "SCSI disable write cache successfully!\n");
    // The write cache bit is 0x04 in byte 2 of mode page 0x08. Looking at the saved copy shows
    // that the change is meant to outlast a power cycle, not just to alter the current value.
    EXPECT_EQ(disk->ModePage(0x08).saved[2] & 0x04, 0);
    EXPECT_EQ(Run({"-f", "o", "/dev/sdq"}).out, "Write Cache disable!\n");
    EXPECT_EQ(Run({"-f", "e", "/dev/sdq"}).out, "SCSI enable write cache successfully!\n");
    EXPECT_EQ(disk->ModeByte(0x08, 0, 2) & 0x04, 0x04);
    // With the bit fixed, reading works and MODE SELECT is refused with 05/26/00, invalid field in
    // parameter list. The missing page further down fails earlier, at the read, with 05/24/00.
    disk->ModePage(0x08).changeable[2] = 0;
    const std::string refused = "SENSE = 0x05,ASC = 0x26,ASCQ = 0x00,FRU = 0x00\n";
    EXPECT_EQ(Run({"-f", "d", "/dev/sdq"}).out, refused + "scsi set caching mode Log failed\nDisable write cache failed!\n");
    disk->modePages.erase({0x08, 0});
    const std::string noPage = "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\n";
    EXPECT_EQ(Run({"-f", "o", "/dev/sdq"}).out, noPage + "scsi get caching mode log failed\nGet write cache failed!\n");
    EXPECT_EQ(Run({"-f", "e", "/dev/sdq"}).out,
              noPage + "scsi get caching mode log header failed\nEnable write cache failed!\n");
    // The identifying INQUIRY of the run passes; the operation's own does not.
    for (const char* letter : {"o", "e"}) {
        auto refusing = AddDisk("/dev/sdr");
        // The lambda counts INQUIRY commands: the first passes and later ones are refused. The
        // counter sits behind a shared pointer so that copies of the lambda keep one count.
        refusing->Script([n = std::make_shared<int>(0)](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12 && ++*n > 1; },
                         ScsiReply::CheckFixed(0x04, 0x44, 0x00));
        std::string want = letter[0] == 'o' ? "Get write cache, INQUIRY failed!\n" : "Inquriy disk information failed!\n";
        Outcome r = Run({"-f", letter, "/dev/sdr"});
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
        EXPECT_FALSE(SentSince(*refusing, 0, {0x5a, 0x55})) << letter;
    }
}

TEST_F(CoreOpsTest, WriteCacheOfSataDisksGoesThroughSetFeatures) {
    auto sata = AddDisk<sim::SimSataDisk>();
    // Identify word 82 bit 5 says the disk has a write cache and word 85 bit 5 says it is on. Both
    // are set here so that the first query reports it as enabled.
    sata->ata.SetWord(82, static_cast<std::uint16_t>(sata->ata.Word(82) | (1u << 5)));
    sata->ata.SetWord(85, static_cast<std::uint16_t>(sata->ata.Word(85) | (1u << 5)));
    EXPECT_EQ(Run({"-f", "o", "/dev/sdq"}).out, "Write Cache enable!\n");
    EXPECT_EQ(Run({"-f", "d", "/dev/sdq"}).out, "ATA disable write cache successfully!\n");
    EXPECT_EQ(sata->ata.Word(85) & (1u << 5), 0u);
    EXPECT_EQ(Run({"-f", "o", "/dev/sdq"}).out, "Write Cache disable!\n");
    EXPECT_EQ(Run({"-f", "e", "/dev/sdq"}).out, "ATA enable write cache successfully!\n");
    EXPECT_NE(sata->ata.Word(85) & (1u << 5), 0u);
    // Opcodes 0x15 and 0x55 are the two MODE SELECT commands; neither may appear for a SATA disk.
    EXPECT_FALSE(SentSince(*sata, 0, {0x15, 0x55}));

    // A disk without a write cache to switch refuses SET FEATURES.
    sata->ata.SetWord(82, static_cast<std::uint16_t>(sata->ata.Word(82) & ~(1u << 5)));
    Outcome r = Run({"-f", "d", "/dev/sdq"});
    EXPECT_NE(r.out.find("Disable write cache failed!\n"), std::string::npos) << r.out;

    // Without identify data the translator's caching page is shown, and the failure after it.
    auto blind = AddDisk<sim::SimSataDisk>("/dev/sdr");
    // Opcode 0x85 is ATA PASS-THROUGH(16), and sense 05/20/00 says the command is not known.
    blind->ScriptOpcode(0x85, ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    r = Run({"-f", "o", "/dev/sdr"});
    EXPECT_NE(r.out.find("Write Cache enable!\nGet write cache failed!\n"), std::string::npos) << r.out;
}

TEST_F(CoreOpsTest, WriteCacheOfFataDisksGoesThroughModeSelect) {
    auto fata = AddDisk<sim::SimFataDisk>();
    // Option -d 1 adds the line naming the disk kind; the later run without it must not show that
    // line.
    Outcome r = Run({"-f", "d", "-d", "1", "/dev/sdq"});
    EXPECT_NE(r.out.find("This is FATA disk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SCSI disable FATA write cache successfully!\n"), std::string::npos) << r.out;
    EXPECT_EQ(fata->ModeByte(0x08, 0, 2) & 0x04, 0);
    fata->modePages.erase({0x08, 0});
    r = Run({"-f", "e", "/dev/sdq"});
    EXPECT_NE(r.out.find("SCSI enable FATA write cache failed!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("This is FATA disk\n"), std::string::npos) << r.out;
}

TEST_F(CoreOpsTest, WriteSameSupportByDiskKind) {
    auto sas = AddDisk();
    sas->product = "ST600MM0006";
    sas->serial = "S0M1ABCD";
    sas->revision = "B001";
    EXPECT_EQ(Run({"-f", "b", "/dev/sdq"}).out,
              "Device Model:     ST600MM0006\n"
              "Serial Number:    S0M1ABCD\n"
              "Firmware Version: B001\n"
              "User Capacity:    600127266816 bytes / 0x45dd2fb0 sectors\n"
              "Disktype:SAS/FC/FATA,Support\n");
    // Once the capacity cannot be read the disk kind is reported as Unknown, with no word on
    // support.
    sas->ScriptOpcode(0x25, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    Outcome r = Run({"-f", "b", "/dev/sdq"});
    EXPECT_NE(r.out.find("Disktype:Unknown\n"), std::string::npos) << r.out;

    auto sata = AddDisk<sim::SimSataDisk>("/dev/sdr");
    // Bit 2 of identify word 206 announces SCT Write Same, which decides the answer for SATA.
    sata->ata.SetWord(206, 1u << 2);
    r = Run({"-f", "b", "/dev/sdr"});
    EXPECT_NE(r.out.find("Disktype:SATA,Support\n"), std::string::npos) << r.out;
    sata->ScriptOpcode(0x85, ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    r = Run({"-f", "b", "/dev/sdr"});
    EXPECT_NE(r.out.find("Identify the ATA disk info failed.\n"), std::string::npos) << r.out;

    auto fata = AddDisk<sim::SimFataDisk>("/dev/sds");
    // The exact comparison also shows that a FATA disk gets no identity block before its type
    // line.
    r = Run({"-f", "b", "/dev/sds"});
    EXPECT_EQ(r.out, "Disktype:SAS/FC/FATA,Support\n");
    // Opcode 0x4d is LOG SENSE. With it refused this disk is no longer recognised, and the type
    // falls back to Unknown.
    fata->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x4d; }, ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    r = Run({"-f", "b", "/dev/sds"});
    EXPECT_NE(r.out.find("Disktype:Unknown\n"), std::string::npos) << r.out;
}

}  // namespace
