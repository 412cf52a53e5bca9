#include "device/scsi_commands.h"

#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/globals.h"

namespace {

constexpr std::uint32_t kShortTimeout = 6;

struct Request {
    std::uint8_t cdb[16] = {};
    std::uint8_t sense[kSenseBufferSize] = {};
    ScsiCmndIo io;

    Request(std::size_t cdbLength, int direction, std::uint8_t* data, std::uint64_t dataLength, std::uint32_t timeout) {
        io.cdb = cdb;
        io.cdbLength = cdbLength;
        io.direction = direction;
        io.data = data;
        io.dataLength = dataLength;
        io.sense = sense;
        io.senseLength = sizeof sense;
        io.timeout = timeout;
    }
};

}  // namespace

int ScsiSendCommand(int fd, ScsiCmndIo* io) {
    int status = sg_io_cmnd_io_raid1(fd, io, DetailLevel);
    if (status == 7 && io->scsiStatus == kScsiStatusCheckCondition) {
        SenseDisect sense;
        scsi_do_sense_disect(io, &sense);
        int senseClass = ScsiSimpleSenseFilter(&sense);
        return (senseClass >= 1 && senseClass <= 8) ? senseClass : status;
    }
    if (status != 0) return status;
    SenseDisect sense;
    scsi_do_sense_disect(io, &sense);
    return ScsiSimpleSenseFilter(&sense);
}

int scsiStdInquiry(int fd, std::uint8_t* buffer, int length) {
    if (length < 0 || length >= 256) return -22;
    Request r(6, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x12;
    r.cdb[4] = static_cast<std::uint8_t>(length);
    RaidSgeCount = 1;
    return ScsiSendCommand(fd, &r.io);
}

int scsiInquiryVpd(int fd, int page, std::uint8_t* buffer, int length) {
    if (length < 0 || length >= 256) return -22;
    Request r(6, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), kShortTimeout);
    r.cdb[0] = 0x12;
    r.cdb[1] = 0x01;
    r.cdb[2] = static_cast<std::uint8_t>(page);
    bytes::PutBe16(std::span<std::uint8_t>(r.cdb), 3, static_cast<std::uint16_t>(length));
    if (length > 1) buffer[1] = 0;
    RaidSgeCount = 1;
    int status = ScsiSendCommand(fd, &r.io);
    if (status != 0) return status;
    if (length > 1) {
        if (buffer[1] != static_cast<std::uint8_t>(page)) return kSimpleSanityFailed;
        if (page == 0x80 && length != 2 && buffer[2] != 0) return kSimpleSanityFailed;
    }
    return 0;
}

int scsiStdGetCapacity10(int fd, std::uint8_t* buffer, int length) {
    if (length < 0 || length >= 256) return -22;
    Request r(10, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x25;
    RaidSgeCount = 1;
    return ScsiSendCommand(fd, &r.io);
}

int scsiStdGetCapacity16(int fd, std::uint8_t* buffer, int length) {
    if (length < 0 || length >= 256) return -22;
    Request r(16, kDirFromDevice, buffer, static_cast<std::uint64_t>(length), 0);
    r.cdb[0] = 0x9e;
    r.cdb[1] = 0x10;
    bytes::PutBe32(std::span<std::uint8_t>(r.cdb), 10, static_cast<std::uint32_t>(length));
    RaidSgeCount = 1;
    return ScsiSendCommand(fd, &r.io);
}

namespace {

int LogSense(int fd, int page, std::uint8_t* buffer, int allocationLength) {
    Request r(10, kDirFromDevice, buffer, static_cast<std::uint64_t>(allocationLength), kShortTimeout);
    r.cdb[0] = 0x4d;
    r.cdb[2] = static_cast<std::uint8_t>(0x40 | (page & 0x3f));
    bytes::PutBe16(std::span<std::uint8_t>(r.cdb), 7, static_cast<std::uint16_t>(allocationLength));
    RaidSgeCount = 1;
    std::memset(buffer, 0, 4);
    int status = ScsiSendCommand(fd, &r.io);
    if (status != 0) return status;
    if (page != 0 && (buffer[0] & 0x3f) != page) return kSimpleSanityFailed;
    if (bytes::GetBe16(std::span<const std::uint8_t>(buffer, 4), 2) == 0) return kSimpleSanityFailed;
    return 0;
}

}  // namespace

int scsiLogPageRead(int fd, int page, std::uint8_t* buffer, int bufferLength, int knownLength) {
    if (knownLength > bufferLength) return -5;
    int allocationLength = knownLength;
    if (knownLength < 1) {
        if (bufferLength < 4) return -5;
        int status = LogSense(fd, page, buffer, 4);
        if (status != 0) return status;
        int pageLength = bytes::GetBe16(std::span<const std::uint8_t>(buffer, 4), 2) + 4;
        allocationLength = pageLength < bufferLength ? pageLength : bufferLength;
    }
    if (allocationLength < 4) return -5;
    if (allocationLength > 0xffff) allocationLength = 0xffff;
    return LogSense(fd, page, buffer, allocationLength);
}
