// Contents of the Seagate vendor logs as a disk lays them out: the grown defect list (A8h),
// the pending-sector list (A9h) and the critical event log (A1h) in both of its layouts.
// Tests put these into a simulated disk's logs or hand them to the reports directly.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/sim/sim.h"

namespace sim {

struct DefectRecord {
    std::uint16_t radius = 0;
    std::uint16_t theta = 0;
    std::uint16_t head = 0;
    std::uint64_t lba = 0;  // 48 bits; lists of version 2 and up keep bits 47:32 in bytes 10-11
    std::uint16_t pot = 0;  // power-on time stamp of lists of version 0 and 1
};

// One 16-byte entry at `at` of a list of the given version.
void PutDefectRecord(Bytes& log, std::size_t at, const DefectRecord& record, std::uint8_t version);

// Grown defect list: entries in groups of 32 from byte 16, groups 544 bytes apart; 17 pages
// (the whole log) unless a size is given.
constexpr std::size_t kGrownDefectLogBytes = 17 * 512;
Bytes GrownDefectLog(std::uint8_t version, const std::vector<DefectRecord>& records,
                     std::size_t size = kGrownDefectLogBytes);
// The offset of entry n of the grown list.
std::size_t GrownDefectOffset(std::size_t n);

// Pending-sector list: one page, up to 31 entries from byte 16.
Bytes PendingLog(std::uint8_t version, const std::vector<DefectRecord>& records);

struct CriticalEvent {
    std::uint16_t type = 0;
    std::uint16_t hours = 0;
    std::uint32_t timeStampMs = 0;
    std::uint32_t lba = 0;
    std::uint32_t errorCode = 0;  // one byte in the old layout
    std::uint8_t temperature = 0;
    std::uint8_t command = 0;  // new layout only
    std::uint32_t cylinder = 0;
    std::uint16_t head = 0;
    std::uint16_t sector = 0;
    std::uint16_t radius = 0;  // old layout location
    std::uint16_t theta = 0;
    std::uint16_t z = 0;
};

// Old layout (ST3750640NS, ST3500630NS): index of the last entry and its time stamp in the
// header, entries from byte 32; the index is the count of events - 1 unless given.
Bytes OldCriticalEventLog(const std::vector<CriticalEvent>& events, std::size_t pages, long lastIndex = -1);
// New layout: entries from byte 0 carrying their index 1, 2, ...
Bytes NewCriticalEventLog(const std::vector<CriticalEvent>& events, std::size_t pages);

// A SMART (comprehensive) error log of `pages` pages holding one error: READ DMA EXT at LBA
// 0x123456 ended with UNC after 1234 power-on hours.
Bytes SmartErrorLogWithOneError(std::size_t pages);
// A SMART error log of `pages` pages with nothing logged.
Bytes EmptySmartErrorLog(std::size_t pages);

// Disks as the incoming quality check meets them. A new Seagate SATA disk: a week short of
// its first 169 hours, no reallocations, its vendor logs and a five-page error log empty.
void MakeNewSeagateSata(AtaModel& ata);
// The same disk gone bad: reallocated sectors at their threshold, grown and pending entries,
// one error in its error log.
void MakeFailingSeagateSata(AtaModel& ata);

}  // namespace sim
