/*
 * Checks what the disk listing prints and which commands it sends, using simulated devices within
 * the test process. The listing tests fill the simulated system from a named set or device by
 * device, capture standard output around the call, and compare it with lines that Row builds by
 * its own column rules. The logs kept by the system and its devices then show which names were
 * opened and what each device received. The last two tests need no device: one passes an invalid
 * descriptor to the -f handler, the other checks the type names alone.
 */
#include <string>
#include <vector>

#include "common/disk_slots.h"
#include "frontend/disk_list.h"
#include "frontend/function_tables.h"
#include "tests/sim/fixture.h"

namespace {

// Printed even when no row follows, as for /dev/sd-7a in the single-disk test, but not when the
// descriptor is invalid.
const std::string kHeader = "Device           Type             Vendor    Product                                   Rev\n";
// The pass-through shows the sense of every refused command.
const std::string kSenseMediumError = "SENSE = 0x04,ASC = 0x44,ASCQ = 0x00,FRU = 0x00\n";
// Sense key 5 with code 0x20 is SCSI's "invalid command operation code". Here it is the answer to
// ATA PASS-THROUGH, and the disk's row still follows it.
const std::string kSenseInvalidOpcode = "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n";

// One table line, padded and cut column by column.
std::string Row(std::string path, std::string type, std::string vendor, std::string product, std::string rev) {
    // Takes its text by value because it changes it. Cutting comes before padding, and a column
    // that may not be cut pushes the later ones to the right when its text is too long.
    auto column = [](std::string text, std::size_t width, bool cut) {
        if (cut && text.size() > width) text.resize(width);
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    // The widths 15, 15, 8, 40 and 8 with four gaps of two make 94 characters before the newline.
    // Only the type is never cut.
    return column(path, 15, true) + "  " + column(type, 15, false) + "  " + column(vendor, 8, true) + "  " +
           column(product, 40, true) + "  " + column(rev, 8, true) + "\n";
}

// The opcodes a device received, in order.
std::vector<int> Opcodes(const sim::SimDevice* device) {
    std::vector<int> ops;
    // The first byte of a command block is its opcode. Records without one are left out, so the
    // result can be shorter than the log.
    for (const sim::CommandRecord& r : device->log)
        if (!r.cdb.empty()) ops.push_back(r.cdb[0]);
    return ops;
}

class DiskListTest : public simtest::SimTest {
protected:
    // Takes a plain function pointer, which fits ScanDiskList. Googletest allows one stdout
    // capture at a time, so fn must not start its own.
    std::string Capture(void (*fn)()) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(DiskListTest, ListsDisksInSlotOrderAndSkipsTheRest) {
    UseSet("array");
    // A name the scan has no reason to set; the check further down shows that the global is the
    // same after the scan.
    CopyText(DeviceName, sizeof DeviceName, "/dev/sdq");
    std::string out = Capture(ScanDiskList);

    // The order is by letter first and number second: /dev/sd-10a is slot 10 and /dev/sd-5b is
    // slot 4096 + 5 = 4101, so the refused INQUIRY's sense line comes before the row of sd-5b.
    const std::string expected =
        kHeader + Row("/dev/sd-0a", "Disk", "SEAGATE", "ST600MM0006", "0001") +
        kSenseMediumError +  // /dev/sd-10a refuses the INQUIRY and is left out
        // SATA: the full ATA model and revision from IDENTIFY, not the INQUIRY's.
        Row("/dev/sd-5b", "Disk", "ATA", "WDC WD4000FYYZ-01UL1B2", "01.01K02") +
        // FATA: no ATA PASS-THROUGH behind the bridge, so the INQUIRY's.
        kSenseInvalidOpcode + Row("/dev/sda", "Disk", "ATA", "WDC WD1002FBYS-0", "0C03") +
        Row("/dev/sdb", "HMZoneBlock", "HGST", "HSH721414AL52M0", "A220") +
        // A SATA disk whose IDENTIFY fails is still listed.
        kSenseInvalidOpcode + Row("/dev/sdc", "Disk", "ATA", "ST4000NM0033-9ZM", "SN03") +
        Row("/dev/sdbxx", "Disk", "TOSHIBA", "AL15SEB120N", "0701");
    EXPECT_EQ(out, expected);

    // Every name tried once, in slot order, and nothing left open.
    ASSERT_EQ(os->openLog.size(), kDiskSlotCount);
    EXPECT_EQ(os->openLog.front(), "/dev/sd-0a");
    EXPECT_EQ(os->openLog[65536], "/dev/sda");
    EXPECT_EQ(os->openLog.back(), "/dev/sdbxx");
    // Covers the devices that are skipped as well as those listed; a descriptor left open on any
    // path would show here.
    EXPECT_EQ(os->openFds(), 0);
    EXPECT_STREQ(DeviceName, "/dev/sdq");

    // What each device was sent: one INQUIRY of 50 bytes; IDENTIFY only for vendor "ATA".
    const sim::SimDevice* sas = os->Find("/dev/sd-0a");
    EXPECT_EQ(Opcodes(sas), (std::vector<int>{0x12}));
    ASSERT_EQ(sas->log.size(), 1u);
    EXPECT_EQ(sas->log[0].transferLength, 50u);
    // Byte 4 of the INQUIRY command holds the allocation length, which must agree with the size of
    // the transfer buffer.
    EXPECT_EQ(sas->log[0].cdb[4], 50);
    const auto* sata = os->Get<sim::SimSataDisk>("/dev/sd-5b");
    // 0x85 is ATA PASS-THROUGH(16), which carries the ATA command 0xec, IDENTIFY DEVICE, checked
    // below.
    EXPECT_EQ(Opcodes(sata), (std::vector<int>{0x12, 0x85}));
    ASSERT_EQ(sata->ata.received.size(), 1u);
    EXPECT_EQ(sata->ata.received[0].command, 0xec);
    EXPECT_EQ(Opcodes(os->Find("/dev/sd-7a")), (std::vector<int>{0x12}));
    EXPECT_EQ(Opcodes(os->Find("/dev/sdb")), (std::vector<int>{0x12}));
    // The name was tried, since the open log holds every slot, but the open did not succeed and so
    // is not counted.
    EXPECT_EQ(os->Find("/dev/sd-9a")->opens, 0);
    // The INQUIRY is refused after a successful open, so the descriptor still has to be closed.
    EXPECT_EQ(os->Find("/dev/sd-10a")->closes, 1);
}

// Control characters, 0x7f and 0xff each turn into one blank, so the characters after them keep
// their places. The SCSI disk covers text from INQUIRY, the SATA disk text from IDENTIFY.
TEST_F(DiskListTest, InquiryTextThatCannotBeShownBecomesBlanks) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    disk->vendor = "AB\x1b[2J";
    // The explicit length keeps the embedded null, which would otherwise end the string after "X".
    // The six bytes become "X Y  Z".
    disk->product = std::string("X\0Y\x7f\xffZ", 6);
    disk->revision = "\t01";
    os->Add("/dev/sdc", disk);
    auto sata = std::make_shared<sim::SimSataDisk>();
    sata->ata.SetIdentityStrings(std::string("MODEL\x07\x1b", 7), "S", "FW\n1");
    os->Add("/dev/sdd", sata);
    std::string out = Capture(ScanDiskList);
    EXPECT_EQ(out, kHeader + Row("/dev/sdc", "Disk", "AB [2J", "X Y  Z", " 01") +
                       Row("/dev/sdd", "Disk", "ATA", "MODEL", "FW 1"));
}

// The scripted reply has 11 bytes. The vendor field starts at byte 8, so only "SEA" arrives, and
// product and revision, from bytes 16 and 32, stay blank. The "ST1" set on the disk must not
// appear.
TEST_F(DiskListTest, ShortInquiryDataShowsBlanks) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    disk->vendor = "SEAGATE";
    disk->product = "ST1";
    disk->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12; },
                 sim::ScsiReply::Good({0x00, 0x00, 0x06, 0x12, 0x1f, 0, 0, 0, 'S', 'E', 'A'}));
    os->Add("/dev/sde", disk);
    std::string out = Capture(ScanDiskList);
    EXPECT_EQ(out, kHeader + Row("/dev/sde", "Disk", "SEA", "", ""));
}

