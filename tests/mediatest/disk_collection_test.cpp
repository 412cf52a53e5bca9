/*
 * Runs the collection of one disk and of all disks against simulated devices and compares the text
 * on standard output. A test sets up a simulated disk, gives it an identity, logs or refused
 * commands, and adds it to the simulated system under a device path. The single-disk tests then
 * open that path through the fixture, which fills the globals DeviceName and IsFataDisk before
 * ReadUsefulInfo runs, while the tests of all disks leave opening and closing to
 * CollectAllDisksInfo. Where the text alone cannot show that a command was left out, the command
 * log of the simulated disk is read as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "device/disk_info.h"
#include "mediatest/disk_collection.h"
#include "tests/sim/fixture.h"
#include "tests/sim/vendor_logs.h"

namespace {

// Googletest allows one stdout capture at a time, so body must not start its own. A failed EXPECT
// inside body also prints to stdout, and its message then ends up in the returned text.
std::string Printed(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

// Each text appears, in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "'" << part << "' missing after offset " << at << " in:\n" << text;
        // The next search starts behind this match, so gaps between the parts are fine but a text
        // listed twice must occur twice: "ab", "ab" in "abab" moves the offset from 0 to 2 to 4.
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// Counts matches that do not overlap. The searched text must not be empty, because the offset
// would then never advance.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class SingleDiskCollectionTest : public simtest::SimTest {
protected:
    // Opens path as the entry does: descriptor, name, bridge detection.
    int Open(const std::string& path) {
        // Set before the open, so that a log line written while opening already names this disk.
        CopyText(DeviceName, sizeof DeviceName, path.c_str());
        fd_ = OpenDevice(path.c_str(), "SCSI");
        EXPECT_GE(fd_, 0);
        // IsFataDisk is one global for the whole process, so detection runs again for each disk
        // that a test opens; otherwise the second disk would be treated like the first.
        EXPECT_EQ(DetectFataDisk(fd_, &IsFataDisk), 0);
        return fd_;
    }
    // Demands status 0 from the collection. That also holds for a disk whose identify step fails:
    // /dev/sdc and /dev/sdg below print their failure and still return 0.
    std::string Collect(const std::string& path) {
        int fd = Open(path);
        return Printed([&] { EXPECT_EQ(ReadUsefulInfo(fd), 0); });
    }
    // Holds the descriptor of the latest Open; -1 until then.
    int fd_ = -1;
};

TEST_F(SingleDiskCollectionTest, SataDiskInTheFixedOrder) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    disk->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0ORDR", "SN03");
    sim::MakeFailingSeagateSata(disk->ata);
    os->Add("/dev/sdb", disk);
    std::string out = Collect("/dev/sdb");
    // The two capacity figures belong together: 0x1d1c0beb0 is 7814037168 sectors, and 512 bytes
    // for each gives 4000787030016.
    EXPECT_TRUE(InOrder(out, {"Device Model:     ST4000NM0033-9ZM170\n", "Serial Number:    Z1Z0ORDR\n",
                              "Firmware Version: SN03\n", "User Capacity:    4000787030016 bytes / 0x1d1c0beb0 sectors\n",
                              "SMART Attributes Data Structure revision number: 10\n", "Grown List Version: 1\n",
                              "Glist Entries=2\n", "Pending List Version: 1\n",
                              "   5 reallocated                           150 ", "SMART Extend Errors Log is empty",
                              "SMART Extended Self-test log structure revision number 1\n"}));
    // A SATA disk is not asked for SCSI log pages.
    for (const sim::CommandRecord& c : disk->log) EXPECT_NE(c.cdb[0], 0x4d);
}

// A part that fails prints its own message and the next part still runs, so the failure lines must
// appear in the same order as the reports they replace.
TEST_F(SingleDiskCollectionTest, WhatASataDiskLacksDoesNotStopTheRest) {
    auto disk = std::make_shared<sim::SimSataDisk>();
    // With this identity the report points to the -S G and -S P options where the Seagate disk
    // above gets its lists printed.
    disk->ata.SetIdentityStrings("WDC WD4000FYYZ-01UL1B2", "WD-WCC1", "01.01K02");
    // Both the logs and their directory go, so looking up the length of the log at address 3 fails
    // as well as reading the self-test log.
    disk->ata.gplLogs.clear();
    disk->ata.hasGplLogDirectory = false;
    os->Add("/dev/sdb", disk);
    std::string out = Collect("/dev/sdb");
    EXPECT_TRUE(InOrder(out, {"Device Model:     WDC WD4000FYYZ-01UL1B2\n", "SMART Attributes",
                              "Please Use \"vorlinq -S G /dev/sd*\" to Get WestDigital Grown Defect List! \n",
                              "Please Use \"vorlinq -S P /dev/sd*\" to Get WestDigital Plist! \n",
                              "this disk don't support Critical Event Log!\n", "Get GPL LogAddress=3 length failed!\n",
                              "Get Extended Selftest log Operations Failed!!\n"}));
}

TEST_F(SingleDiskCollectionTest, SataFailuresBeforeTheCollection) {
    auto refusing = std::make_shared<sim::SimSataDisk>();
    os->Add("/dev/sdb", refusing);
    int fd = Open("/dev/sdb");
    // Scripted after Open, because the bridge detection sends an INQUIRY (0x12) too and would fail
    // first.
    refusing->ScriptOpcode(0x12, sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    std::string refused = Printed([&] { ReadUsefulInfo(fd); });
    EXPECT_NE(refused.find("Inquriy disk information failed!\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("Device Model"), std::string::npos) << refused;

    auto noIdentify = std::make_shared<sim::SimSataDisk>();
    // This refusal can be in place before the disk is opened: detection must still return 0 with
    // opcode 0x85 refused, and the failure shows up in the identify step.
    noIdentify->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    os->Add("/dev/sdc", noIdentify);
    std::string out = Collect("/dev/sdc");
    EXPECT_NE(out.find("Identify device failed !\n"), std::string::npos) << out;
    // Without an identity no SMART report is attempted, not even as a failure message.
    EXPECT_EQ(out.find("SMART"), std::string::npos) << out;
}

TEST_F(SingleDiskCollectionTest, FataDiskThroughItsBridge) {
    auto fata = std::make_shared<sim::SimFataDisk>();
    os->Add("/dev/sdf", fata);
    // Level 1 turns the debug lines on for the first disk. The second runs at level 0, so its
    // failure message has to appear without debug output.
    DetailLevel = 1;
    std::string out = Collect("/dev/sdf");
    EXPECT_TRUE(InOrder(out, {"This is FATA disk\n", "Device Model:     WDC WD1002FBYS-02A6B0\n",
                              "Serial Number:    WD-WMATV1234567\n", "SMART Attributes Data Structure revision number",
                              "SMART Errors Log is empty... \n"}));
    // The vendor logs and the extended logs are not asked of a FATA disk.
    EXPECT_EQ(out.find("Grown"), std::string::npos);
    EXPECT_EQ(out.find("Extend"), std::string::npos);
    // Missing text could also come from a report that failed silently, so the commands that
    // reached the ATA disk behind the bridge are checked too.
    for (const sim::AtaCommand& c : fata->ata.received) EXPECT_NE(c.command, 0x2f);

    DetailLevel = 0;
    auto broken = std::make_shared<sim::SimFataDisk>();
    // Detection does not depend on opcode 0x4d, so the disk is still taken for a FATA disk and the
    // refusal hits its identify step.
    broken->ScriptOpcode(0x4d, sim::ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    os->Add("/dev/sdg", broken);
    out = Collect("/dev/sdg");
    EXPECT_NE(out.find("FATA, identify device failed !\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SMART"), std::string::npos) << out;
}

TEST_F(SingleDiskCollectionTest, SasDiskRecordsItselfForTheReports) {
    auto sas = std::make_shared<sim::SimScsiDisk>();
    sas->vendor = "HGST";
    sas->product = "HUC101860CSS200";
    sas->serial = "0BGXSAS";
    // The single log page this test supplies. The report takes the temperature from parameter 0,
    // whose data bytes 0x00 and 36 become "36 C"; the other log reports print their failure lines
    // around it.
    sas->logPages[0x0d] = sim::BuildLogPage(0x0d, {{0x0000, 0x03, {0x00, 36}}, {0x0001, 0x03, {0x00, 65}}});
    os->Add("/dev/sda", sas);
    std::string out = Collect("/dev/sda");
    EXPECT_TRUE(InOrder(out, {"Device Model:     HUC101860CSS200\n", "Serial Number:    0BGXSAS\n",
                              "scsi Get InfoExcept Log failed\n", "Grown Defect List is empty...\n",
                              "scsi Get Read Errer Count Log failed!\n", "Temperature log page\n",
                              "  Current temperature = 36 C\n", "scsi Get SelfTest Log failed!\n",
                              "scsi Get BMS Log failed!\n"}));
    // Model and vendor code stay stored after the collection, where later reports can read them.
    // The vendor text "HGST" has to end up as the Hitachi code.
    EXPECT_STREQ(GetDiskModel(), "HUC101860CSS200");
    EXPECT_EQ(GetCurrentVendorCode(), static_cast<std::uint32_t>(kVendorHitachi));

    // A second disk must replace both stored values, or reports for it would run with the vendor
    // of the first.
    auto samsung = std::make_shared<sim::SimScsiDisk>();
    samsung->vendor = "SAMSUNG";
    samsung->product = "MZILS3T8HCJM";
    os->Add("/dev/sde", samsung);
    Collect("/dev/sde");
    EXPECT_EQ(GetCurrentVendorCode(), 8u);
    EXPECT_STREQ(GetDiskModel(), "MZILS3T8HCJM");
}

TEST_F(SingleDiskCollectionTest, SasIdentityFailureSkipsTheReports) {
    auto sas = std::make_shared<sim::SimScsiDisk>();
    os->Add("/dev/sda", sas);
    int fd = Open("/dev/sda");
    // Refusing both opcodes makes the identity fail although the INQUIRY still answers. They are
    // scripted after Open to leave opening and detection undisturbed.
    sas->ScriptOpcode(0x25, sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    sas->ScriptOpcode(0x9e, sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    std::string out = Printed([&] { ReadUsefulInfo(fd); });
    EXPECT_NE(out.find("Inquriy device failed !\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Informational"), std::string::npos) << out;
    // No log page may be requested from a disk that could not be identified.
    for (const sim::CommandRecord& c : sas->log) EXPECT_NE(c.cdb[0], 0x4d);
}

// ---------------------------------------------------------------- every disk

class AllDiskCollectionTest : public simtest::SimTest {};

TEST_F(AllDiskCollectionTest, EveryPresentDiskInSlotOrder) {
    UseSet("allkinds");
    // The "Fail to open" lines checked below are debug output and need a level above 0.
    DetailLevel = 1;
    std::string out = Printed([] { EXPECT_EQ(CollectAllDisksInfo(), 0); });
    EXPECT_EQ(out.rfind("Local time: ", 0), 0u);
    // Every name of the slot scheme was tried once, in slot order.
    ASSERT_EQ(os->openLog.size(), 67536u);
    EXPECT_EQ(os->openLog[0], "/dev/sd-0a");
    // Names with a dash fill the first 65536 entries and plain letters the remaining 2000: 26 of
    // one letter, 676 of two, then three letters up to sdbxx, whose index is 702 + 676 + 23 * 26 +
    // 23 = 1999.
    EXPECT_EQ(os->openLog[65536], "/dev/sda");
    EXPECT_EQ(os->openLog.back(), "/dev/sdbxx");
    // With so many names tried, a descriptor left open per disk would add up, so the count must
    // return to zero.
    EXPECT_EQ(os->openFds(), 0);

    std::vector<std::string> systems;
    std::istringstream lines(out);
    // Pulls the device names out in printed order; 18 is the length of the label with its four
    // blanks.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("System Device:    ", 0) == 0) systems.push_back(line.substr(18));
    // Slot order is not alphabetical: /dev/sdaa follows /dev/sdf because one-letter names come
    // before two-letter names.
    EXPECT_EQ(systems, (std::vector<std::string>{"/dev/sd-0a", "/dev/sd-5b", "/dev/sda", "/dev/sdb", "/dev/sdc",
                                                 "/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdaa", "/dev/sdcz",
                                                 "/dev/sdda"}));
    // One closing line for each of the eleven disks listed above.
    EXPECT_EQ(CountOf(out, "*********************************************\n\n"), 11);
    // These three nodes get a debug line and no frame: two cannot be opened, and /dev/sd-9a opens
    // but fails its INQUIRY.
    EXPECT_NE(out.find("Fail to open /dev/sdh\n"), std::string::npos);
    EXPECT_NE(out.find("Fail to open /dev/sdg\n"), std::string::npos);
    EXPECT_NE(out.find("Get /dev/sd-9a inquiry data failed\n"), std::string::npos);

    // Each disk's collection lies inside its frame.
    EXPECT_TRUE(InOrder(out, {"Device Model:     ST4000NM0033-9ZM170\nSerial Number:    Z1Z0ARRY\n",
                              "System Device:    /dev/sd-0a\n", "Grown Defect List is empty...\n",
                              "SMART Extended Self-test log", "*********************************************\n\n",
                              "System Device:    /dev/sd-5b\n", "Device Model:     HUC101860CSS200\n",
                              "Grown Defect Entries\nCylinder-Head--Sector\n", "0x001234-02-00000345\n",
                              "Total bytes processed = 81234567890\n", "*********************************************\n\n",
                              "System Device:    /dev/sda\n"}));
    // A SATA disk prints its model and serial number ahead of its "System Device" line, so those
    // of /dev/sdaa must follow the closing line of /dev/sdf directly in this sequence.
    EXPECT_TRUE(InOrder(out, {"System Device:    /dev/sdf\n", "SMART Attributes", "SMART Errors Log is empty",
                              "*********************************************\n\n",
                              "Device Model:     ST4000NM0033-9ZM170\nSerial Number:    Z1Z0AAAA\n",
                              "System Device:    /dev/sdaa\n"}));
    // The SATA disk without SMART still gets every part tried.
    EXPECT_TRUE(InOrder(out, {"System Device:    /dev/sdd\n", "Get Attributes Operations Failed!!\n",
                              "Get pending-sector Operations Failed!!\n", "System Device:    /dev/sde\n"}));
}

TEST_F(AllDiskCollectionTest, DisksThatCannotBeIdentified) {
    auto sata = std::make_shared<sim::SimSataDisk>();
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    os->Add("/dev/sda", sata);
    auto fata = std::make_shared<sim::SimFataDisk>();
    fata->ScriptOpcode(0x4d, sim::ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    os->Add("/dev/sdb", fata);
    // Answers the bridge-detecting INQUIRY (128 bytes) but not the 50-byte one.
    auto picky = std::make_shared<sim::SimScsiDisk>();
    // Byte 4 of the command is the allocation length. Matching on 50 refuses the INQUIRY of the
    // collection and lets the 128-byte one through.
    picky->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12 && c.cdb[4] == 50; },
                  sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    os->Add("/dev/sdc", picky);
    auto sasNoSerial = std::make_shared<sim::SimScsiDisk>();
    // Bit 0 of byte 1 asks for a vital product data page. Refusing just those leaves the plain
    // INQUIRY working, so this disk fails later than /dev/sdc.
    sasNoSerial->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12 && (c.cdb[1] & 1) != 0; },
                        sim::ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    os->Add("/dev/sdd", sasNoSerial);
    std::string out = Printed([] { CollectAllDisksInfo(); });
    EXPECT_NE(out.find("Identify device /dev/sda failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Identify device /dev/sdb failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Inquriy device /dev/sdc failed!\n"), std::string::npos) << out;
    // The frame of a SAS disk is opened before its identity is complete, so it must be closed
    // again after the failure. The other three disks fail before any frame is begun, hence the
    // count of one below.
    EXPECT_TRUE(InOrder(out, {"System Device:    /dev/sdd\n", "Inquriy device /dev/sdd failed\n",
                              "*********************************************\n\n"}));
    EXPECT_EQ(CountOf(out, "System Device:"), 1) << out;
    // No debug lines without -d.
    EXPECT_EQ(out.find("Fail to open"), std::string::npos);
}

}  // namespace
