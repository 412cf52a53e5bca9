// Mode page read-modify-write: the 6-byte path and its fallback to 10 bytes, long-LBA disks,
// fields the disk does not let change, and mode data whose lengths and offsets lie.
#include "scsi/mode_pages.h"

#include <gtest/gtest.h>

#include <memory>

#include "device/scsi_commands.h"
#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;
using sim::ScsiReply;
using scsitest::Hex;

// Calls the mode page setters and getters on simulated disks and judges them by return code,
// printed text, page bytes on the disk and the commands in its log. A test changes the disk's
// pages or scripts an answer for an opcode before the call it checks. The pre-scan and ready LED
// switches depend on the capacity, which selects the 6- or 10-byte form, and on the changeable
// values, which decide whether a MODE SELECT is sent. The write cache and recovery limit setters
// use the 10-byte form, reading the header for its length and then the whole page.
class ModePagesTest : public scsitest::ScsiTest {
protected:
    // Searches the log from index 0, so a MODE SELECT of either length sent at any time in the
    // disk's life counts. A test that has already made a successful switch on the same disk cannot
    // use it to show that a later one wrote nothing.
    bool Selected(const sim::SimScsiDisk& disk) { return SentSince(disk, 0, {0x15, 0x55}); }
};

TEST_F(ModePagesTest, PreScanSwitchesWithSixByteCommands) {
    auto disk = AddDisk();
    ASSERT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x00);
    int fd = Open();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 0);
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x01);
    EXPECT_EQ(disk->ModePage(0x1c, 0x01).saved[5], 0x01);  // the page is savable: SP follows PS
    std::vector<const sim::CommandRecord*> mode;
    // Other commands, such as the capacity read, are filtered out so that the mode commands can be
    // checked by position. Both command lengths are collected, so a stray 10-byte command would
    // break the count of three.
    for (const sim::CommandRecord& r : disk->log)
        if (!r.cdb.empty() && (r.cdb[0] == 0x1a || r.cdb[0] == 0x15 || r.cdb[0] == 0x5a || r.cdb[0] == 0x55))
            mode.push_back(&r);
    ASSERT_EQ(mode.size(), 3u);
    // Current values come first, then the changeable mask: 5Ch is page 1Ch with page control 01b
    // (40h) in the top two bits. Both ask for 64 bytes, more than the 28 the disk has to return.
    EXPECT_EQ(Hex(mode[0]->cdb), Hex({0x1a, 0, 0x1c, 0x01, 64, 0}));
    EXPECT_EQ(Hex(mode[1]->cdb), Hex({0x1a, 0, 0x5c, 0x01, 64, 0}));
    // 11h is PF plus SP. The list is 28 bytes: 4 of header, 8 of block descriptor and 16 of page.
    EXPECT_EQ(Hex(mode[2]->cdb), Hex({0x15, 0x11, 0, 0, 28, 0}));
    EXPECT_EQ(mode[2]->dataOut.size(), 28u);
    // The mode data length is reserved in a MODE SELECT, so the value from the MODE SENSE answer
    // must be zeroed before the data goes back.
    EXPECT_EQ(mode[2]->dataOut[0], 0);
    EXPECT_EQ(mode[2]->dataOut[12], 0x5c);  // PS cleared
    // The page starts at 12, behind header and descriptor, so its byte 5 is byte 17 of the list.
    EXPECT_EQ(mode[2]->dataOut[17], 0x01);

    // Switching back; then to the state it already has, which writes nothing.
    EXPECT_EQ(scsiSetPreScan(fd, 0), 0);
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x00);
    // The earlier switches have already sent selects, so the check compares counts before and
    // after instead of expecting zero.
    int selects = Count(*disk, 0x15);
    EXPECT_EQ(scsiSetPreScan(fd, 0), 0);
    EXPECT_EQ(Count(*disk, 0x15), selects);
}

