/*
 * Simulates a SCSI disk reached through SG_IO and a few smaller ioctls. Ioctl validates the sg
 * header, turns it into a ScsiCommand, logs it and calls Handle, then translates the ScsiReply
 * back into header fields. Handle lets pending unit attentions and scripted replies pre-empt
 * Execute, which dispatches on the opcode to methods that build answers from the disk's fields.
 * RAID controllers call Handle directly, so it must not depend on anything in the sg header.
 */
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/sim/sim.h"

namespace sim {

namespace {

constexpr unsigned long kSgIo = 0x2285;
constexpr unsigned long kGetIdLun = 0x5382;
constexpr unsigned long kPrivateDiskType = 0xC0045040ul;
constexpr std::uint16_t kDriverSense = 0x08;

// Short text is filled with spaces and long text is cut, without a terminator: "A1" in a 4-byte
// field becomes 'A', '1' and two spaces.
void PutPadded(Bytes& b, std::size_t offset, std::size_t length, const std::string& text) {
    for (std::size_t i = 0; i < length; ++i) b[offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

ScsiReply InvalidOpcode() { return ScsiReply::CheckFixed(0x05, 0x20, 0x00); }
ScsiReply InvalidField() { return ScsiReply::CheckFixed(0x05, 0x24, 0x00); }

std::uint32_t Be16(const Bytes& b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t Be32(const Bytes& b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

// Asking for less than is available is not an error in SCSI; the data is simply shortened. Length
// fields inside it are set beforehand and keep the full size, which tells the caller how much to
// ask for next time.
ScsiReply Cut(ScsiReply reply, std::size_t allocation) {
    if (reply.data.size() > allocation) reply.data.resize(allocation);
    return reply;
}

}  // namespace

void AddSasModePages(std::map<std::pair<std::uint8_t, std::uint8_t>, SimModePage>& pages);

SimScsiDisk::SimScsiDisk() { AddSasModePages(modePages); }

// Scripts are tried in the order they were added. A positive times is the number of uses, 0
// disables the entry and a negative value lets it answer without limit.
void SimScsiDisk::Script(std::function<bool(const ScsiCommand&)> match, ScsiReply reply, int times) {
    scripts.push_back({std::move(match), std::move(reply), times});
}

void SimScsiDisk::ScriptOpcode(std::uint8_t opcode, ScsiReply reply, int times) {
    // The test for an empty CDB comes first because the comparison reads byte 0.
    Script([opcode](const ScsiCommand& c) { return !c.cdb.empty() && c.cdb[0] == opcode; }, std::move(reply), times);
}

// Replaces the pending count and does not add to it. A negative count keeps the condition raised
// until this is called again.
void SimScsiDisk::QueueUnitAttention(int count) { pendingUnitAttentions = count; }

// The order matters: while a unit attention is pending it answers whatever command arrives, and
// neither a script's counter nor the disk's state changes. With one attention queued and a script
// for the same opcode, the first call gets the attention and the second gets the script.
ScsiReply SimScsiDisk::Handle(const ScsiCommand& command) {
    if (pendingUnitAttentions != 0) {
        if (pendingUnitAttentions > 0) --pendingUnitAttentions;
        return ScsiReply::CheckFixed(0x06, 0x29, 0x00);
    }
    for (ScriptedReply& script : scripts) {
        // Used-up entries are skipped, not removed, so a later script for the same command takes
        // over, or Execute if there is none.
        if (script.times == 0 || !script.match(command)) continue;
        if (script.times > 0) --script.times;
        return script.reply;
    }
    return Execute(command);
}

ScsiReply SimScsiDisk::Execute(const ScsiCommand& command) {
    switch (command.cdb[0]) {
        case 0x00: return spinning ? ScsiReply::Good() : ScsiReply::CheckFixed(0x02, 0x04, 0x02);
        case 0x03: return RequestSense(command);
        case 0x12: return Inquiry(command);
        case 0x15:
        case 0x55: return ModeSelect(command);
        case 0x1a:
        case 0x5a: return ModeSense(command);
        case 0x1b: return StartStopUnit(command);
        case 0xb7: return ReadDefectData12(command);
        case 0x25: return ReadCapacity10(command);
        case 0x9e:
            // Opcode 0x9e is shared by several commands; the low five bits of byte 1 hold the
            // service action, and 0x10 selects READ CAPACITY(16).
            if ((command.cdb[1] & 0x1f) == 0x10) return ReadCapacity16(command);
            return InvalidField();
        case 0x4d: return LogSense(command);
        default: return InvalidOpcode();
    }
}

ScsiReply SimScsiDisk::Inquiry(const ScsiCommand& command) {
    std::size_t allocation = Be16(command.cdb, 3);
    bool evpd = (command.cdb[1] & 0x01) != 0;
    std::uint8_t page = command.cdb[2];
    if (!evpd) {
        // A page code makes sense only together with EVPD, so a standard inquiry that names one is
        // refused.
        if (page != 0) return InvalidField();
        Bytes data(128, 0);
        data[0] = peripheral;
        data[2] = 0x06;
        data[3] = 0x12;
        data[4] = static_cast<std::uint8_t>(data.size() - 5);
        PutPadded(data, 8, 8, vendor);
        PutPadded(data, 16, 16, product);
        PutPadded(data, 32, 4, revision);
        // Extra bytes are laid over the finished standard data, so they can replace the fields
        // above as well as extend it. Four bytes at offset 140 would grow the data from 128 to
        // 144.
        for (const auto& [offset, bytes] : inquiryExtra) {
            if (offset + bytes.size() > data.size()) data.resize(offset + bytes.size(), 0);
            std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(offset));
        }
        // Computed again because the extras may have changed the size. The field counts what
        // follows byte 4, so 128 bytes give 123, and it is held at 255 since it is one byte wide.
        data[4] = static_cast<std::uint8_t>(std::min<std::size_t>(data.size() - 5, 255));
        return Cut(ScsiReply::Good(data), allocation);
    }
    switch (page) {
        case 0x00: {
            // The last two bytes are the supported pages and byte 3 is their count. Both must be
            // kept in step with the cases of this switch.
            Bytes data = {peripheral, 0x00, 0x00, 0x02, 0x00, 0x80};
            return Cut(ScsiReply::Good(data), allocation);
        }
        case 0x80: {
            Bytes data(4 + serial.size(), 0);
            data[0] = peripheral;
            data[1] = 0x80;
            // The length field is a single byte, so a serial may have at most 255 characters.
            data[3] = static_cast<std::uint8_t>(serial.size());
            std::copy(serial.begin(), serial.end(), data.begin() + 4);
            return Cut(ScsiReply::Good(data), allocation);
        }
        default: return InvalidField();
    }
}

ScsiReply SimScsiDisk::ReadCapacity10(const ScsiCommand&) {
    Bytes data(8, 0);
    // An address too large for 32 bits is reported as 0xffffffff, the standard signal to use READ
    // CAPACITY(16) instead.
    std::uint32_t last = lastLba > 0xffffffffull ? 0xffffffffu : static_cast<std::uint32_t>(lastLba);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(last >> (24 - 8 * i));
    // Most significant byte first: a block length of 512 is stored as 00 00 02 00.
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<std::uint8_t>(blockLength >> (24 - 8 * i));
    return ScsiReply::Good(data);
}

ScsiReply SimScsiDisk::ReadCapacity16(const ScsiCommand& command) {
    Bytes data(32, 0);
    for (int i = 0; i < 8; ++i) data[i] = static_cast<std::uint8_t>(lastLba >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) data[8 + i] = static_cast<std::uint8_t>(blockLength >> (24 - 8 * i));
    return Cut(ScsiReply::Good(data), Be32(command.cdb, 10));
}

ScsiReply SimScsiDisk::LogSense(const ScsiCommand& command) {
    // The upper two bits are the page control field, which is dropped, so the same values are
    // returned for each setting of it.
    std::uint8_t page = command.cdb[2] & 0x3f;
    std::size_t allocation = Be16(command.cdb, 7);
    // The list of supported pages is generated unless a page 0 has been supplied. Since page 0 is
    // then not in the map, it is counted and listed separately: two stored pages give a length of
    // 3.
    if (page == 0 && logPages.count(0) == 0) {
        Bytes data = {0x00, 0x00, 0x00, static_cast<std::uint8_t>(logPages.size() + 1), 0x00};
        for (const auto& entry : logPages) data.push_back(entry.first);
        return Cut(ScsiReply::Good(data), allocation);
    }
    auto it = logPages.find(page);
    if (it == logPages.end()) return InvalidField();
    return Cut(ScsiReply::Good(it->second), allocation);
}

int SimScsiDisk::Ioctl(SimOs&, unsigned long request, void* arg) {
    if (request == kGetIdLun) {
        CommandRecord record;
        record.route = "IOCTL";
        record.request = request;
        log.push_back(record);
        int* idLun = static_cast<int*>(arg);
        // Packs the address into one int, a byte per part. Host 2, channel 0, lun 1 and id 5 give
        // 0x02000105.
        idLun[0] = static_cast<int>((std::uint32_t{host} << 24) | (std::uint32_t{channel} << 16) |
                                    (std::uint32_t{lun} << 8) | id);
        idLun[1] = 0;
        return 0;
    }
    if (request == kPrivateDiskType) {
        CommandRecord record;
        record.route = "IOCTL";
        record.request = request;
        log.push_back(record);
        // The request is logged even when refused, so a test can see that it was tried.
        if (!answersPrivateDiskType) {
            errno = ENOTTY;
            return -1;
        }
        *static_cast<std::int32_t*>(arg) = privateDiskType;
        return 0;
    }
    if (request != kSgIo) {
        errno = ENOTTY;
        return -1;
    }
    auto* h = static_cast<sg_io_hdr_t*>(arg);
    if (h->interface_id != 'S') {
        errno = ENOSYS;
        return -1;
    }
    // These header checks come before logging, so a command that fails them leaves no record.
    if (h->cmd_len < 6 || h->cmd_len > 16 || h->cmdp == nullptr) {
        errno = EINVAL;
        return -1;
    }
    ScsiCommand command;
    command.cdb.assign(h->cmdp, h->cmdp + h->cmd_len);
    command.transferLength = h->dxfer_len;
    command.timeoutMs = h->timeout;
    switch (h->dxfer_direction) {
        case SG_DXFER_NONE: command.direction = 0; break;
        case SG_DXFER_FROM_DEV: command.direction = 1; break;
        case SG_DXFER_TO_DEV: command.direction = 2; break;
        default: errno = EINVAL; return -1;
    }
    // A null buffer is acceptable when there is nothing to transfer; otherwise the copies below
    // would dereference it.
    if (command.direction != 0 && h->dxfer_len > 0 && h->dxferp == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (command.direction == 2 && h->dxfer_len > 0) {
        auto* p = static_cast<std::uint8_t*>(h->dxferp);
        command.dataOut.assign(p, p + h->dxfer_len);
    }
    CommandRecord record;
    record.route = "SG_IO";
    record.cdb = command.cdb;
    // Keeps the SG_DXFER constant, such as -3 for a read, and not the 0, 1 or 2 used in
    // ScsiCommand and in the MegaRAID frame records.
    record.direction = h->dxfer_direction;
    record.transferLength = h->dxfer_len;
    record.timeoutMs = h->timeout;
    record.dataOut = command.dataOut;
    log.push_back(record);

    ScsiReply reply = Handle(command);
    // A transport failure ends the ioctl before any output field is written, so the caller's
    // header stays as it was.
    if (reply.ioctlErrno != 0) {
        errno = reply.ioctlErrno;
        return -1;
    }
    std::size_t copied = 0;
    if (command.direction == 1 && h->dxfer_len > 0) {
        copied = std::min<std::size_t>(reply.data.size(), h->dxfer_len);
        if (copied > 0) std::memcpy(h->dxferp, reply.data.data(), copied);
        // The residue is what the device did not deliver: 252 bytes requested and 128 returned
        // leave 124.
        h->resid = static_cast<int>(h->dxfer_len - copied);
    } else {
        h->resid = 0;
    }
    h->status = reply.status;
    // The older form of the status, shifted down by one bit, so CHECK CONDITION 0x02 becomes 1.
    h->masked_status = static_cast<unsigned char>((reply.status >> 1) & 0x7f);
    h->host_status = reply.hostStatus;
    h->driver_status = reply.driverStatus;
    h->sb_len_wr = 0;
    // Sense is cut to the caller's buffer, and sb_len_wr reports what was stored. This has to
    // follow the assignment of driver_status, because the sense flag is added to it.
    if (!reply.sense.empty() && h->sbp != nullptr && h->mx_sb_len > 0) {
        std::size_t n = std::min<std::size_t>(reply.sense.size(), h->mx_sb_len);
        std::memcpy(h->sbp, reply.sense.data(), n);
        h->sb_len_wr = static_cast<unsigned char>(n);
        h->driver_status |= kDriverSense;
    }
    // The mask leaves out the 0x08 sense flag, so sense delivered with good status does not by
    // itself raise SG_INFO_CHECK. A driver status of 0x06 does.
    h->info = (h->status != 0 || h->host_status != 0 || (h->driver_status & 0x07) != 0) ? SG_INFO_CHECK : 0;
    h->duration = 1;
    return 0;
}

}  // namespace sim
