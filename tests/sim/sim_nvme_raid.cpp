/*
 * Answers ioctl calls as an NVMe device or a MegaRAID controller would, working on the raw memory
 * the caller passes. The NVMe side logs a passthrough command and returns a preset errno or
 * status. The controller side checks one of two packet layouts, looks up the target disk, passes
 * it the CDB as a ScsiCommand, and copies the reply's data and status back into the caller's
 * packet. Requests are logged before their outcome is decided, so refused ones appear in the log
 * too.
 */
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/sim/sim.h"

namespace sim {

namespace {

constexpr unsigned long kMegasasIocFirmware = 0xC1944D01ul;
constexpr unsigned long kMegaIocLegacy = 0xC06E6D00ul;
constexpr std::uint8_t kMfiStatScsiDoneWithError = 0x2d;
constexpr std::uint8_t kMfiStatInvalidCmd = 0x01;
constexpr std::uint8_t kMfiStatDeviceNotFound = 0x0c;

// Values are assembled byte by byte because the packet fields sit at unaligned offsets. Bytes 34
// 12 give 0x1234 whatever the host's byte order.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) { return std::uint32_t{Le16(p)} | (std::uint32_t{Le16(p + 2)} << 16); }
std::uint64_t Le64(const std::uint8_t* p) { return std::uint64_t{Le32(p)} | (std::uint64_t{Le32(p + 4)} << 32); }

}  // namespace

int SimNvmeDisk::Ioctl(SimOs&, unsigned long request, void* arg) {
    CommandRecord record;
    record.request = request;
    if (request == NVME_IOCTL_ID) {
        record.route = "NVME_ID";
        log.push_back(record);
        return static_cast<int>(namespaceId);
    }
    if (request == NVME_IOCTL_ADMIN_CMD || request == NVME_IOCTL_IO_CMD) {
        auto* cmd = static_cast<nvme_passthru_cmd*>(arg);
        record.route = request == NVME_IOCTL_ADMIN_CMD ? "NVME_ADMIN" : "NVME_IO";
        // The first 64 bytes hold the command itself; timeout_ms and result follow them in
        // nvme_passthru_cmd, so the timeout is recorded separately.
        record.cdb.assign(reinterpret_cast<std::uint8_t*>(cmd), reinterpret_cast<std::uint8_t*>(cmd) + 64);
        record.transferLength = cmd->data_len;
        record.timeoutMs = cmd->timeout_ms;
        log.push_back(record);
        // A nonzero adminErrno models a failing ioctl and takes precedence. Otherwise adminStatus
        // becomes the return value, where a positive number is an NVMe status and not an errno.
        if (adminErrno != 0) {
            errno = adminErrno;
            return -1;
        }
        return static_cast<int>(adminStatus);
    }
    record.route = "IOCTL";
    log.push_back(record);
    errno = ENOTTY;
    return -1;
}

// A controller speaks just one dialect, picked by legacy_. The other dialect's request code falls
// through to ENOTTY, which lets a caller probe for the right interface.
int SimMegaRaid::Ioctl(SimOs&, unsigned long request, void* arg) {
    if (!legacy_ && request == kMegasasIocFirmware) return SasFrame(static_cast<std::uint8_t*>(arg));
    if (legacy_ && request == kMegaIocLegacy) return LegacyBlock(static_cast<std::uint8_t*>(arg));
    CommandRecord record;
    record.route = "IOCTL";
    record.request = request;
    log.push_back(record);
    errno = ENOTTY;
    return -1;
}

int SimMegaRaid::SasFrame(std::uint8_t* packet) {
    std::uint8_t* frame = packet + 20;
    std::uint32_t sglOffset = Le32(packet + 4);
    std::uint32_t sgeCount = Le32(packet + 8);
    CommandRecord record;
    record.route = "MEGASAS";
    record.request = kMegasasIocFirmware;
    record.target = frame[4];
    std::uint8_t cdbLength = frame[6];
    // A malformed frame is reported the firmware's way: the ioctl succeeds and byte 2 of the frame
    // carries the status. The CDB has room for 16 bytes, from 32 up to the scatter list at 48,
    // hence both limits.
    if (frame[0] != 0x04 || cdbLength < 6 || cdbLength > 16 || sglOffset != 48 || sgeCount > 1) {
        log.push_back(record);
        frame[2] = kMfiStatInvalidCmd;
        return 0;
    }
    record.cdb.assign(frame + 32, frame + 32 + cdbLength);
    std::uint32_t length = Le32(frame + 20);
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(Le64(packet + 148)));
    std::uint64_t iovLength = Le64(packet + 156);
    // A command without data needs no buffer. With data, the single buffer must cover the whole
    // transfer, so a length of 512 with an iovLength of 256 ends in EFAULT before memory is
    // touched.
    if (length != 0 && (sgeCount != 1 || data == nullptr || iovLength < length)) {
        log.push_back(record);
        errno = EFAULT;
        return -1;
    }
    record.transferLength = length;
    bool read = (Le16(frame + 16) & 0x10) != 0;
    record.direction = length == 0 ? 0 : (read ? 1 : 2);
    log.push_back(record);
    auto it = targets.find(frame[4]);
    // An absent target is also a firmware status with a return of 0, so callers must look at the
    // frame and not just at the return value.
    if (it == targets.end()) {
        frame[2] = kMfiStatDeviceNotFound;
        return 0;
    }
    ScsiCommand command;
    command.cdb = record.cdb;
    command.transferLength = length;
    command.direction = record.direction;
    if (length > 0) command.dataOut.assign(data, data + length);
    // The disk's own log gets a copy that includes the outgoing bytes, while the controller's
    // record holds just the header facts.
    CommandRecord diskRecord = record;
    diskRecord.dataOut = command.dataOut;
    it->second->log.push_back(diskRecord);
    ScsiReply reply = it->second->Handle(command);
    if (read && length > 0 && !reply.data.empty()) std::memcpy(data, reply.data.data(), std::min<std::size_t>(reply.data.size(), length));
    frame[3] = reply.status;
    // The override is applied after the disk has run the command, so a forced failure still leaves
    // the disk's state changed and its data copied.
    frame[2] = (failCommandStatus != 0) ? failCommandStatus
                                        : ((reply.status != 0 || reply.hostStatus != 0) ? kMfiStatScsiDoneWithError : 0);
    return 0;
}