TEST_F(ModePagesTest, DiskRefusingSixByteModeSenseStillGetsItsPreScanSwitched) {
    auto disk = AddDisk();
    disk->refuseMode6 = true;
    int fd = Open();
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x01);
    // One refused 6-byte attempt is enough: the current values are asked for again with ten bytes,
    // and the changeable values go straight to ten bytes, which makes two 5Ah and no second 1Ah.
    EXPECT_EQ(Count(*disk, 0x1a), 1);
    EXPECT_EQ(Count(*disk, 0x5a), 2);
    EXPECT_EQ(Count(*disk, 0x15), 0);
    const sim::CommandRecord* select = Last(*disk, 0x55);
    ASSERT_NE(select, nullptr);
    // The list is 4 bytes longer than in the 6-byte form because the header has 8 bytes: 8 + 8 +
    // 16 = 32. The SELECT must use the same form as the SENSE whose data it returns.
    EXPECT_EQ(Hex(select->cdb), Hex({0x55, 0x11, 0, 0, 0, 0, 0, 0, 32, 0}));
}

TEST_F(ModePagesTest, OnlyAnUnsupportedOpcodeFallsBackToTenBytes) {
    auto disk = AddDisk();
    // Sense key 5 with ASC 24h is an invalid field in the CDB, not the unsupported opcode 20h. The
    // disk knows the command and dislikes its content, so the longer form is not tried and the
    // call gives 3.
    disk->ScriptOpcode(0x1a, ScsiReply::CheckFixed(0x05, 0x24, 0x00));
    int fd = Open();
    testing::internal::CaptureStdout();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(*disk, 0x5a), 0);
    EXPECT_FALSE(Selected(*disk));
}

TEST_F(ModePagesTest, LongLbaDiskUsesTenByteCommandsWithLongDescriptors) {
    auto disk = AddDisk();
    // The value needs 33 bits, so the block count does not fit the four bytes of a short
    // descriptor. The 6-byte form has no long descriptor, hence no 1Ah at all.
    disk->lastLba = 0x1d1c0beafull;
    int fd = Open();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 0);
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x01);
    EXPECT_EQ(Count(*disk, 0x1a), 0);
    const sim::CommandRecord* sense = Last(*disk, 0x5a);
    ASSERT_NE(sense, nullptr);
    // 10h in byte 1 is LLBAA, which permits the disk to answer with 16-byte descriptors.
    EXPECT_EQ(sense->cdb[1], 0x10);
    const sim::CommandRecord* select = Last(*disk, 0x55);
    ASSERT_NE(select, nullptr);
    // Header 8, long descriptor 16, page 16. Page byte 5 therefore moves to 8 + 16 + 5 = 29.
    ASSERT_EQ(select->dataOut.size(), 8u + 16 + 16);
    EXPECT_EQ(select->dataOut[4], 0x01);   // LONGLBA
    EXPECT_EQ(select->dataOut[29], 0x01);  // EN_PS behind the 16-byte descriptor

    // Last LBA FFFFFFFFh: ten bytes and LLBAA too; FFFFFFFEh: six bytes.
    auto edge = AddDisk("/dev/sdr");
    // The descriptor holds a count of blocks, one more than the last LBA. FFFFFFFFh gives
    // 100000000h, which overflows 32 bits, while FFFFFFFEh gives FFFFFFFFh, which still fits. An
    // off-by-one in the comparison shows up on one of these two disks.
    edge->lastLba = 0xffffffffull;
    fd = Open("/dev/sdr");
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 1), 0);
    EXPECT_EQ(Count(*edge, 0x1a), 0);
    EXPECT_EQ(Last(*edge, 0x5a)->cdb[1], 0x10);
    auto below = AddDisk("/dev/sds");
    below->lastLba = 0xfffffffeull;
    fd = Open("/dev/sds");
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 1), 0);
    EXPECT_EQ(Count(*below, 0x5a), 0);
    EXPECT_EQ(Count(*below, 0x15), 1);
}

TEST_F(ModePagesTest, FieldTheDiskDoesNotReportChangeableIsNotWritten) {
    auto disk = AddDisk();
    // A zero in the changeable mask says the disk will not accept a new value there. The switch
    // must find this out from the mask and return 4, not send a SELECT and let the disk refuse it.
    disk->ModePage(0x1c, 0x01).changeable[5] = 0x00;
    disk->ModePage(0x19).changeable[2] = 0x00;
    int fd = Open();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 4);
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 1), 4);
    EXPECT_FALSE(Selected(*disk));
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x00);
}

