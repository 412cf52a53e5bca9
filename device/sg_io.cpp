/*
 * Sends one SCSI request through the Linux SG_IO ioctl, or hands it to the MegaRAID path, as the
 * shared sg_io_state selects. On the direct path the request is copied into a kernel header, sent,
 * repeated while the disk answers unit attention, and its outcome copied back into the request.
 * Each completed attempt also overwrites the global RecentScsiCmdResult, which the final check
 * reads, so recording must come before checking. A negative result means that no usable answer
 * came back; 7, 8 and 9 mean that the command ran but its SCSI, host or driver status was bad.
 */
#include "device/sg_io.h"

#include <cerrno>
#include <cstring>

#include "common/globals.h"
#include "common/text.h"
#include "device/megaraid.h"
#include "device/os_interface.h"
#include "device/sense.h"
#include "output/console.h"
#include "output/oplog.h"

// The header goes to the kernel as raw memory, so its layout must match exactly. The size holds
// where pointers are 8 bytes; a 32-bit build stops here.
static_assert(sizeof(sg_io_hdr_t) == 88, "the kernel's SG_IO header is 88 bytes");

// One record for the whole process: every completed attempt replaces the one before it, whichever
// descriptor it used.
RecentScsiCmdResultT RecentScsiCmdResult;

