// Process-wide settings and identification state of one run. Everything here is set once
// (by the entry, the option parser or the identification) and read everywhere else.
#pragma once

#include <cstdint>

#include "common/text.h"

// Detail level set by -d (0..3); 0 until the options are parsed.
extern std::uint32_t DetailLevel;

// Process id written into every operation-log line.
extern int g_ProcessId;

// The device path as opened (at most 19 characters).
extern char DeviceName[kDeviceNameSize];

// 0 = SCSI generic node, 1 (non-zero) = NVMe node, -1 when it could not be decided.
extern int DiskType;

// 1 when the disk sits behind the FC-to-ATA bridge board.
extern int IsFataDisk;

// Log directory (never with a trailing '/') and the result file name inside it.
extern char LogDirectory[kPathSize];
extern char LogFileName[kPathSize];
extern int g_BinFileSwitch;     // -u: binary results go to the result file
extern int g_ReportFileSwitch;  // -t: report text goes to the result file

// Route of SCSI commands: 0 direct SG_IO, 1 MegaRAID management ioctls.
extern int sg_io_state;
extern int g_RaidFlag;       // open the disk through the controller's management node
extern int MegaRaidRoute;    // 0 = SAS management node, 1 = legacy megadev node
extern std::uint32_t RaidHostNo;
extern std::uint32_t RaidTargetId;
extern std::uint32_t RaidSgeCount;  // 1 when the next command moves data

// Returns every setting above to its value at program start (the test runner starts many
// runs in one process).
void ResetProcessState();