int SimMegaRaid::LegacyBlock(std::uint8_t* block) {
    std::uint8_t* pthru = block + 42;
    CommandRecord record;
    record.route = "MEGADEV";
    record.request = kMegaIocLegacy;
    record.target = pthru[3];
    std::uint8_t cdbLength = pthru[16];
    // The CDB field spans bytes 6 to 15 of the pass-through and its length sits at byte 16, so 10
    // is the longest CDB that fits. Unlike SasFrame, bad layouts fail the ioctl itself with errno.
    if (block[8] != 0x80 || block[24] != 0x03 || cdbLength < 6 || cdbLength > 10) {
        log.push_back(record);
        errno = EINVAL;
        return -1;
    }
    // The mailbox must point at the pass-through part of this very block.
    if (Le32(block + 24 + 8) != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pthru))) {
        log.push_back(record);
        errno = EFAULT;
        return -1;
    }
    record.cdb.assign(pthru + 6, pthru + 6 + cdbLength);
    std::uint32_t length = Le32(pthru + 56);
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(Le64(block + 102)));
    // The buffer address is given twice, as 32 bits in the pass-through and as 64 bits at offset
    // 102. The low halves must agree; the 64-bit one is used for the copy.
    if (length != 0 && (data == nullptr || Le32(pthru + 52) != static_cast<std::uint32_t>(Le64(block + 102)))) {
        log.push_back(record);
        errno = EFAULT;
        return -1;
    }
    record.transferLength = length;
    log.push_back(record);
    auto it = targets.find(pthru[3]);
    if (it == targets.end()) {
        pthru[51] = 0x02;
        return 0;
    }
    ScsiCommand command;
    command.cdb = record.cdb;
    command.transferLength = length;
    command.direction = length == 0 ? 0 : 1;
    if (length > 0) command.dataOut.assign(data, data + length);
    it->second->log.push_back(record);
    ScsiReply reply = it->second->Handle(command);
    if (length > 0 && !reply.data.empty())
        std::memcpy(data, reply.data.data(), std::min<std::size_t>(reply.data.size(), length));
    pthru[51] = reply.status;
    return 0;
}

}  // namespace sim