namespace {

constexpr unsigned long kSgIo = 0x2285;
// The masked status is the status byte shifted right by one, so CHECK CONDITION, 02h on the wire,
// is 01h here.
constexpr std::uint8_t kMaskedCheckCondition = 0x01;

struct OpcodeName {
    std::uint8_t opcode;
    const char* name;
};

// Looked up from the start: the first row with the opcode wins.
constexpr OpcodeName kScsiCommandNames[] = {
    {0x00, "test unit ready"},
    {0x03, "request sense"},
    {0x12, "inquiry"},
    {0x15, "mode select"},
    {0x1a, "mode sense"},
    {0x1b, "SCSI Start Stop Unit"},
    {0x1c, "receive diagnostic"},
    {0x1d, "send diagnostic"},
    {0x28, "read(10)"},
    {0x88, "read(16)"},
    {0x3e, "read long(10)"},
    {0x9e, "read long(16)"},
    {0x25, "read capacity(10)"},
    {0x9e, "read capacity(16)"},
    {0x2a, "write(10)"},
    {0x8a, "write(16)"},
    {0x3f, "write long(10)"},
    {0x9f, "write long(16)"},
    {0x41, "write same (10)"},
    {0x93, "write same (16)"},
    {0x2f, "verify(10)"},
    {0x8f, "verify(16)"},
    {0x3b, "write buffer"},
    {0x3c, "read buffer"},
    {0x4d, "log sense"},
    {0x55, "mode select(10)"},
    {0x5a, "mode sense(10)"},
    {0x85, "SCSI_ATA translation"},
};

std::uint8_t MaskedStatus(const sg_io_hdr_t* h) { return h->masked_status; }

bool HasSenseBuffer(const sg_io_hdr_t* h) { return h->sbp != nullptr && h->mx_sb_len > 0; }

// Sense key of the returned sense data, or -1 when it holds none in a known format.
int SenseKeyOf(const sg_io_hdr_t* h) {
    // The -1 equals no real sense key, so a reply without sense data never starts a retry.
    if (!HasSenseBuffer(h) || h->sb_len_wr == 0) return -1;
    const std::uint8_t* s = h->sbp;
    std::size_t n = h->sb_len_wr < h->mx_sb_len ? h->sb_len_wr : h->mx_sb_len;
    std::uint8_t code = s[0] & 0x7f;
    // Only the key is wanted, so three bytes are enough here, while CaptureSense needs 15 to reach
    // the FRU code.
    if ((code == 0x70 || code == 0x71) && n > 2) return s[2] & 0x0f;
    if ((code == 0x72 || code == 0x73) && n > 1) return s[1] & 0x0f;
    return -1;
}

// The four fields are zeroed first, so an unknown response code or a short buffer leaves zeros,
// not values of an earlier command. Descriptor format has no FRU code in its header, so fru stays
// 0 there.
void CaptureSense(const sg_io_hdr_t* h) {
    RecentScsiCmdResult.senseKey = 0;
    RecentScsiCmdResult.asc = 0;
    RecentScsiCmdResult.ascq = 0;
    RecentScsiCmdResult.fru = 0;
    if (!HasSenseBuffer(h)) return;
    const std::uint8_t* s = h->sbp;
    std::size_t n = h->mx_sb_len;
    std::uint8_t code = s[0] & 0x7f;
    if ((code == 0x70 || code == 0x71) && n > 14) {
        RecentScsiCmdResult.senseKey = s[2] & 0x0f;
        RecentScsiCmdResult.asc = s[12];
        RecentScsiCmdResult.ascq = s[13];
        RecentScsiCmdResult.fru = s[14];
    } else if ((code == 0x72 || code == 0x73) && n > 3) {
        RecentScsiCmdResult.senseKey = s[1] & 0x0f;
        RecentScsiCmdResult.asc = s[2];
        RecentScsiCmdResult.ascq = s[3];
    }
}

// The order matters: SetRecentScsiCmdResult zeroes the sense fields, so it would wipe them if it
// ran after CaptureSense.
void RecordOutcome(const sg_io_hdr_t* h) {
    SetRecentScsiCmdResult(h);
    if (MaskedStatus(h) == kMaskedCheckCondition && HasSenseBuffer(h)) CaptureSense(h);
}

const char* OpcodeNameOf(std::uint8_t opcode) {
    for (const OpcodeName& row : kScsiCommandNames)
        if (row.opcode == opcode) return row.name;
    return "<unknown opcode>";
}

// The notice spells out 512, so its text has to change together with kTraceDumpLimit. A length
// equal to the limit is shown whole and gets no notice.
const char* OnlyFirstNotice(std::uint64_t length) {
    return length > kTraceDumpLimit ? " [only first 512 bytes shown]" : "";
}

long ShownLength(std::uint64_t length) {
    return static_cast<long>(length > kTraceDumpLimit ? kTraceDumpLimit : length);
}

// Level 1 prints the command name and CDB bytes; level 2 adds the data for writes. This runs
// before the send, so the trace shows the command even if the ioctl then fails.
void TraceOutgoing(const ScsiCmndIo* io, std::uint32_t detailLevel) {
    if (detailLevel < 1) return;
    char line[256];
    // An absent CDB is looked up as FFh, which has no row in the table and so prints as unknown.
    FormatText(line, sizeof line, " [%s: ", OpcodeNameOf(io->cdbLength > 0 && io->cdb ? io->cdb[0] : 0xff));
    for (std::uint64_t i = 0; io->cdb != nullptr && i < io->cdbLength; ++i) AppendText(line, sizeof line, "%02x ", io->cdb[i]);
    bool showData = detailLevel >= 2 && io->direction == kDirToDevice && io->data != nullptr && io->dataLength > 0;
    if (showData) {
        AppendText(line, sizeof line, "]\n  Outgoing data, len=%d%s:\n", static_cast<int>(io->dataLength),
                   OnlyFirstNotice(io->dataLength));
        ConsolePrint("%s", line);
        HexDump(io->data, ShownLength(io->dataLength), 1);
    } else {
        AppendText(line, sizeof line, "]\n");
        ConsolePrint("%s", line);
    }
}

// Level 1 prints the statuses, level 2 adds the received data and sense bytes, and level 3 adds
// the decoded sense line even without CHECK CONDITION. It needs a header the kernel has filled in,
// so it is called only after a successful send.
void TraceIncoming(const ScsiCmndIo* io, const sg_io_hdr_t* h, std::uint32_t detailLevel) {
    if (detailLevel < 1) return;
    ConsolePrint("  scsi_status=0x%x, host_status=0x%x, driver_status=0x%x\n  info=0x%x  duration=%d milliseconds\n",
                 h->status, h->host_status, h->driver_status, h->info, static_cast<int>(h->duration));
    if (detailLevel >= 2 && io->direction == kDirFromDevice && io->data != nullptr && io->dataLength > 0) {
        std::uint64_t received = io->dataLength;
        // The residual is the part that was not transferred: 36 bytes asked for with a residual of
        // 4 shows 32. A negative residual, or one above the length, is ignored, which keeps the
        // unsigned subtraction from wrapping.
        if (h->resid > 0 && static_cast<std::uint64_t>(h->resid) <= received) received -= static_cast<std::uint64_t>(h->resid);
        ConsolePrint("  Incoming data, len=%d%s:\n", static_cast<int>(received), OnlyFirstNotice(received));
        HexDump(io->data, ShownLength(received), 1);
    }
    std::size_t senseShown = h->sb_len_wr < h->mx_sb_len ? h->sb_len_wr : h->mx_sb_len;
    if (detailLevel >= 2 && HasSenseBuffer(h) && senseShown > 0) {
        ConsolePrint("  >>> Sense buffer, len=%d:\n", static_cast<int>(senseShown));
        HexDump(h->sbp, static_cast<long>(senseShown), 1);
    }
    bool showSenseLine = (detailLevel >= 3 && HasSenseBuffer(h)) || MaskedStatus(h) == kMaskedCheckCondition;
    if (!showSenseLine) return;
    const std::uint8_t* s = h->sbp;
    // With no sense bytes the code becomes 0, which matches neither format, so the pointer is not
    // read below and only the status is printed.
    std::uint8_t code = (HasSenseBuffer(h) && senseShown > 0) ? (s[0] & 0x7f) : 0;
    if ((code == 0x70 || code == 0x71) && senseShown > 13) {
        ConsolePrint("  status=%x: sense_key=%x asc=%x ascq=%x\n", h->status, s[2] & 0x0f, s[12], s[13]);
    } else if ((code == 0x72 || code == 0x73) && senseShown > 3) {
        ConsolePrint("  status=%x: sense_key=%x asc=%x ascq=%x\n", h->status, s[1] & 0x0f, s[2], s[3]);
    } else {
        ConsolePrint("  status=0x%x\n", h->status);
    }
}

// Statuses are tested in the order SCSI, host, driver, and the first bad one decides the result.
// The sense key comes from RecentScsiCmdResult, so RecordOutcome must already have run for this
// same header.
int ResultCheck(const sg_io_hdr_t* h) {
    if (MaskedStatus(h) == 0 && h->host_status == 0 && h->driver_status == 0) return 0;
    // A recovered error means that the command did complete, so CHECK CONDITION with sense key 1
    // is let through to the host and driver tests instead of giving 7.
    if (MaskedStatus(h) != 0 &&
        !(MaskedStatus(h) == kMaskedCheckCondition && RecentScsiCmdResult.senseKey == kSenseKeyRecoveredError)) {
        VorlinqLogSGIO(h);
        return 7;
    }
    if (h->host_status != 0) {
        VorlinqLogSGIO(h);
        return 8;
    }
    // Only the low three bits count. A driver status of 08h merely says that sense data is
    // present: 08h & 07h is 0, so a recovered error that carries it still returns 0.
    if ((h->driver_status & 0x07) != 0) {
        VorlinqLogSGIO(h);
        return 9;
    }
    return 0;
}

}  // namespace

