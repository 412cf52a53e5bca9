// The two blocks every SATA report starts from, IDENTIFY DEVICE and the SMART attribute
// data with its thresholds, and the texts made of them: the identity summary, the identify
// report, the attribute table, the health verdict; and the SMART and write-cache switches.
// IDENTIFY itself (AtaIdentifyDevice, AtaIdentifyDevice40) and the capacity rule
// (AtaCapacity) live with the ATA pass-through because identification uses them too.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kAtaSectorBytes = 512;
constexpr int kSmartAttributeSlots = 30;
constexpr std::size_t kSmartEntrySize = 12;
constexpr std::size_t kSmartFirstEntry = 2;

// SMART READ DATA / SMART READ ATTRIBUTE THRESHOLDS into a 512-byte page; the sender's result.
int AtaReadSmartData(int fd, std::uint8_t* page512);
int AtaReadSmartThresholds(int fd, std::uint8_t* page512);
// Both pages: 0, or 1 after "Get Attributes Operations Failed!!" or "Get Thresholds
// Operations Failed!!".
int AtaReadSmartPages(int fd, std::uint8_t* data512, std::uint8_t* thresholds512);

// The attribute table of two pages read from a disk with the given disk code (names),
// through the report print.
void AtaPrintSmartAttributes(const std::uint8_t* data512, const std::uint8_t* thresholds512, std::uint32_t diskCode);
// -S s (on a FATA disk the pages come through the bridge): 0, or 1 when a page read failed.
int AtaSmartReport(int fd);

// Outcome of the health verdict. The verdict itself is the console line.
enum AtaSmartVerdictResult : int {
    kSmartVerdictNormal = 0,
    kSmartVerdictNotRead = 1,  // IDENTIFY or a SMART page could not be read; no verdict line
    kSmartVerdictFailure = 2,
    kSmartVerdictPreFailure = 3,
};
// The one-line verdict over both SMART pages with the given limit for attribute 5.
int AtaSmartHealthVerdict(int fd, int attribute5Limit);
// The verdict as the SMART alarm check of a SATA disk asks it: IDENTIFY, limit 160 for a model
// beginning "WD", else 50, then AtaSmartHealthVerdict. Same results.
int AtaSmartVerdict(int fd);
constexpr int kAttribute5LimitWd = 160;
constexpr int kAttribute5LimitOther = 50;

// The self-test polling time the SMART data page gives for a test type, in the page's own
// unit: seconds for type 0 (off-line data collection), minutes for the self-tests (1/81h
// short, 2/82h extended, 3/83h conveyance); 0 for any other type.
std::uint32_t AtaSelfTestPollingTime(const std::uint8_t* data512, int testType);

// Identity summary (model, serial number, firmware, capacity); with sctLine, on a disk that
// is not a FATA disk, the "Disktype:SATA,..." line of SCT support follows. 0, or 1 when
// IDENTIFY failed.
int AtaIdentifySummary(int fd, bool sctLine);
void AtaPrintIdentifySummary(const std::uint8_t* identify512, bool sctLine);

// Write cache of a SATA disk. State: 1 enabled, 2 disabled. 0 ok, 1 failed.
int AtaGetWriteCache(int fd, int* state);
// value 1 enables, 0 disables (SET FEATURES 02h / 82h). 0 ok, 1 failed ("Parameter is
// error!" for any other value, "Device descriptor is negative!" for a negative descriptor).
int AtaSetWriteCache(int fd, int value);

// -S I: IDENTIFY (Device 40h) and the sectioned report. 0, or 1 after "Get ata identify data,
// failed.".
int AtaIdentifyReport(int fd);
void AtaPrintIdentifyReport(const std::uint8_t* identify512);

// SMART ENABLE / DISABLE OPERATIONS. With report set the outcome is printed. 0 ok, 1 failed.
int AtaSmartSwitch(int fd, bool enable, bool report);

// An ATA text field of the identify block (bytes of each word swapped, blanks trimmed at both
// ends) into text of textSize.
void AtaIdentifyText(const std::uint8_t* identify512, std::size_t offset, std::size_t length, char* text,
                     std::size_t textSize);
constexpr std::size_t kAtaSerialOffset = 20, kAtaSerialLength = 20;
constexpr std::size_t kAtaFirmwareOffset = 46, kAtaFirmwareLength = 8;
constexpr std::size_t kAtaModelOffset = 54, kAtaModelLength = 40;