TEST_F(ModePagesTest, ReadyLedMeaningIsSetAndCleared) {
    auto disk = AddDisk();
    int fd = Open();
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 1), 0);
    // Bit 4 of byte 2 is the field: 06h becomes 16h. The low bits must survive, which shows that
    // the byte is modified and not overwritten.
    EXPECT_EQ(disk->ModeByte(0x19, 0, 2), 0x16);
    // The last 6-byte read is the one for the changeable values, 40h | 19h = 59h. This page has no
    // subpage, so byte 3 stays zero.
    EXPECT_EQ(Hex(Last(*disk, 0x1a)->cdb), Hex({0x1a, 0, 0x59, 0, 64, 0}));
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 0), 0);
    EXPECT_EQ(disk->ModeByte(0x19, 0, 2), 0x06);
}

// MODE SENSE (6) answers whose lengths or offsets do not hold: each gives 5 and no MODE
// SELECT, whatever the disk claims.
TEST_F(ModePagesTest, SwitchRefusesModeDataThatDoesNotHold) {
    // A consistent answer of 28 bytes from which the bad ones are made. Byte 0 is 27, as the mode
    // data length does not count itself; the descriptor has 8 bytes; the page at 12 starts with
    // DCh (PS, subpage format, 1Ch) and gives its length as 000Ch in bytes 14 and 15, so it ends
    // at 12 + 4 + 12 = 28. Byte 17 is zero: pre-scan is off.
    Bytes good = {0x1b, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 2, 0,
                  0xdc, 0x01, 0x00, 0x0c, 0x01, 0x00, 0x00, 0x18, 0x00, 0x18, 0x00, 0x64, 0, 0, 0, 0};
    // Works on a copy, so each case differs from the good answer in one byte and the cases do not
    // affect one another.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"descriptor length past the data", with(3, 200)},
        {"descriptor length 16 in the 6-byte form", [&] {
             // Eight more bytes are inserted and the mode data length is raised to 35, so the
             // lengths agree with each other. What is left to object to is a 16-byte descriptor in
             // a header that has no LONGLBA bit to announce it.
             Bytes b = good;
             b[3] = 16;
             b.insert(b.begin() + 12, 8, 0);
             b[0] = static_cast<std::uint8_t>(b.size() - 1);
             return b;
         }()},
        {"mode data length cutting the page", with(0, 20)},
        {"fewer bytes than the header describes", Bytes(good.begin(), good.begin() + 22)},
        {"page length byte below 12", with(15, 11)},
        {"page length reaching past the data", with(15, 40)},
        {"another subpage", with(13, 0x02)},
        {"the page without subpages", [&] {
             // 9Ch drops the subpage format bit (40h). The page code still matches, but byte 13
             // would then be a length and not a subpage number, so comparing the code alone is not
             // enough.
             Bytes b = good;
             b[12] = 0x9c;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // A new disk per case, so that the log and the page values checked below belong to this
        // case alone.
        auto disk = AddDisk();
        disk->ScriptOpcode(0x1a, ScsiReply::Good(c.reply));
        int fd = Open();
        testing::internal::CaptureStdout();
        EXPECT_EQ(scsiSetPreScan(fd, 1), 5) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(Selected(*disk)) << c.name;
        // Read from the disk's own page, not through the scripted answer, so it shows what the
        // disk really holds after the refused switch.
        EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x00) << c.name;
        os->Close(fd);
    }
    // The same page, honest, is switched.
    auto disk = AddDisk();
    // The script is limited to one answer, the read of the current values. Used for the changeable
    // values too, the zero in byte 17 would mean that the bit is fixed, and the switch would give
    // 4.
    disk->ScriptOpcode(0x1a, ScsiReply::Good(good), 1);
    int fd = Open();
    EXPECT_EQ(scsiSetPreScan(fd, 1), 0);
    EXPECT_EQ(disk->ModeByte(0x1c, 0x01, 5), 0x01);

    // A port page whose length byte is below 6.
    auto port = AddDisk("/dev/sdr");
    port->ScriptOpcode(0x1a, ScsiReply::Good({0x0f, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 2, 0, 0x99, 0x05, 0x06, 0}));
    fd = Open("/dev/sdr");
    EXPECT_EQ(scsiSetReadyLedMeaning(fd, 1), 5);
    EXPECT_FALSE(Selected(*port));
}