// Builds the header from the request and clears the request's result fields, so that a failed
// ioctl leaves zeros there. The header keeps pointers to the caller's CDB, data and sense buffers,
// which must stay valid until the send, including its retries, is over.
int sg_io_hdr_configure(ScsiCmndIo* io, sg_io_hdr_t* header) {
    std::memset(header, 0, sizeof *header);
    header->interface_id = 'S';
    header->cmd_len = static_cast<unsigned char>(io->cdbLength);
    header->mx_sb_len = static_cast<unsigned char>(io->senseLength);
    header->dxfer_len = static_cast<unsigned int>(io->dataLength);
    header->dxferp = io->data;
    header->cmdp = io->cdb;
    header->sbp = io->sense;
    // The request counts seconds and the kernel milliseconds, so 30 becomes 30000; 0 selects the
    // default, which is already in milliseconds.
    header->timeout = io->timeout == 0 ? kDefaultTimeoutMs : io->timeout * 1000u;
    switch (io->direction) {
        case kDirNone: header->dxfer_direction = SG_DXFER_NONE; break;
        case kDirFromDevice: header->dxfer_direction = SG_DXFER_FROM_DEV; break;
        case kDirToDevice: header->dxfer_direction = SG_DXFER_TO_DEV; break;
        default:
            ConsolePrint("do_scsi_cmnd_io: bad dxfer_dir\n");
            LOG_ERR("do_scsi_cmnd_io: bad dxfer_dir\n");
            return -EINVAL;
    }
    io->senseWritten = 0;
    io->scsiStatus = 0;
    io->residual = 0;
    return 0;
}

