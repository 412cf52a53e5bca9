// The SAS log page reports of the function tables, the grown defect list, and the one-line
// health verdict of a SAS disk.
#pragma once

#include <cstdint>

// -A l, -A e, -A t, -A b, -A d, -A s, -A g: 0. -A c: 0, or 1 for a disk of another vendor.
int scsiShowSupportedPages(int fd);
int scsiShowErrorCounters(int fd);
int scsiShowTemperature(int fd);
int scsiShowBackgroundScan(int fd);
int scsiShowStartStopCycles(int fd);
int scsiShowSelfTests(int fd);
int scsiShowInformationalExceptions(int fd);
int scsiShowGrownDefects(int fd);

// -A s of a Seagate disk: MRIE 6 (report on request), REQUEST SENSE, MRIE as it was.
int SeagateGetInfoExceptLog(int fd);

// 1 for the maker's SAS SSDs whose firmware cannot report a grown defect list.
int isDefectZemo(int fd);
// 1 for the maker's own disks, 0 for others or when the descriptor cannot be had.
int JudgeZEMO(int fd);

// The health verdict of the SMART alarm check: one line, or none when it cannot be told.
void diagnoseScsiSmart(int fd);
// The Seagate part of it: 1 when a verdict was printed or the check failed, else 0.
int diagnoseInfoExceptLog(int fd);
// Page 2Fh: 0 clean, -2 failure predicted (printed), -1 malformed, or the read's failure.
int scsiCheckInfoExceptions(int fd);
// The grown defect list: 0, -2 for 1024 entries or more (printed), else non-zero.
int scsiCheckGrownDefects(int fd);

// The SAS part of the single- and all-disk collections, after the identity block.
void scsiPrintSasDetails(int fd);

// A grown defect list length as a whole response: header and list, computed in 64 bits and
// capped at what one READ DEFECT DATA (12) is asked for here.
std::uint64_t GrownDefectAllocation(std::uint32_t listLength);
constexpr std::uint64_t kMaxGrownDefectResponse = 8 + 8ull * 1024 * 1024;