TEST_F(ModePagesTest, SwitchEndsWhenTheCapacityCannotBeRead) {
    auto disk = AddDisk();
    // READ CAPACITY (10) fails with a hardware error. Without the last LBA the command length
    // cannot be chosen, so the call has to stop before its first MODE SENSE.
    disk->ScriptOpcode(0x25, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiSetPreScan(fd, 1), 1); });
    EXPECT_NE(out.find("Get max lba failed!\n"), std::string::npos);
    EXPECT_NE(OperationLog().find("scsiSetPreScan"), std::string::npos);
    EXPECT_EQ(Count(*disk, 0x1a), 0);
}

TEST_F(ModePagesTest, WriteCacheIsWrittenAndSaved) {
    auto disk = AddDisk();
    int fd = Open();
    EXPECT_EQ(scsiEnableWriteCache(fd, 0), 0);
    // Bit 2 of byte 2 is the write cache enable bit. Current and saved values are both checked
    // because the setter asks for saving.
    EXPECT_EQ(disk->ModeByte(0x08, 0, 2) & 0x04, 0);
    EXPECT_EQ(disk->ModePage(0x08).saved[2] & 0x04, 0);
    std::vector<const sim::CommandRecord*> mode;
    for (const sim::CommandRecord& r : disk->log)
        if (!r.cdb.empty() && (r.cdb[0] == 0x5a || r.cdb[0] == 0x55)) mode.push_back(&r);
    ASSERT_EQ(mode.size(), 3u);
    // The first read takes just the 8-byte header to learn the length of the mode data. The second
    // then asks for exactly 36 bytes, 8 + 8 + 20, and the SELECT returns the same number with PF
    // and SP set.
    EXPECT_EQ(Hex(mode[0]->cdb), Hex({0x5a, 0, 0x08, 0, 0, 0, 0, 0, 8, 0}));
    EXPECT_EQ(Hex(mode[1]->cdb), Hex({0x5a, 0, 0x08, 0, 0, 0, 0, 0, 36, 0}));
    EXPECT_EQ(Hex(mode[2]->cdb), Hex({0x55, 0x11, 0, 0, 0, 0, 0, 0, 36, 0}));
    int state = -1;
    ASSERT_EQ(scsiGetWriteCacheState(fd, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(scsiEnableWriteCache(fd, 1), 0);
    ASSERT_EQ(scsiGetWriteCacheState(fd, &state), 0);
    EXPECT_EQ(state, 1);
    // A value other than 0 or 1 is turned down with a message.
    std::string out = Printed([&] { EXPECT_EQ(scsiEnableWriteCache(fd, 2), 1); });
    EXPECT_EQ(out, "enable /disable type error\n");
}

TEST_F(ModePagesTest, CachingPageLongerThan255BytesIsWrittenBackWhole) {
    auto disk = AddDisk();
    sim::SimModePage& caching = disk->ModePage(0x08);
    // Length byte FEh plus the two bytes before the data makes 256, the size given to the page.
    // The added bytes are zero in the changeable mask, so the disk would refuse a SELECT that
    // altered them.
    caching.current.resize(256, 0);
    caching.current[1] = 0xfe;
    caching.changeable.resize(256, 0);
    caching.defaults = caching.saved = caching.current;
    int fd = Open();
    EXPECT_EQ(scsiEnableWriteCache(fd, 0), 0);
    const sim::CommandRecord* select = Last(*disk, 0x55);
    ASSERT_NE(select, nullptr);
    // The list is 8 + 8 + 256 = 272 bytes, 0110h, which needs both bytes of the parameter list
    // length. Keeping just the low byte would announce 16 bytes.
    EXPECT_EQ(select->cdb[7], 0x01);
    EXPECT_EQ(select->cdb[8], 0x10);
    EXPECT_EQ(select->dataOut.size(), 272u);
    EXPECT_EQ(disk->ModeByte(0x08, 0, 2) & 0x04, 0);
}

TEST_F(ModePagesTest, WholePageReadsRefuseModeDataThatDoesNotHold) {
    // Header of the caching page (10-byte form) with one block descriptor, then the page.
    Bytes page(20, 0);
    page[0] = 0x88;
    page[1] = 0x12;
    page[2] = 0x04;
    // Assembles header, zeroed descriptor and page, then fills in the mode data length last, when
    // the size is known. That length leaves out its own two bytes: with an 8-byte descriptor the
    // answer has 36 bytes and byte 1 is 34. A case is thus consistent except for the point it
    // tests.
    auto build = [&](int descriptorLength, bool longLba, std::uint8_t pageCode) {
        Bytes b(8, 0);
        b[4] = longLba ? 1 : 0;
        b[7] = static_cast<std::uint8_t>(descriptorLength);
        b.insert(b.end(), static_cast<std::size_t>(descriptorLength), 0);
        Bytes p = page;
        p[0] = pageCode;
        b.insert(b.end(), p.begin(), p.end());
        b[1] = static_cast<std::uint8_t>(b.size() - 2);
        return b;
    };
    struct Case {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"descriptor of 24 bytes", build(24, false, 0x88)},
        {"8-byte descriptor under LONGLBA", build(8, true, 0x88)},
        {"16-byte descriptor without LONGLBA", build(16, false, 0x88)},
        {"another page", build(8, false, 0x81)},
        {"the page cut by the mode data length", [&] {
             Bytes b = build(8, false, 0x88);
             // 20 means 22 bytes in total. The page starts at 16 and needs 20 bytes, so it would
             // end at 36.
             b[1] = 20;
             return b;
         }()},
        {"header larger than the data sent", [&] {
             Bytes b = build(8, false, 0x88);
             // The header still announces 36 bytes while 30 arrive, so the announced length must
             // be checked against the amount transferred.
             b.resize(30);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        auto disk = AddDisk();
        disk->ScriptOpcode(0x5a, ScsiReply::Good(c.reply));
        int fd = Open();
        std::string out = Printed([&] { EXPECT_EQ(scsiEnableWriteCache(fd, 0), 1) << c.name; });
        // This text differs from the one for a bad header, which the last part of the test
        // expects. It shows that the 8-byte read was accepted and the whole page was rejected.
        EXPECT_NE(out.find("scsi get caching mode log failed\n"), std::string::npos) << c.name << ": " << out;
        EXPECT_FALSE(Selected(*disk)) << c.name;
        // The same answer goes to the MRIE setter, whose page is 1Ch. The exact code is left open;
        // what counts is that it fails and writes nothing.
        out = Printed([&] { EXPECT_NE(scsiSetIELogMRIE(fd, 6), 0) << c.name; });
        EXPECT_FALSE(Selected(*disk)) << c.name;
        os->Close(fd);
    }
    // A header that claims a mode data length below its own size.
    auto disk = AddDisk();
    // A mode data length of 2 means 4 bytes in total, less than the 8-byte header itself. A size
    // computed from it would leave no room for a page.
    disk->ScriptOpcode(0x5a, ScsiReply::Good({0, 2, 0, 0, 0, 0, 0, 0}));
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiEnableWriteCache(fd, 1), 1); });
    EXPECT_EQ(out, "scsi get caching mode log header failed\n");
    EXPECT_FALSE(Selected(*disk));
}