void SetRecentScsiCmdResult(const sg_io_hdr_t* header) {
    // A mismatch is only logged. The checks in this code go on using masked_status, while the
    // request gets the full status byte.
    if (header->masked_status != ((header->status >> 1) & 0x1f))
        LOG_ERR("status is not match masked_status, status=%02x, masked_status=%02x\n", header->status,
                header->masked_status);
    // Cleared on each attempt, so that a good command does not keep the sense data of the one
    // before it.
    RecentScsiCmdResult.senseKey = 0;
    RecentScsiCmdResult.asc = 0;
    RecentScsiCmdResult.ascq = 0;
    RecentScsiCmdResult.fru = 0;
    RecentScsiCmdResult.status = header->status;
    RecentScsiCmdResult.hostStatus = static_cast<std::uint8_t>(header->host_status);
    RecentScsiCmdResult.driverStatus = static_cast<std::uint8_t>(header->driver_status);
    RecentScsiCmdResult.info = static_cast<std::uint8_t>(header->info);
    RecentScsiCmdResult.duration = header->duration;
}

// Sends the same header again until the answer is something other than unit attention or the
// passes run out. Running out still returns 0: the last CHECK CONDITION stays in the header, and
// ResultCheck then turns it into 7.
int retryIoctlForUnitAttention(int fd, sg_io_hdr_t* header, std::uint32_t detailLevel) {
    for (int pass = 0; pass < kUnitAttentionRetries; ++pass) {
        // The kernel writes its results into this same header, so the old statuses and sense bytes
        // are cleared before each pass to keep them from being taken for the new answer.
        header->status = 0;
        header->masked_status = 0;
        header->host_status = 0;
        header->driver_status = 0;
        if (header->sbp != nullptr) std::memset(header->sbp, 0, header->mx_sb_len);
        if (Os().Ioctl(fd, kSgIo, header) < 0) {
            // Saved at once, because the printing and logging calls that follow may change errno.
            int err = errno;
            if (detailLevel >= 1) ConsolePrint("  SG_IO ioctl failed, errno=%d [%s]\n", err, std::strerror(err));
            LOG_ERR("SG_IO ioctl failed(retry %d), errno=%d [%s]\n", pass, err, std::strerror(err));
            return -err;
        }
        RecordOutcome(header);
        if (MaskedStatus(header) != kMaskedCheckCondition || !HasSenseBuffer(header) ||
            SenseKeyOf(header) != kSenseKeyUnitAttention)
            break;
    }
    return 0;
}

// Returns 0 once the kernel has completed the command, even when the disk refused it; judging the
// statuses is left to ResultCheck.
int sg_io_cmnd_ioctl_send(int fd, ScsiCmndIo* io, sg_io_hdr_t* header, std::uint32_t detailLevel) {
    int status = sg_io_hdr_configure(io, header);
    if (status != 0) return status;
    if (Os().Ioctl(fd, kSgIo, header) < 0) {
        int err = errno;
        if (detailLevel >= 1) ConsolePrint("  SG_IO ioctl failed, errno=%d [%s]\n", err, std::strerror(err));
        LOG_ERR("%s:SG_IO ioctl failed, errno=%d [%s]. Dev_fd = %d, SG_IO = %d.\n", DeviceName, err,
                std::strerror(err), fd, static_cast<int>(kSgIo));
        VorlinqLogSGIO(header);
        return -err;
    }
    RecordOutcome(header);
    if (MaskedStatus(header) == kMaskedCheckCondition && HasSenseBuffer(header) &&
        SenseKeyOf(header) == kSenseKeyUnitAttention) {
        status = retryIoctlForUnitAttention(fd, header, detailLevel);
        if (status != 0) return status;
    }
    // Copied only after any retries, so the request describes the last attempt.
    // scsi_do_sense_disect depends on senseWritten and scsiStatus from here.
    io->senseWritten = header->sb_len_wr;
    io->residual = header->resid;
    io->scsiStatus = header->status;
    return 0;
}

