/*
 * Builds SCSI command blocks, sends them through sg_io_cmnd_io_raid1 and checks what comes back.
 * Most commands fill a Request and go through Send and ScsiSendCommand, which turns sense data
 * into a simple status; a few call the pass-through directly and return its raw result or just 0
 * or 1. The global RaidSgeCount must be set before each transmission, because the MegaRAID packet
 * takes it from there. The capacity helpers at the end combine these commands, choosing the short
 * or long READ CAPACITY from what scsiGetDiskType finds.
 */
#include "device/scsi_commands.h"

#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "output/console.h"

namespace {

constexpr std::uint32_t kShortTimeout = 6;
constexpr std::uint32_t kStartStopTimeout = 60;
constexpr std::uint32_t kWriteBufferTimeout = 60;
constexpr std::uint32_t kSendDiagnosticTimeout = 18000;
// Set by commands with a one-byte length field, but also applied to some whose field is wider or
// absent, such as READ CAPACITY.
constexpr int kMax6ByteLength = 255;
constexpr int kMax16BitLength = 0xffff;
// READ BUFFER(10) and WRITE BUFFER store offset and length in three bytes each.
constexpr std::uint32_t kMax24BitValue = 0xffffff;

// Owns the CDB and sense bytes that io points to, both zeroed at construction so builders set only
// nonzero fields. A copied Request would still point into the original, so it is passed by
// reference. The data buffer belongs to the caller and must outlive the send.
struct Request {
    std::uint8_t cdb[16] = {};
    std::uint8_t sense[kTurSenseBufferSize] = {};
    ScsiCmndIo io;