TEST_F(ModePagesTest, MrieIsChangedWithoutSaving) {
    auto disk = AddDisk();
    int fd = Open();
    std::uint32_t mrie = 0;
    ASSERT_EQ(scsiGetIELogMRIE(fd, &mrie), 0);
    EXPECT_EQ(mrie, 4u);
    EXPECT_EQ(scsiSetIELogMRIE(fd, 6), 0);
    EXPECT_EQ(disk->ModeByte(0x1c, 0, 3), 0x06);
    // The saved value stays at 4 while the current one is 6: byte 1 of the SELECT is 10h, PF
    // without SP, so the change lasts in the current values alone.
    EXPECT_EQ(disk->ModePage(0x1c).saved[3], 0x04);
    EXPECT_EQ(Last(*disk, 0x55)->cdb[1], 0x10);
    ASSERT_EQ(scsiGetIELogMRIE(fd, &mrie), 0);
    EXPECT_EQ(mrie, 6u);
    // The reader takes the MRIE byte behind whatever descriptor the header announces.
    disk->ScriptOpcode(0x5a, ScsiReply::Good({0, 0x0a, 0, 0, 0, 0, 0, 0, 0x9c, 0x0a, 0x10, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(scsiGetIELogMRIE(fd, &mrie), 0);
    EXPECT_EQ(mrie, 3u);
    // Drops the earlier scripted answer so that it cannot serve the next read.
    disk->scripts.clear();
    Bytes longDescriptor = {0, 0x1a, 0, 0, 1, 0, 0, 16};
    // The descriptor is filled with FFh so that a reader using a fixed offset is caught. MRIE lies
    // at 8 + 16 + 3 = 27; offsets 11 and 19, right for no descriptor or a short one, would give
    // 255 and not 2.
    longDescriptor.insert(longDescriptor.end(), 16, 0xff);
    for (std::uint8_t b : {0x9c, 0x0a, 0x10, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}) longDescriptor.push_back(b);
    disk->ScriptOpcode(0x5a, ScsiReply::Good(longDescriptor));
    ASSERT_EQ(scsiGetIELogMRIE(fd, &mrie), 0);
    EXPECT_EQ(mrie, 2u);
}

TEST_F(ModePagesTest, RecoveryTimeLimitIsReadBack) {
    auto disk = AddDisk();
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryERC(fd, 0x1234), 0); });
    EXPECT_EQ(out, "Set ERC register value = 4660 successfully!\n");
    // The limit is stored high byte first in bytes 10 and 11 of page 01h.
    EXPECT_EQ(disk->ModeByte(0x01, 0, 10), 0x12);
    EXPECT_EQ(disk->ModeByte(0x01, 0, 11), 0x34);
    EXPECT_EQ(Last(*disk, 0x55)->cdb[1], 0x10);
    std::uint32_t limit = 0;
    ASSERT_EQ(scsiGetRecoveryTimeLimit(fd, &limit), 0);
    EXPECT_EQ(limit, 0x1234u);
    // The header and the whole page, then select, then the same two reads again.
    EXPECT_EQ(Count(*disk, 0x5a), 6);

    // Refused by the disk.
    disk->ModePage(0x01).changeable[10] = 0;
    out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryERC(fd, 0x0100), 1); });
    EXPECT_NE(out.find("Set ERC register value = 256 failed!\n"), std::string::npos) << out;

    // Accepted but not kept.
    disk->ScriptOpcode(0x55, ScsiReply::Good());
    out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryERC(fd, 0x0200), 1); });
    EXPECT_EQ(out, "Set ERC register value = 512 failed, the disk not support the value!\n");

    // Accepted, but the page cannot be read back.
    auto reads = std::make_shared<int>(0);
    disk->Script([reads](const sim::ScsiCommand& c) { return c.cdb[0] == 0x5a && ++*reads > 2; },
                 ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryERC(fd, 0x0300), 1); });
    EXPECT_NE(out.find("Send the cmd to set ERC register value = 768 successfully, but read failed!\n"),
              std::string::npos)
        << out;
}

