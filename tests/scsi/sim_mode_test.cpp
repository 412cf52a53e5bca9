// The simulated disk's mode pages answer as a disk does: descriptors by DBD and LLBAA, page
// control values, and MODE SELECT refusing what a disk refuses.
#include <gtest/gtest.h>

#include "device/scsi_commands.h"
#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;

// Checks the simulated disks' own handling of MODE SENSE and MODE SELECT, which the mode page
// tests depend on. Commands go straight into the disk object, without a device being opened, and
// the raw answer or sense data is inspected. The SELECT test starts from data the disk itself
// returned, so reading comes before writing.
class SimModeTest : public scsitest::ScsiTest {
protected:
    sim::ScsiReply Send(sim::SimScsiDisk& disk, Bytes cdb, Bytes out = {}) {
        sim::ScsiCommand c;
        c.cdb = std::move(cdb);
        c.dataOut = std::move(out);
        // Direction 2 marks a command that carries data to the disk. The rest get 1, so a command
        // without a list is treated as a read.
        c.direction = c.dataOut.empty() ? 1 : 2;
        return disk.Handle(c);
    }
};

TEST_F(SimModeTest, DescriptorsFollowDbdAndLlbaa) {
    sim::SimScsiDisk disk;
    disk.lastLba = 0x1ffffffffull;
    // DBD is clear, so the 4-byte header is followed by an 8-byte descriptor and the page begins
    // at 12. With DBD set below, it begins at 4.
    sim::ScsiReply r = Send(disk, {0x1a, 0x00, 0x08, 0, 255, 0});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data[3], 8);
    EXPECT_EQ(r.data[4], 0xff);  // the short descriptor caps the block count
    EXPECT_EQ(r.data[12], 0x88);
    r = Send(disk, {0x1a, 0x08, 0x08, 0, 255, 0});
    EXPECT_EQ(r.data[3], 0);
    EXPECT_EQ(r.data[4], 0x88);
    r = Send(disk, {0x5a, 0x10, 0x08, 0, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(r.data[4], 0x01);
    EXPECT_EQ(r.data[7], 16);
    // The long descriptor holds an eight-byte count from offset 8, so the 2 of 200000000h falls in
    // its fourth byte. The page follows at 8 + 16 = 24.
    EXPECT_EQ(r.data[11], 0x02);  // blocks 0x200000000
    EXPECT_EQ(r.data[24], 0x88);
    // 18h sets DBD and LLBAA together. DBD wins: no descriptor, and LONGLBA stays clear.
    r = Send(disk, {0x5a, 0x18, 0x08, 0, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(r.data[7], 0);
    EXPECT_EQ(r.data[4], 0x00);
    // Page control: changeable values keep code and length.
    r = Send(disk, {0x1a, 0x08, 0x48, 0, 255, 0});
    EXPECT_EQ(r.data[4], 0x88);
    EXPECT_EQ(r.data[5], 0x12);
    // In the changeable mask a set bit can be altered; 05h permits bits 2 and 0 of this byte.
    EXPECT_EQ(r.data[6], 0x05);
    // All pages, and all pages with subpages.
    r = Send(disk, {0x5a, 0x08, 0x3f, 0, 0, 0, 0, 1, 0, 0});
    std::size_t plain = r.data.size();
    r = Send(disk, {0x5a, 0x08, 0x3f, 0xff, 0, 0, 0, 1, 0, 0});
    // The extra 16 bytes match the size of the page 1Ch, subpage 01h, which a request for plain
    // pages leaves out.
    EXPECT_EQ(r.data.size(), plain + 16);
    EXPECT_EQ(Send(disk, {0x1a, 0, 0x07, 0, 255, 0}).sense[12], 0x24);
}

TEST_F(SimModeTest, SelectRefusesWhatADiskRefuses) {
    sim::SimScsiDisk disk;
    Bytes list = Send(disk, {0x1a, 0x08, 0x08, 0, 255, 0}).data;
    // An answer cannot be sent back as it came: the mode data length is reserved in a SELECT and
    // PS must be clear. Both are reset here, and two of the cases below put them back to see the
    // disk refuse them.
    list[0] = 0;
    list[4] &= 0x7f;
    // The ASC tells where the fault lies: 24h is a field in the CDB, 26h a field in the list, 1Ah
    // a wrong list length. The full list is 4 + 20 = 24 bytes, so 20 bytes cut the page short.
    struct Case {
        const char* name;
        Bytes cdb;
        Bytes list;
        std::uint8_t asc;
    } cases[] = {
        {"good", {0x15, 0x10, 0, 0, 24, 0}, list, 0},
        {"PS set", {0x15, 0x10, 0, 0, 24, 0}, [&] { Bytes b = list; b[4] |= 0x80; return b; }(), 0x26},
        {"mode data length", {0x15, 0x10, 0, 0, 24, 0}, [&] { Bytes b = list; b[0] = 23; return b; }(), 0x26},
        {"no PF", {0x15, 0x00, 0, 0, 24, 0}, list, 0x24},
        {"unchangeable bit", {0x15, 0x10, 0, 0, 24, 0}, [&] { Bytes b = list; b[6] |= 0x40; return b; }(), 0x26},
        {"wrong page length", {0x15, 0x10, 0, 0, 24, 0}, [&] { Bytes b = list; b[5] = 0x10; return b; }(), 0x26},
        {"list cut", {0x15, 0x10, 0, 0, 20, 0}, Bytes(list.begin(), list.begin() + 20), 0x1a},
    };
    for (const Case& c : cases) {
        sim::ScsiReply r = Send(disk, c.cdb, c.list);
        if (c.asc == 0) {
            EXPECT_EQ(r.status, 0) << c.name;
        } else {
            // Status 2 is CHECK CONDITION. The test stops here if it is missing, because the sense
            // bytes read next belong to a refusal.
            ASSERT_EQ(r.status, 2) << c.name;
            EXPECT_EQ(r.sense[12], c.asc) << c.name;
        }
    }
    // Saving: the SAS disk keeps the values, the translator of a SATA disk cannot.
    Bytes off = list;
    off[6] = 0x00;
    EXPECT_EQ(Send(disk, {0x15, 0x11, 0, 0, 24, 0}, off).status, 0);
    EXPECT_EQ(disk.ModePage(0x08).saved[2], 0x00);
    sim::SimSataDisk sata;
    // The SATA disk refuses the SP bit in the CDB, though the list is the one the SAS disk just
    // took. Asking it for saved values (C8h, page control 11b) gives 39h, saving not supported,
    // and page 1Ch does not exist there.
    EXPECT_EQ(Send(sata, {0x15, 0x11, 0, 0, 24, 0}, off).sense[12], 0x24);
    EXPECT_EQ(Send(sata, {0x1a, 0x08, 0xc8, 0, 255, 0}).sense[12], 0x39);
    EXPECT_EQ(Send(sata, {0x1a, 0x08, 0x1c, 0, 255, 0}).sense[12], 0x24);
}

}  // namespace
