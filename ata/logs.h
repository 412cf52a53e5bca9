// The standard ATA logs of a SATA disk and their reports: the SMART (comprehensive) error log,
// the extended comprehensive error log, the SMART and extended self-test logs and the SATA PHY
// event counters; and the two ways of reading a log (SMART READ LOG, READ LOG EXT) with the
// log-directory lookup of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr std::size_t kAtaLogPageSize = 512;
constexpr std::uint8_t kLogDirectory = 0x00;
constexpr std::uint8_t kLogSummaryError = 0x01;
constexpr std::uint8_t kLogComprehensiveError = 0x02;
constexpr std::uint8_t kLogExtComprehensiveError = 0x03;
constexpr std::uint8_t kLogSmartSelfTest = 0x06;
constexpr std::uint8_t kLogExtSelfTest = 0x07;
constexpr std::uint8_t kLogPhyEvents = 0x11;

// SMART READ LOG ("SL") and READ LOG EXT ("GPL", from page 0) of pages x 512 bytes into
// buffer. 0 ok, 1 failed.
int ataReadLogSL(int fd, std::uint8_t logAddress, std::uint32_t pages, std::uint8_t* buffer);
int ataReadLogGPL(int fd, std::uint8_t logAddress, std::uint32_t pages, std::uint8_t* buffer);
// Pages of a log as its directory announces them (SL: the low byte of the entry). 0 ok, 1
// after "Get SL LogAddress=%d length failed!" / "Get GPL LogAddress=%d length failed!".
int ataGetLogPagesSL(int fd, std::uint8_t logAddress, std::uint32_t* pages);
int ataGetLogPagesGPL(int fd, std::uint8_t logAddress, std::uint32_t* pages);

// -S e and -S m accept only a disk whose INQUIRY vendor is "ATA": 0, or 1 after "This is not
// ATA disk, failed!" or "Inquiry the disk failed!".
int ataCheckAtaVendor(int fd);

// SMART error log: directory entry of log 02h, the log, the report. 0 (also for an empty
// log), 1 when the directory or the log could not be read, 6 when no buffer was had.
int ataGetCErrorLogInfo(int fd);
// The FC-ATA bridge route: the one-sector summary error log (01h) through the bridge and the
// one-page report. 0, or 1 when the read failed.
int ataGetFataCErrorLog(int fd);
// The SMART error log report of `pages` pages (the buffer holds pages x 512 bytes).
void ataPrintCErrorLog(const std::uint8_t* log, std::uint32_t pages);
void ataFormatCErrorLog(const std::uint8_t* log, std::uint32_t pages, std::string* out);

// Extended comprehensive error log: directory entry of log 03h, the log, the report; results
// as ataGetCErrorLogInfo.
int ataGetExtCErrorLogInfo(int fd);
void ataPrintExtCErrorLog(const std::uint8_t* log, std::uint32_t pages);
void ataFormatExtCErrorLog(const std::uint8_t* log, std::uint32_t pages, std::string* out);

// Description of one error entry (90 bytes of the SMART error log, 124 of the extended one),
// or none. A failed allocation prints "Alloc a new buffer failed!" and gives none.
std::unique_ptr<char[]> ataErrorDescription(const std::uint8_t* entry90);
std::unique_ptr<char[]> ataExtErrorDescription(const std::uint8_t* entry124);
constexpr std::size_t kErrorDescriptionSize = 256;
constexpr std::size_t kExtErrorDescriptionSize = 512;

// Self-test logs (one page each). The printers return the number of error descriptors with
// the power-on hours of the newest error from bit 8 up (0 for an empty log).
int ataPrintSmartSelfTestLog(const std::uint8_t* page512);
int ataPrintExtSelfTestLog(const std::uint8_t* page512);
int ataFormatSmartSelfTestLog(const std::uint8_t* page512, std::string* out);
int ataFormatExtSelfTestLog(const std::uint8_t* page512, std::string* out);
// Read and print; a failed read prints "Get Selftest log Operations Failed!!" or "Get
// Extended Selftest log Operations Failed!!" and gives -1.
int ataShowSmartSelfTestLog(int fd);
int ataShowExtSelfTestLog(int fd);
// The self-test log a SATA disk keeps for its size: the extended one when IDENTIFY word 102 is
// not 0 (more than 2^32 sectors), else the SMART one. -1 when IDENTIFY or the read failed.
int ataShowSelfTestLogForSize(int fd);

// SATA PHY event counters (-S w): IDENTIFY, READ LOG EXT 11h, the counter list. 0, or 1 when
// something failed (its message printed).
int ataPhyEventLog(int fd);
void ataFormatPhyEvents(const std::uint8_t* page512, std::string* out);