TEST_F(ModePagesTest, RecoveryBitsOfByteTwo) {
    struct Case {
        int bit;
        const char* name;
    } cases[] = {{7, "AWRE"}, {6, "ARRE"}, {2, "PER"}, {0, "DCR"}};
    for (const Case& c : cases) {
        auto disk = AddDisk();
        // Makes the whole byte changeable, so that the disk does not refuse one of the bits under
        // test.
        disk->ModePage(0x01).changeable[2] = 0xff;
        int fd = Open();
        std::uint8_t before = disk->ModeByte(0x01, 0, 2);
        // Picks the opposite of the present bit, so a call that wrote nothing could not pass.
        std::uint32_t value = (before >> c.bit) & 1 ? 0 : 1;
        std::string out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryByte2(fd, c.bit, value), 0); });
        EXPECT_EQ(out, "Set " + std::string(c.name) + " value = " + std::to_string(value) + " successfully!\n");
        // The exclusive or flips exactly one bit, so this also proves that the other seven bits
        // kept their values.
        EXPECT_EQ(disk->ModeByte(0x01, 0, 2), before ^ (1u << c.bit)) << c.name;
        os->Close(fd);
    }
    auto disk = AddDisk();
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryByte2(fd, 2, 2), 1); });
    EXPECT_EQ(out, "Wrong value!The value must be 0 or 1\n");
    out = Printed([&] { EXPECT_EQ(scsiReadWriteErrRecoveryByte2(fd, 8, 1), 1); });
    EXPECT_EQ(out, "Wrong flag! The flag must be 0 =< value =< 7\n");
    // Both bad arguments are refused before a command goes out; opening the disk logs none either.
    EXPECT_TRUE(disk->log.empty());
}