int sg_io_cmnd_io_raid1(int fd, ScsiCmndIo* io, std::uint32_t detailLevel) {
    if (sg_io_state == 0) {
        TraceOutgoing(io, detailLevel);
        sg_io_hdr_t header;
        int status = sg_io_cmnd_ioctl_send(fd, io, &header, detailLevel);
        // A failed send leaves no completed answer to trace or check, so its negative code goes
        // straight back to the caller.
        if (status != 0) return status;
        TraceIncoming(io, &header, detailLevel);
        return ResultCheck(&header);
    }
    if (sg_io_state == 1) return MegaRaidSend(fd, io);
    ConsolePrint(">>>> do_scsi_cmnd_io: bad sg_io_state=%d\n", sg_io_state);
    // Any state other than 0 or 1 ends up as 3, so later calls fail here as well until the state
    // is set again.
    sg_io_state = 3;
    return -5;
}

// Writes the header as two log entries built in the same buffer, so the first has to be logged
// before the second is begun. CDB and sense bytes are printed as plain hex.
void VorlinqLogSGIO(const sg_io_hdr_t* h) {
    char line[kLogLineSize];
    FormatText(line, sizeof line, "interface_id:%c", h->interface_id);
    AppendText(line, sizeof line, " dxfer_direction:%d", h->dxfer_direction);
    AppendText(line, sizeof line, " cmd_len:%u", h->cmd_len);
    AppendText(line, sizeof line, " mx_sb_len:%u", h->mx_sb_len);
    AppendText(line, sizeof line, " iovec_count:%u", h->iovec_count);
    AppendText(line, sizeof line, " dxfer_len:%u", h->dxfer_len);
    AppendText(line, sizeof line, " cdb:");
    for (unsigned i = 0; h->cmdp != nullptr && i < h->cmd_len; ++i) AppendText(line, sizeof line, "%02x", h->cmdp[i]);
    AppendText(line, sizeof line, " sense_buffer:");
    // Limited to the smaller of the bytes written and the buffer size, so the loop cannot run past
    // the sense buffer.
    unsigned senseBytes = h->sb_len_wr < h->mx_sb_len ? h->sb_len_wr : h->mx_sb_len;
    for (unsigned i = 0; h->sbp != nullptr && i < senseBytes; ++i) AppendText(line, sizeof line, "%02x", h->sbp[i]);
    AppendText(line, sizeof line, "\n");
    VorlinqLogERR_SGIO("%s", line);

    // The header holds milliseconds, and the division drops any fraction of a second: 1500 is
    // logged as 1.
    FormatText(line, sizeof line, "timeout:%usecs", h->timeout / 1000);
    AppendText(line, sizeof line, " flags:%u", h->flags);
    AppendText(line, sizeof line, " pack_id:%d", h->pack_id);
    AppendText(line, sizeof line, " status:%#x", h->status);
    AppendText(line, sizeof line, " masked_status:%#x", h->masked_status);
    AppendText(line, sizeof line, " msg_status:%#x", h->msg_status);
    AppendText(line, sizeof line, " sb_len_wr:%u", h->sb_len_wr);
    AppendText(line, sizeof line, " host_status:%#x", h->host_status);
    AppendText(line, sizeof line, " driver_status:%#x", h->driver_status);
    AppendText(line, sizeof line, " resid:%d", h->resid);
    AppendText(line, sizeof line, " duration:%dmillisecs", static_cast<int>(h->duration));
    AppendText(line, sizeof line, " info:%#x", h->info);
    AppendText(line, sizeof line, "\n");
    VorlinqLogERR_SGIO("%s", line);
}
