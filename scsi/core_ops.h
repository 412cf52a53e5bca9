// The small SCSI operations of the function tables: each takes the open descriptor of the disk
// named on the command line and prints its own messages.
#pragma once

#include <cstdint>

#include "common/cmdline_options.h"

// -f C: the logical block length.
void scsiShowBlockSize(int fd);
// -f R (start 1) and -f S (start 0).
void scsiSpinUnit(int fd, int start);
// -f e (1) and -f d (0): write cache on or off, SATA disks through SET FEATURES.
void scsiSwitchWriteCache(int fd, int enable);
// -f o: the write cache state, SATA disks from their identify data.
void scsiShowWriteCache(int fd);
// -f l (set 0) and -f c (set 1): READY LED MEANING; 0, or the sequence's result.
int scsiSwitchReadyLed(int fd, int set);
// -S E and -S D on the disk at `path`, opened here: 0, or 1 for a path that cannot be used.
int scsiSwitchPreScan(const char* path, int enable);
// -A G and -A S -V value.
void scsiShowMRIE(int fd);
void scsiChangeMRIE(int fd, std::uint64_t value);
// -A M -z word [-V value]: 0, or 1 for a missing or bad value.
int scsiErrorRecoverySettings(int fd, const CmdLineOptions* options);
// -f i on a SCSI node: the four identity lines of the disk descriptor. 0, or 1.
int scsiPrintBasicInfo(int fd);
// -f b: write-same support by disk kind.
void scsiShowWriteSameSupport(int fd);
// The identity block of the single- and all-disk collections: INQUIRY, the unit serial number
// page and READ CAPACITY of the size the disk needs. 0, or 1 after its message.
int scsiPrintIdentityBlock(int fd);