TEST_F(ModePagesTest, WriteCacheStateIsTakenBehindTheAnnouncedDescriptor) {
    // Bytes 8 to 11 are FFh on purpose. Without a descriptor, a reader that assumed one would look
    // at offset 18, which is page byte 10, and report a disabled cache as enabled.
    auto page = [](std::uint8_t byte2) {
        return Bytes{0x88, 0x12, byte2, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x80, 0x14, 0, 0, 0, 0, 0, 0};
    };
    struct Case {
        const char* name;
        int descriptorLength;
        bool longLba;
        std::uint8_t byte2;
        int result;
        int enabled;
    } cases[] = {
        {"no descriptor, enabled", 0, false, 0x04, 0, 1},
        {"no descriptor, disabled", 0, false, 0x00, 0, 0},
        {"one descriptor, enabled", 8, false, 0x04, 0, 1},
        {"one descriptor, disabled", 8, false, 0x10, 0, 0},
        {"long descriptor: the field lies past the 20 bytes read", 16, true, 0x04, 5, -1},
        {"descriptor length of no descriptor", 12, false, 0x04, 5, -1},
    };
    for (const Case& c : cases) {
        Bytes reply(8, 0);
        reply[4] = c.longLba ? 1 : 0;
        reply[7] = static_cast<std::uint8_t>(c.descriptorLength);
        reply.insert(reply.end(), static_cast<std::size_t>(c.descriptorLength), 0);
        Bytes p = page(c.byte2);
        reply.insert(reply.end(), p.begin(), p.end());
        reply[1] = static_cast<std::uint8_t>(reply.size() - 2);
        auto disk = AddDisk();
        disk->ScriptOpcode(0x5a, ScsiReply::Good(reply));
        int fd = Open();
        int enabled = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(scsiGetWriteCacheState(fd, &enabled), c.result) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(Hex(disk->log.back().cdb), Hex({0x5a, 0, 0x08, 0, 0, 0, 0, 0, 20, 0})) << c.name;
        os->Close(fd);
    }
}

TEST_F(ModePagesTest, RecoveryTimeLimitReaderFollowsTheDescriptorLength) {
    auto disk = AddDisk();
    // No descriptor, so the page starts at 8 and the limit is in bytes 18 and 19: 01F4h is 500. An
    // assumed 8-byte descriptor would lead to offset 26, past the end.
    disk->ScriptOpcode(0x5a, ScsiReply::Good({0, 0x12, 0, 0, 0, 0, 0, 0, 0x81, 0x0a, 0xc0, 0x0b, 0, 0, 0, 0, 0x05, 0,
                                              0x01, 0xf4}));
    int fd = Open();
    std::uint32_t limit = 0;
    ASSERT_EQ(scsiGetRecoveryTimeLimit(fd, &limit), 0);
    EXPECT_EQ(limit, 500u);
    // A page too short to hold the field.
    disk->scripts.clear();
    // Length 6 makes a page of 8 bytes, but the limit needs bytes 10 and 11. The header is
    // consistent here (14 + 2 = 16), so the page's own length has to be checked.
    disk->ScriptOpcode(0x5a, ScsiReply::Good({0, 0x0e, 0, 0, 0, 0, 0, 0, 0x81, 0x06, 0xc0, 0x0b, 0, 0, 0, 0}));
    std::string out = Printed([&] { EXPECT_EQ(scsiGetRecoveryTimeLimit(fd, &limit), 5); });
    EXPECT_EQ(out, "Scsi Get Read-Write Error Recovery Mode Page failed!\n");
}

}  // namespace
