// SCSI pass-through: every SCSI command (and every ATA command wrapped in one) is sent by
// sg_io_cmnd_io_raid1, directly with SG_IO or through the MegaRAID management node.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
#include <cstdint>

enum ScsiDirection : int {
    kDirNone = 0,
    kDirFromDevice = 1,
    kDirToDevice = 2,
};

// One request and its outcome. Callers clear it first.
struct ScsiCmndIo {
    std::uint8_t* cdb = nullptr;
    std::uint64_t cdbLength = 0;
    int direction = kDirNone;
    std::uint8_t* data = nullptr;
    std::uint64_t dataLength = 0;
    std::uint8_t* sense = nullptr;
    std::uint64_t senseLength = 0;
    std::uint32_t timeout = 0;  // seconds; 0 = 60
    // Outcome.
    std::uint64_t senseWritten = 0;
    std::uint8_t scsiStatus = 0;
    std::int32_t residual = 0;
};

// The outcome of the last command on the direct route.
struct RecentScsiCmdResultT {
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint8_t fru = 0;
    std::uint8_t status = 0;
    std::uint8_t hostStatus = 0;
    std::uint8_t driverStatus = 0;
    std::uint8_t info = 0;
    std::uint32_t duration = 0;
};
extern RecentScsiCmdResultT RecentScsiCmdResult;

constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;
constexpr std::uint32_t kDefaultTimeoutMs = 60000;
constexpr int kUnitAttentionRetries = 50;
constexpr std::size_t kTraceDumpLimit = 512;

// Results: 0 done; 7 SCSI status not GOOD (CHECK CONDITION with RECOVERED ERROR counts as
// done); 8 host status; 9 driver status; 1 legacy MegaRAID target 7; -1 MegaRAID failure;
// -5 bad route; -22 bad direction; -errno when the ioctl failed.
int sg_io_cmnd_io_raid1(int fd, ScsiCmndIo* io, std::uint32_t detailLevel);

int sg_io_hdr_configure(ScsiCmndIo* io, sg_io_hdr_t* header);
int sg_io_cmnd_ioctl_send(int fd, ScsiCmndIo* io, sg_io_hdr_t* header, std::uint32_t detailLevel);
int retryIoctlForUnitAttention(int fd, sg_io_hdr_t* header, std::uint32_t detailLevel);
void SetRecentScsiCmdResult(const sg_io_hdr_t* header);
void VorlinqLogSGIO(const sg_io_hdr_t* header);