TEST_F(DiskListTest, SingleDisk) {
    UseSet("array");
    // The path is what gets opened and shownAs is what gets printed, so a long name can be shown
    // for a disk with a short one.
    struct Case {
        const char* path;
        const char* shownAs;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/dev/sd-5b", "/dev/sd-5b", kHeader + Row("/dev/sd-5b", "Disk", "ATA", "WDC WD4000FYYZ-01UL1B2", "01.01K02")},
        // Not a listed type: the header alone.
        {"/dev/sd-7a", "/dev/sd-7a", kHeader},
        {"/dev/sd-8a", "/dev/sd-8a", kHeader},
        {"/dev/sd-10a", "/dev/sd-10a", kHeader + kSenseMediumError + "Inquriy disk information failed!\n"},
        // The first column is cut at 15 characters.
        {"/dev/sd-0a", "/dev/sd-0a/longer/path", kHeader + Row("/dev/sd-0a/long", "Disk", "SEAGATE", "ST600MM0006", "0001")},
    };
    for (const Case& c : cases) {
        int fd = os->Open(c.path, 2);
        ASSERT_GE(fd, 0) << c.path;
        ::testing::internal::CaptureStdout();
        // The result is 0 even when the INQUIRY fails or the type is not listed; only the output
        // tells these apart. The caller opens and closes the descriptor.
        int result = ShowSingleDisk(fd, c.shownAs);
        std::string out = ::testing::internal::GetCapturedStdout();
        os->Close(fd);
        EXPECT_EQ(result, 0) << c.path;
        EXPECT_EQ(out, c.expected) << c.path;
    }

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ShowSingleDisk(-1, "/dev/sdb"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DiskListTest, SingleDiskRowReportsAnInvalidDescriptor) {
    std::vector<std::string> args = {"vorlinq", "-f", "s", "/dev/sdb"};
    // The pointers lead into the strings of args, which must not be changed or resized while argv
    // is in use.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    CmdLineOptions options;
    // Set by hand because no option parsing runs in this test.
    options.functionF = "s";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessFunc_f(-1, 4, argv.data(), &options), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Identify device /dev/sdb failed! !\n");
}

// Only the low five bits choose the name: 0x74 & 0x1f is 0x14, so it gives the same name as 0x14,
// and 0x20 counts as 0x00.
TEST(PeripheralTypeNames, EveryType) {
    struct Case {
        std::uint8_t byte0;
        const char* name;
    };
    const Case cases[] = {
        {0x00, "Disk"},     {0x01, "Tape"},      {0x02, "Printer"},    {0x03, "Processor"}, {0x04, "WriteOnce"},
        {0x05, "CDROM"},    {0x06, "Scanner"},   {0x07, "Optical"},    {0x08, "Jukebox"},   {0x09, "Comm"},
        {0x0a, "0Ah"},      {0x0b, "0Bh"},       {0x0c, "RAIDArray"},  {0x0d, "EnclServ"},  {0x0e, "0Eh"},
        {0x13, "13h"},      {0x14, "HMZoneBlock"}, {0x1e, "1Eh"},      {0x1f, ""},          {0x20, "Disk"},
        {0x74, "HMZoneBlock"}, {0x7f, ""},
    };
    for (const Case& c : cases) {
        // Eight bytes hold a made-up name such as "0Ah" but not "HMZoneBlock", so long names
        // cannot depend on the buffer.
        char buffer[8];
        EXPECT_STREQ(PeripheralTypeName(c.byte0, buffer, sizeof buffer), c.name) << int(c.byte0);
    }
}

}  // namespace