    Request(std::size_t cdbLength, int direction, std::uint8_t* data, std::uint64_t dataLength, std::uint32_t timeout,
            std::uint32_t senseLength = kSenseBufferSize) {
        io.cdb = cdb;
        io.cdbLength = cdbLength;
        io.direction = direction;
        io.data = data;
        io.dataLength = dataLength;
        io.sense = sense;
        io.senseLength = senseLength;
        io.timeout = timeout;
    }
    // Sized to the real CDB length, so multi-byte fields are placed within the command and not
    // within the 16-byte array.
    std::span<std::uint8_t> Cdb() { return std::span<std::uint8_t>(cdb, io.cdbLength); }
};

// sgeCount is 1 when the command moves data and 0 when it does not.
int Send(int fd, Request& r, std::uint32_t sgeCount) {
    RaidSgeCount = sgeCount;
    return ScsiSendCommand(fd, &r.io);
}

// The builders marked for it send once more after a unit attention that the pass-through's
// own retries did not clear.
int SendRetryingUnitAttention(int fd, Request& r) {
    int status = Send(fd, r, 1);
    if (status == kSimpleUnitAttention) {
        // Old sense bytes would otherwise still be there if the second attempt returns none. The
        // retry happens once; a second unit attention goes to the caller.
        std::memset(r.sense, 0, sizeof r.sense);
        status = Send(fd, r, 1);
    }
    return status;
}

// Lets callers pass null when they do not need the count.
void SetReceived(const Request& r, int* received) {
    if (received != nullptr) *received = ScsiReceivedLength(r.io);
}

// Page control sits in the top two bits and the page code in the low six: control 2 with page 0x08
// gives 0x88.
std::uint8_t PageByte(int control, int page) {
    return static_cast<std::uint8_t>(((control & 0x03) << 6) | (page & 0x3f));
}

// The page a MODE SENSE returned first must be the one asked for (unless all were asked for).
int CheckFirstPage(const std::uint8_t* buffer, int length, int received, int page, int form) {
    if (page == kAllModePages) return 0;
    // Bytes beyond what arrived are leftovers of the caller's buffer, so the offset search sees
    // only the received part.
    int available = received < length ? received : length;
    int offset = scsiModePageOffset(buffer, available, form);
    if (offset < 0) return kSimpleSanityFailed;
    if ((buffer[offset] & 0x3f) != (page & 0x3f)) return kSimpleSanityFailed;
    return 0;
}

// The page check runs only after a successful send. A length outside 0 to 255 is rejected before
// anything is sent, and received is then left unwritten.
int ModeSense6(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length, int* received) {
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(6, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x1a;
    r.cdb[2] = PageByte(control, page);
    r.cdb[3] = static_cast<std::uint8_t>(subpage);
    r.cdb[4] = static_cast<std::uint8_t>(length);
    int status = SendRetryingUnitAttention(fd, r);
    SetReceived(r, received);
    if (status != 0) return status;
    return CheckFirstPage(buffer, length, ScsiReceivedLength(r.io), page, 6);
}

// Unlike ModeSense6, this does not check which page came back; scsiModeSubpageRead10 adds that
// check itself.
int ModeSense10(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length, bool longLba,
                int* received) {
    if (length < 0 || length > kMax16BitLength) return kLengthTooLarge;
    Request r(10, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x5a;
    // The LLBAA bit permits long LBA block descriptors in the answer, which makes the descriptor
    // area larger and moves the first page.
    if (longLba) r.cdb[1] = 0x10;
    r.cdb[2] = PageByte(control, page);
    r.cdb[3] = static_cast<std::uint8_t>(subpage);
    bytes::PutBe16(r.Cdb(), 7, static_cast<std::uint16_t>(length));
    int status = SendRetryingUnitAttention(fd, r);
    SetReceived(r, received);
    return status;
}

// Precondition: at least 4 bytes of buffer and an allocation length that fits 16 bits;
// scsiLogPageRead ensures both. There is no retry after a unit attention.
int LogSense(int fd, int page, std::uint8_t* buffer, int allocationLength, int* received) {
    Request r(10, kDirFromDevice, buffer, static_cast<std::uint64_t>(allocationLength), kShortTimeout);
    r.cdb[0] = 0x4d;
    // 0x40 sets page control 01b, the cumulative values.
    r.cdb[2] = static_cast<std::uint8_t>(0x40 | (page & 0x3f));
    bytes::PutBe16(r.Cdb(), 7, static_cast<std::uint16_t>(allocationLength));
    // With the header cleared, a command that reports success without sending data fails the
    // length check below instead of passing on old bytes.
    std::memset(buffer, 0, 4);
    int status = Send(fd, r, 1);
    SetReceived(r, received);
    if (status != 0) return status;
    // Page 0 is exempt from the code comparison but, like the others, must have a nonzero page
    // length.
    if (page != 0 && (buffer[0] & 0x3f) != page) return kSimpleSanityFailed;
    if (bytes::GetBe16(std::span<const std::uint8_t>(buffer, 4), 2) == 0) return kSimpleSanityFailed;
    return 0;
}

}  // namespace

// Reduces a pass-through result to one status: 0 for success, otherwise a sense class or the
// pass-through's own status. Sense is examined after a success too, so a command can fail on its
// sense data alone.
int ScsiSendCommand(int fd, ScsiCmndIo* io) {
    int status = sg_io_cmnd_io_raid1(fd, io, DetailLevel);
    if (status == 7 && io->scsiStatus == kScsiStatusCheckCondition) {
        SenseDisect sense;
        scsi_do_sense_disect(io, &sense);
        int senseClass = ScsiSimpleSenseFilter(&sense);
        // Only classes 1 to 8 replace the status. If the filter finds nothing to report, 7 stays,
        // so a check condition never turns into success.
        return (senseClass >= 1 && senseClass <= 8) ? senseClass : status;
    }
    if (status != 0) return status;
    SenseDisect sense;
    scsi_do_sense_disect(io, &sense);
    return ScsiSimpleSenseFilter(&sense);
}

// Requested length minus residual: 512 asked with a residual of 480 means 32 arrived. A residual
// at or above the length gives 0, a negative one is ignored, and the result is capped to fit an
// int.
int ScsiReceivedLength(const ScsiCmndIo& io) {
    std::uint64_t length = io.dataLength;
    if (io.residual > 0) {
        std::uint64_t residual = static_cast<std::uint64_t>(io.residual);
        length = residual >= length ? 0 : length - residual;
    }
    return length > 0x7fffffffull ? 0x7fffffff : static_cast<int>(length);
}

// Callers get no count of received bytes here, which is why they zero the buffer beforehand.
int scsiStdInquiry(int fd, std::uint8_t* buffer, int length) {
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(6, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x12;
    r.cdb[4] = static_cast<std::uint8_t>(length);
    return Send(fd, r, 1);
}

// Beyond the send status, the returned page code must match the one asked for, since some devices
// answer with other data. For the serial number page 0x80 the high byte of the page length must be
// zero as well.
int scsiInquiryVpd(int fd, int page, std::uint8_t* buffer, int length) {
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(6, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x12;
    r.cdb[1] = 0x01;
    r.cdb[2] = static_cast<std::uint8_t>(page);
    bytes::PutBe16(r.Cdb(), 3, static_cast<std::uint16_t>(length));
    // A one-byte buffer has no byte 1 to clear or to check.
    if (length > 1) buffer[1] = 0;
    int status = Send(fd, r, 1);
    if (status != 0) return status;
    if (length > 1) {
        if (buffer[1] != static_cast<std::uint8_t>(page)) return kSimpleSanityFailed;
        // A two-byte buffer has no byte 2 to look at.
        if (page == 0x80 && length != 2 && buffer[2] != 0) return kSimpleSanityFailed;
    }
    return 0;
}

// READ CAPACITY(10) has no allocation length in its CDB, so the length only bounds the transfer.
// received is zeroed first and therefore valid even when the length is refused; callers test it
// for 8 bytes before using both values.
int scsiStdGetCapacity10(int fd, std::uint8_t* buffer, int length, int* received) {
    if (received != nullptr) *received = 0;
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(10, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x25;
    int status = Send(fd, r, 1);
    SetReceived(r, received);
    return status;
}

int scsiStdGetCapacity16(int fd, std::uint8_t* buffer, int length, int* received) {
    if (received != nullptr) *received = 0;
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(16, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x9e;
    // The opcode is shared by several service actions, and 0x10 selects READ CAPACITY(16).
    r.cdb[1] = 0x10;
    bytes::PutBe32(r.Cdb(), 10, static_cast<std::uint32_t>(length));
    int status = Send(fd, r, 1);
    SetReceived(r, received);
    return status;
}

// A knownLength of 1 or more is used as it is, in one transfer. Zero or less makes a first read of
// the 4-byte header to learn the size: a page length of 512 leads to a second read of 516 bytes,
// or of bufferLength if that is smaller.
int scsiLogPageRead(int fd, int page, std::uint8_t* buffer, int bufferLength, int knownLength, int* received) {
    if (received != nullptr) *received = 0;
    if (knownLength > bufferLength) return kLogBufferTooSmall;
    int allocationLength = knownLength;
    if (knownLength < 1) {
        if (bufferLength < 4) return kLogBufferTooSmall;
        int status = LogSense(fd, page, buffer, 4, received);
        if (status != 0) return status;
        int pageLength = bytes::GetBe16(std::span<const std::uint8_t>(buffer, 4), 2) + 4;
        allocationLength = pageLength < bufferLength ? pageLength : bufferLength;
    }
    // The page code and length checks read the 4-byte header, which a shorter buffer lacks.
    if (allocationLength < 4) return kLogBufferTooSmall;
    // The allocation length field in the CDB has 16 bits; a larger value would be cut to its low
    // part.
    if (allocationLength > kMax16BitLength) allocationLength = kMax16BitLength;
    return LogSense(fd, page, buffer, allocationLength, received);
}

int scsiModePageRead6(int fd, int page, int control, std::uint8_t* buffer, int length, int* received) {
    return ModeSense6(fd, page, 0, control, buffer, length, received);
}

int scsiModeSubpageRead6(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length,
                         int* received) {
    return ModeSense6(fd, page, subpage, control, buffer, length, received);
}

int scsiModePageRead10(int fd, int page, int control, std::uint8_t* buffer, int length, int* received) {
    return ModeSense10(fd, page, 0, control, buffer, length, false, received);
}

// Asks for long descriptors only when the last LBA exceeds the short limit, so small disks get the
// ordinary request.
int scsiModePageReadLong(int fd, int page, int control, std::uint8_t* buffer, int length, std::uint64_t lastLba,
                         int* received) {
    return ModeSense10(fd, page, 0, control, buffer, length, lastLba > kMaxShortLastLba, received);
}

int scsiModeSubpageRead10(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length,
                          std::uint64_t lastLba, int* received) {
    // Starts at zero, so a refused length reports 0 bytes, and the count is there for the page
    // check even when the caller passes null.
    int got = 0;
    int status = ModeSense10(fd, page, subpage, control, buffer, length, lastLba > kMaxShortLastLba, &got);
    if (received != nullptr) *received = got;
    if (status != 0) return status;
    return CheckFirstPage(buffer, length, got, page, 10);
}

// Works on a buffer laid out as MODE SENSE(6) returned it and changes it in place before sending.
// Refuses a buffer whose first page would start at or past its end.
int scsiModePageWrite6(int fd, int save, std::uint8_t* buffer, int length) {
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    if (buffer == nullptr || length < 4) return kSimpleSanityFailed;
    // Byte 3 is the block descriptor length: with 8 descriptor bytes the page starts at 12, after
    // the 4-byte header.
    int firstPage = buffer[3] + 4;
    if (firstPage >= length) return kSimpleSanityFailed;
    // The mode data length is reserved in MODE SELECT, and the PS bit of a page is too, so the
    // values a MODE SENSE left there must be cleared. Only the first page is treated.
    buffer[0] = 0;
    buffer[firstPage] &= 0x7f;
    Request r(6, kDirToDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x15;
    // 0x10 marks the data as standard page format; the low bit asks the disk to save the pages.
    r.cdb[1] = static_cast<std::uint8_t>(0x10 | (save & 0x01));
    r.cdb[4] = static_cast<std::uint8_t>(length);
    return Send(fd, r, 1);
}

// The same preparation as scsiModePageWrite6 for the 10-byte layout: an 8-byte header, a two-byte
// data length to clear, and the descriptor length in bytes 6 and 7.
int scsiModePageWrite10(int fd, int save, std::uint8_t* buffer, int length) {
    if (length < 0 || length > kMax16BitLength) return kLengthTooLarge;
    if (buffer == nullptr || length < 8) return kSimpleSanityFailed;
    int firstPage = bytes::GetBe16(std::span<const std::uint8_t>(buffer, 8), 6) + 8;
    if (firstPage >= length) return kSimpleSanityFailed;
    buffer[0] = 0;
    buffer[1] = 0;
    buffer[firstPage] &= 0x7f;
    Request r(10, kDirToDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x55;
    r.cdb[1] = static_cast<std::uint8_t>(0x10 | (save & 0x01));
    bytes::PutBe16(r.Cdb(), 7, static_cast<std::uint16_t>(length));
    return Send(fd, r, 1);
}

// Offset and length are written high byte first, so offset 0x012345 becomes 01 23 45. Larger
// values are refused because they would silently address another place.
int scsiReadBufferCmd(int fd, int mode, int bufferId, std::uint32_t offset, std::uint8_t* data, std::uint32_t length) {
    if (offset > kMax24BitValue || length > kMax24BitValue) return kLengthTooLarge;
    Request r(10, kDirFromDevice, data, length, kShortTimeout);
    r.cdb[0] = 0x3c;
    r.cdb[1] = static_cast<std::uint8_t>(mode & 0x1f);
    r.cdb[2] = static_cast<std::uint8_t>(bufferId);
    r.cdb[3] = static_cast<std::uint8_t>(offset >> 16);
    r.cdb[4] = static_cast<std::uint8_t>(offset >> 8);
    r.cdb[5] = static_cast<std::uint8_t>(offset);
    r.cdb[6] = static_cast<std::uint8_t>(length >> 16);
    r.cdb[7] = static_cast<std::uint8_t>(length >> 8);
    r.cdb[8] = static_cast<std::uint8_t>(length);
    return SendRetryingUnitAttention(fd, r);
}

// The offset has 64 bits and the length 32 bits in this CDB, so no range check is needed.
int scsiReadBuffer16Cmd(int fd, int mode, int bufferId, std::uint64_t offset, std::uint8_t* data,
                        std::uint32_t length) {
    Request r(16, kDirFromDevice, data, length, kShortTimeout);
    r.cdb[0] = 0x9b;
    r.cdb[1] = static_cast<std::uint8_t>(mode & 0x1f);
    bytes::PutBe64(r.Cdb(), 2, offset);
    bytes::PutBe32(r.Cdb(), 10, length);
    r.cdb[14] = static_cast<std::uint8_t>(bufferId);
    return SendRetryingUnitAttention(fd, r);
}

// Sent a single time: a unit attention is returned to the caller rather than answered with a
// second write.
int scsiWriteBufferCmd(int fd, int mode, int bufferId, std::uint32_t offset, std::uint8_t* data,
                       std::uint32_t length) {
    if (offset > kMax24BitValue || length > kMax24BitValue) return kLengthTooLarge;
    Request r(10, kDirToDevice, data, length, kWriteBufferTimeout);
    r.cdb[0] = 0x3b;
    r.cdb[1] = static_cast<std::uint8_t>(mode);
    r.cdb[2] = static_cast<std::uint8_t>(bufferId);
    r.cdb[3] = static_cast<std::uint8_t>(offset >> 16);
    r.cdb[4] = static_cast<std::uint8_t>(offset >> 8);
    r.cdb[5] = static_cast<std::uint8_t>(offset);
    r.cdb[6] = static_cast<std::uint8_t>(length >> 16);
    r.cdb[7] = static_cast<std::uint8_t>(length >> 8);
    r.cdb[8] = static_cast<std::uint8_t>(length);
    return Send(fd, r, 1);
}

// Length 0 sends no data phase: no buffer, no direction and a scatter-gather count of 0.
int scsiSendDiagCmd(int fd, int code, std::uint8_t* data, int length) {
    if (length < 0 || length > kMax16BitLength) return kLengthTooLarge;
    Request r(6, length > 0 ? kDirToDevice : kDirNone, length > 0 ? data : nullptr, static_cast<std::uint64_t>(length),
              kSendDiagnosticTimeout);
    r.cdb[0] = 0x1d;
    // 0xff requests the default self-test, 0 marks the parameter list as page format, and another
    // code goes into the top three bits, so code 2 gives 0x40.
    if (code == 0xff) r.cdb[1] = 0x04;
    else if (code == 0) r.cdb[1] = 0x10;
    else r.cdb[1] = static_cast<std::uint8_t>((code & 0x07) << 5);
    bytes::PutBe16(r.Cdb(), 3, static_cast<std::uint16_t>(length));
    return Send(fd, r, length > 0 ? 1 : 0);
}

int scsiRecvDiagCmd(int fd, int pcv, int page, std::uint8_t* data, int length) {
    if (length < 0 || length > kMax16BitLength) return kLengthTooLarge;
    Request r(6, kDirFromDevice, data, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x1c;
    r.cdb[1] = static_cast<std::uint8_t>(pcv);
    r.cdb[2] = static_cast<std::uint8_t>(page);
    bytes::PutBe16(r.Cdb(), 3, static_cast<std::uint16_t>(length));
    return Send(fd, r, 1);
}

// The sense bytes arrive as ordinary data in the caller's buffer, apart from the sense area of the
// Request that belongs to this command itself.
int scsiRequestSenseRaw(int fd, std::uint8_t* data, int length, int* received) {
    if (received != nullptr) *received = 0;
    if (length < 0 || length > kMax6ByteLength) return kLengthTooLarge;
    Request r(6, kDirFromDevice, data, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x03;
    r.cdb[4] = static_cast<std::uint8_t>(length);
    int status = Send(fd, r, 1);
    SetReceived(r, received);
    return status;
}

// Bypasses ScsiSendCommand, so the raw pass-through status is returned and the unfiltered sense
// goes to summary, filled on failure as well. scsiTurClass can then grade it.
int scsiTurCmd(int fd, SenseDisect* summary) {
    Request r(6, kDirNone, nullptr, 0, kShortTimeout, kTurSenseBufferSize);
    r.cdb[0] = 0x00;
    // Set by hand because this path does not go through Send.
    RaidSgeCount = 0;
    int status = sg_io_cmnd_io_raid1(fd, &r.io, DetailLevel);
    scsi_do_sense_disect(&r.io, summary);
    return status;
}

// Any nonzero start spins the disk up and zero stops it. The result is the pass-through status,
// not a sense class.
int scsiStartStopCmd(int fd, int start) {
    Request r(6, kDirNone, nullptr, 0, kStartStopTimeout);
    r.cdb[0] = 0x1b;
    r.cdb[4] = start != 0 ? 1 : 0;
    RaidSgeCount = 0;
    int status = sg_io_cmnd_io_raid1(fd, &r.io, DetailLevel);
    if (status != 0) {
        SenseDisect sense;
        scsi_do_sense_disect(&r.io, &sense);
    }
    return status;
}

// The length field has 32 bits, so it is not checked here; received tells how much of the list
// arrived.
int scsiReadDefectData12(int fd, std::uint8_t* data, std::uint32_t length, int* received) {
    Request r(12, kDirFromDevice, data, length, 0);
    r.cdb[0] = 0xb7;
    r.cdb[1] = 0x0d;
    bytes::PutBe32(r.Cdb(), 6, length);
    int status = Send(fd, r, 1);
    SetReceived(r, received);
    return status;
}

// Every failure, including a negative length, collapses to 1, so the cause cannot be told from the
// result.
int scsiFormatUnitCmd(int fd, std::uint8_t* parameterList, int length) {
    if (length < 0) return 1;
    Request r(6, length > 0 ? kDirToDevice : kDirNone, length > 0 ? parameterList : nullptr,
              static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x04;
    r.cdb[1] = 0x10;
    RaidSgeCount = length > 0 ? 1 : 0;
    return sg_io_cmnd_io_raid1(fd, &r.io, DetailLevel) != 0 ? 1 : 0;
}

// Finds the first page behind the header and block descriptors, or returns -1. Any form other than
// 10 is read as the 6-byte layout. For that layout with 8 descriptor bytes the offset is 12, and
// 14 bytes must be present.
int scsiModePageOffset(const std::uint8_t* modeData, int bufferLength, int form) {
    if (modeData == nullptr) return -1;
    int headerLength = form == 10 ? 8 : 4;
    if (bufferLength < headerLength) {
        ConsolePrint("scsiModePageOffset: raw_curr too small, offset=%d resp_len=%d bd_len=%d\n", headerLength, 0, 0);
        return -1;
    }
    std::span<const std::uint8_t> header(modeData, static_cast<std::size_t>(headerLength));
    int responseLength = 0;
    int descriptorLength = 0;
    if (form == 10) {
        // The mode data length does not count its own field, which is two bytes here and one byte
        // in the short form.
        responseLength = bytes::GetBe16(header, 0) + 2;
        descriptorLength = bytes::GetBe16(header, 6);
    } else {
        responseLength = modeData[0] + 1;
        descriptorLength = modeData[3];
    }
    int offset = descriptorLength + headerLength;
    // Two bytes beyond the offset are required so that a caller can read both page code and page
    // length. The buffer and the length claimed by the disk are tested separately, since either
    // can be the shorter one.
    if (offset + 2 > bufferLength) {
        ConsolePrint("scsiModePageOffset: raw_curr too small, offset=%d resp_len=%d bd_len=%d\n", offset,
                     responseLength, descriptorLength);
        return -1;
    }
    if (offset + 2 > responseLength) {
        ConsolePrint("scsiModePageOffset: response length too short, resp_len=%d offset=%d bd_len=%d\n",
                     responseLength, offset, descriptorLength);
        return -1;
    }
    return offset;
}

// Sets needLongLba to 1 when the disk needs 64-bit addressing. SCSI disks are judged by their last
// LBA and ATA disks by their IDENTIFY data. A failed INQUIRY returns its own status with the
// output unwritten; later failures return 1.
int scsiGetDiskType(int fd, std::uint8_t* needLongLba) {
    std::uint8_t inquiry[100] = {};
    int status = scsiStdInquiry(fd, inquiry, sizeof inquiry);
    if (status != 0) return status;
    *needLongLba = 0;
    if (!StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA")) {
        std::uint8_t capacity[32] = {};
        int received = 0;
        // The decision needs the whole last LBA; a shorter answer would pass for a small disk.
        if (scsiStdGetCapacity10(fd, capacity, sizeof capacity, &received) != 0 || received < 4) return 1;
        *needLongLba = bytes::GetBe32(std::span<const std::uint8_t>(capacity), 0) > kMaxShortLastLba ? 1 : 0;
        return 0;
    }
    std::uint8_t identify[512] = {};
    if (IsFataDisk == 1) {
        std::uint8_t page[4 + 512] = {};
        int received = 0;
        if (scsiLogPageRead(fd, 0x31, page, sizeof page, sizeof page, &received) != 0) return 1;
        // received cannot exceed the 516 bytes asked for, so at most 512 are copied; missing ones
        // stay zero.
        if (received > 4) std::memcpy(identify, page + 4, static_cast<std::size_t>(received - 4));
    } else if (AtaIdentifyDevice(fd, identify) != 0) {
        return 1;
    }
    // Word 102 holds bits 32-47 of the 48-bit capacity.
    *needLongLba = bytes::GetLe16(std::span<const std::uint8_t>(identify), 204) != 0 ? 1 : 0;
    return 0;
}

namespace {

// The last LBA and block length from the READ CAPACITY form this disk needs.
int ReadDiskCapacity(int fd, std::uint64_t* lastLba, std::uint32_t* blockLength) {
    std::uint8_t needLong = 0;
    if (scsiGetDiskType(fd, &needLong) != 0) return 1;
    std::uint8_t capacity[32] = {};
    std::span<const std::uint8_t> cap(capacity);
    int received = 0;
    // Both values must have arrived: bytes never sent are no capacity.
    if (needLong != 0) {
        if (scsiStdGetCapacity16(fd, capacity, sizeof capacity, &received) != 0 || received < 12) return 1;
        *lastLba = bytes::GetBe64(cap, 0);
        *blockLength = bytes::GetBe32(cap, 8);
    } else {
        if (scsiStdGetCapacity10(fd, capacity, sizeof capacity, &received) != 0 || received < 8) return 1;
        *lastLba = bytes::GetBe32(cap, 0);
        *blockLength = bytes::GetBe32(cap, 4);
    }
    return 0;
}

}  // namespace

// Gives the address of the last block, so the number of blocks is one more.
int scsiGetMaxLba(int fd, std::uint64_t* lastLba) {
    std::uint32_t blockLength = 0;
    return ReadDiskCapacity(fd, lastLba, &blockLength);
}

// Repeats the whole sequence of commands; nothing is kept from an earlier scsiGetMaxLba.
int scsiGetBlockSize(int fd, std::uint32_t* blockLength) {
    std::uint64_t lastLba = 0;
    return ReadDiskCapacity(fd, &lastLba, blockLength);
}

// Has its own retry after a unit attention because SendRetryingUnitAttention sends with a
// scatter-gather count of 1, while this command moves no data.
int scsiTestUnitReady(int fd) {
    Request r(6, kDirNone, nullptr, 0, kShortTimeout);
    r.cdb[0] = 0x00;
    int status = Send(fd, r, 0);
    if (status == kSimpleUnitAttention) {
        std::memset(r.sense, 0, sizeof r.sense);
        status = Send(fd, r, 0);
    }
    return status;
}

// Condenses a summary into 0 for no sense, 9 for not ready, 8 for unit attention and 1 for the
// rest.
int scsiTurClass(const SenseDisect& summary) {
    if (summary.senseKey == kSenseKeyNotReady) return 9;
    // A medium error with 31/00, medium format corrupted, is graded like a disk that is not ready,
    // so it must be caught before the general case returns 1.
    if (summary.senseKey == 3 && summary.asc == 0x31 && summary.ascq == 0x00) return 9;
    if (summary.senseKey == kSenseKeyUnitAttention) return 8;
    return summary.senseKey != 0 ? 1 : 0;
}

// Reads bytes 4 and 5 of VPD page 0xb1, so 0x1c20 is 7200. The standard uses 1 for a non-rotating
// medium and 0 for a rate not reported, which is also what a short answer yields in the zeroed
// buffer.
int scsiGetRotationRate(int fd, int* rate) {
    std::uint8_t page[100] = {};
    int status = scsiInquiryVpd(fd, 0xb1, page, sizeof page);
    if (status != 0) return status;
    *rate = bytes::GetBe16(std::span<const std::uint8_t>(page), 4);
    return 0;
}
