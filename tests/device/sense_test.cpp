/*
 * Checks how sense data from a refused command turns into four fields, a printed line and a small
 * class number. The first test fills request structures by hand and passes the decoder's result on
 * to the filter, which picks the class. ScsiErrString puts such classes into words. The last test
 * sends an INQUIRY to a simulated disk and expects the class as its return value, with 7 for sense
 * the filter leaves at 0.
 */
#include "device/sense.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/scsi_commands.h"
#include "tests/sim/fixture.h"

namespace {

// One decoder input with its expected output. The size of `sense` matters as well as its bytes,
// since it is passed on as the number of bytes written. The first member of `want` is not
// compared.
struct DecodeCase {
    const char* name;
    std::uint8_t status;
    std::vector<std::uint8_t> sense;
    std::string wantLine;  // empty: nothing printed
    SenseDisect want;
    int wantFilter;
};

// Builds fixed-format sense (0x70) with the key in byte 2, ASC in 12, ASCQ in 13 and FRU in 14,
// then cuts or pads it to `length`. A length of 14 still holds key, ASC and ASCQ but loses the
// FRU, and the decoder must then report zeros for all four.
std::vector<std::uint8_t> Fixed(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::uint8_t fru,
                                std::size_t length) {
    std::vector<std::uint8_t> s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[12] = asc;
    s[13] = ascq;
    s[14] = fru;
    s.resize(length);
    return s;
}

TEST(SenseDecode, FormatsLengthsAndFilter) {
    // Descriptor format keeps key, ASC and ASCQ in bytes 1 to 3 and has no FRU in this header, so
    // 0 is expected for it.
    std::vector<std::uint8_t> descriptor = {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0};
    DecodeCase cases[] = {
        {"fixed medium error", 2, Fixed(3, 0x11, 0, 0x2c, 18), "SENSE = 0x03,ASC = 0x11,ASCQ = 0x00,FRU = 0x2c\n",
         {0, 3, 0x11, 0, 0x2c}, 0},
        {"descriptor invalid field", 2, descriptor, "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\n",
         {0, 5, 0x24, 0, 0}, 3},
        {"fixed but short", 2, Fixed(3, 0x11, 0, 0x2c, 14), "SENSE = 0x00,ASC = 0x00,ASCQ = 0x00,FRU = 0x00\n",
         {0, 0, 0, 0, 0}, 0},
        {"good status with stale sense", 0, Fixed(6, 0x29, 0, 0, 18), "", {0, 0, 0, 0, 0}, 0},
        {"format in progress is quiet", 2, Fixed(2, 0x04, 0x04, 0, 18), "", {0, 2, 4, 4, 0}, 1},
        {"no medium", 2, Fixed(2, 0x3a, 0, 0, 18), "SENSE = 0x02,ASC = 0x3a,ASCQ = 0x00,FRU = 0x00\n",
         {0, 2, 0x3a, 0, 0}, 6},
        {"becoming ready", 2, Fixed(2, 0x04, 0x01, 0, 18), "SENSE = 0x02,ASC = 0x04,ASCQ = 0x01,FRU = 0x00\n",
         {0, 2, 4, 1, 0}, 7},
        {"unit attention", 2, Fixed(6, 0x29, 0, 0, 18), "SENSE = 0x06,ASC = 0x29,ASCQ = 0x00,FRU = 0x00\n",
         {0, 6, 0x29, 0, 0}, 8},
        {"invalid opcode", 2, Fixed(5, 0x20, 0, 0, 18), "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n",
         {0, 5, 0x20, 0, 0}, 2},
        {"bad parameter list", 2, Fixed(5, 0x26, 0, 0, 18), "SENSE = 0x05,ASC = 0x26,ASCQ = 0x00,FRU = 0x00\n",
         {0, 5, 0x26, 0, 0}, 4},
        {"other illegal request", 2, Fixed(5, 0x21, 0, 0, 18), "SENSE = 0x05,ASC = 0x21,ASCQ = 0x00,FRU = 0x00\n",
         {0, 5, 0x21, 0, 0}, 0},
    };
    for (const DecodeCase& c : cases) {
        std::vector<std::uint8_t> buffer = c.sense;
        // The decoder gets a full 32-byte buffer whatever the case, so it has to judge short sense
        // by senseWritten and not by the buffer size.
        buffer.resize(32, 0);
        ScsiCmndIo io;
        io.sense = buffer.data();
        io.senseLength = buffer.size();
        io.senseWritten = c.sense.size();
        io.scsiStatus = c.status;
        SenseDisect out;
        testing::internal::CaptureStdout();
        scsi_do_sense_disect(&io, &out);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.wantLine) << c.name;
        EXPECT_EQ(out.senseKey, c.want.senseKey) << c.name;
        EXPECT_EQ(out.asc, c.want.asc) << c.name;
        EXPECT_EQ(out.ascq, c.want.ascq) << c.name;
        EXPECT_EQ(out.fru, c.want.fru) << c.name;
        // Works on the decoded fields, so it must run after the decoder. Format in progress prints
        // nothing but still gets class 1, and stale sense under good status gives class 0.
        EXPECT_EQ(ScsiSimpleSenseFilter(&out), c.wantFilter) << c.name;
    }
}

TEST(SenseDecode, ErrorTexts) {
    EXPECT_STREQ(ScsiErrString(0), "no error");
    // Positive numbers are sense classes, and 9 is past the last known one. Negative numbers are
    // errno values with the sign turned, so -5 reads like strerror(5).
    EXPECT_STREQ(ScsiErrString(2), "unsupported scsi opcode");
    EXPECT_STREQ(ScsiErrString(8), "unit attention reported, try again");
    EXPECT_STREQ(ScsiErrString(9), "unknown error");
    EXPECT_STREQ(ScsiErrString(-5), std::strerror(5));
}

// A refused command carries its sense class to the caller; a medium error stays a failure.
using SenseClassTest = simtest::SimTest;

// Key 5 with ASC 0x20 returns 2, the same class as in the decoder table. ASC 0x21 has class 0
// there and comes back as 7, so the caller cannot take it for success.
TEST_F(SenseClassTest, RefusedCommandReturnsItsSenseClass) {
    auto disk = std::make_shared<sim::SimScsiDisk>();
    os->Add("/dev/sdq", disk);
    int fd = os->Open("/dev/sdq", 2);
    struct Case {
        sim::ScsiReply reply;
        int want;
    } cases[] = {
        {sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00), 2},
        {sim::ScsiReply::CheckFixed(0x02, 0x3a, 0x00), 6},
        {sim::ScsiReply::CheckDescriptor(0x05, 0x24, 0x00), 3},
        {sim::ScsiReply::CheckFixed(0x03, 0x11, 0x00), 7},
        {sim::ScsiReply::CheckFixed(0x04, 0x44, 0x00), 7},
        {sim::ScsiReply::CheckFixed(0x05, 0x21, 0x00), 7},
    };
    for (const Case& c : cases) {
        // Removes the previous row's reply, so that this row's sense is the one the INQUIRY meets.
        disk->scripts.clear();
        disk->ScriptOpcode(0x12, c.reply);
        std::uint8_t buffer[36];
        testing::internal::CaptureStdout();
        EXPECT_EQ(scsiStdInquiry(fd, buffer, sizeof buffer), c.want);
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
