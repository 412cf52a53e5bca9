// The defect lists and the critical event log that Seagate SATA disks keep in their vendor
// logs: the grown defect list (log A8h), the pending-sector list (A9h) and the critical event
// log (A1h) in its old and new layouts. The reports take a buffer and the number of bytes
// really read, and take an entry only when it lies wholly inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Who made an ATA disk, by its identify model text.
enum class AtaModelMaker { kSeagate, kWd, kHitachi, kOther };
AtaModelMaker ClassifyAtaModel(const char* model);


// One 16-byte entry of the grown defect or pending list (little-endian fields).
struct DefectEntry {
    std::uint16_t radius = 0;
    std::uint16_t theta = 0;
    std::uint16_t head = 0;
    std::uint32_t lbaLow = 0;
    std::uint16_t word10 = 0;  // power-on time stamp (list versions 0, 1) or LBA 47:32 (2 and up)
};
constexpr std::size_t kDefectEntrySize = 16;
constexpr std::size_t kDefectFirstEntry = 16;

// False when the entry at offset does not lie wholly inside log.
bool ReadDefectEntry(std::span<const std::uint8_t> log, std::size_t offset, DefectEntry* entry);

// The report line of an entry: with lbaLayout the 48-bit LBA form, else the POT form.
constexpr std::size_t kDefectLineSize = 64;
void FormatDefectLine(const DefectEntry& entry, bool lbaLayout, char* line, std::size_t lineSize);

// Grown defect list, the groups of 32 entries 544 bytes apart. Returns the printed lines.
constexpr std::size_t kGrownGroupStride = 544;
constexpr int kGrownGroupEntries = 32;
int PrintGrownDefectList(std::span<const std::uint8_t> log);

// Pending-sector list, up to 31 entries from byte 16.
constexpr int kPendingEntries = 31;
void PrintPendingList(std::span<const std::uint8_t> log);

// Critical event log, old layout (header, then 32-byte entries from byte 32): the entries up
// to the header's last index that lie inside the data (14 of one page, 78 of five).
constexpr std::size_t kCriticalEventEntrySize = 32;
constexpr std::size_t kOldCriticalEventFirstEntry = 32;
void PrintOldCriticalEventLog(std::span<const std::uint8_t> log);
// Critical event log, new layout (32-byte entries from byte 0, index 0 = empty).
void PrintNewCriticalEventLog(std::span<const std::uint8_t> log);

// Description texts of critical event types.
const char* OldCriticalEventDescription(std::uint16_t type);
const char* SeagateCriticalEventDescription(std::uint16_t type);

struct CriticalEventType {
    std::uint16_t type;
    const char* description;
};
std::span<const CriticalEventType> SeagateCriticalEventTypes();

// The operations of -S g, -S p, -S c and -S C on the open disk. Each prints its own outcome
// and returns 0, or 1 when the log could not be read.
int ataGetGrownDefectList(int fd);
int ataGetPendingList(int fd);
int ataGetCriticalEventLog(int fd);
int ataGetCriticalEventLogExt(int fd);
