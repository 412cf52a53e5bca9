// The disk quality check of -f q: every kernel disk node /dev/sda ... /dev/sdcz is opened in
// turn and judged by its SMART attributes, its grown defect and pending lists and its error
// log; each disk's findings go to LogDirectory/smartLog.txt and its verdict to the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

// The names of the sweep: "/dev/sd" and one or two letters, the second-letter runs a to c.
constexpr int kQualitySweepNames = 104;
// False (and name empty) for an index outside the sweep or a buffer too small.
bool QualitySweepName(int index, char* name, std::size_t nameSize);

// Sections of the verdict file over the bytes read; 0 good, 1 bad.
int WriteGrownDefectSection(std::span<const std::uint8_t> log, std::FILE* file);
int WritePendingSection(std::span<const std::uint8_t> log, std::FILE* file);

// The attribute table of the two SMART pages with the disk code that names the attributes.
int WriteSmartSection(const std::uint8_t* data512, const std::uint8_t* thresholds512, std::uint32_t diskCode,
                      std::FILE* file);

// The SMART error log of five pages: empty, or its report.
int WriteErrorLogSection(std::span<const std::uint8_t> log, std::FILE* file);
// The SMART error log report of five pages into the verdict file.
void PrintCheckCErrorLog(const std::uint8_t* log2560, std::FILE* file);

// The four checks of one open disk, in the order they run; each writes its section. 0 good,
// 1 bad or unreadable.
int CheckSmartQuality(int fd, std::FILE* file);
int CheckGrownDefectQuality(int fd, std::FILE* file);
int CheckPendingQuality(int fd, std::FILE* file);
int CheckErrorLogQuality(int fd, std::FILE* file);

// The grown defect log is read whole: 17 pages, 16 groups of 544 bytes.
constexpr std::uint32_t kQualityGrownPages = 17;
constexpr std::uint32_t kQualityErrorLogPages = 5;

// The raw-value rules of the SMART check, over the formatted raw text of an attribute.
long long SmartRawTextNumber(const char* text);
bool SmartRawRuleTrips(std::uint8_t id, const char* rawText);

// The whole sweep (-f q). Returns 0; what it found is in the file and on the console.
int CheckDiskQuality();
