/*
 * Lays out disk log pages byte by byte and fills ATA disk models with them. The log builders start
 * from a zeroed buffer, so fields they do not write read as 0, and PutLe stores the multi-byte
 * fields in little-endian order. MakeFailingSeagateSata first applies MakeNewSeagateSata and then
 * replaces selected attributes and logs, so a change to the new disk reaches the failing one too.
 */
#include "tests/sim/vendor_logs.h"

namespace sim {

namespace {

// Bytes past the end of the buffer are dropped, so a field can be cut short, and value bits above
// the length are lost. 1234 (04D2h) in two bytes becomes D2h 04h.
void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i)
        if (at + static_cast<std::size_t>(i) < b.size())
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Bytes 10-11 depend on the version. With version 2, LBA 123456789Ah puts 9Ah 78h 56h 34h in bytes
// 6-9 and 12h 00h here; with version 1 they hold the time stamp and the upper LBA bits are lost.
void PutDefectRecord(Bytes& log, std::size_t at, const DefectRecord& r, std::uint8_t version) {
    PutLe(log, at, r.radius, 2);
    PutLe(log, at + 2, r.theta, 2);
    PutLe(log, at + 4, r.head, 2);
    PutLe(log, at + 6, r.lba, 4);
    PutLe(log, at + 10, version > 1 ? (r.lba >> 32) : r.pot, 2);
}

// Every 32 entries fill 512 bytes and are followed by a 32-byte gap: entry 31 is at 512, entry 32
// at 560. The default size holds 16 groups, 512 entries; PutLe drops later ones.
std::size_t GrownDefectOffset(std::size_t n) { return 16 + (n / 32) * 544 + (n % 32) * 16; }

Bytes GrownDefectLog(std::uint8_t version, const std::vector<DefectRecord>& records, std::size_t size) {
    Bytes log(size, 0);
    if (!log.empty()) log[0] = version;
    for (std::size_t n = 0; n < records.size(); ++n) PutDefectRecord(log, GrownDefectOffset(n), records[n], version);
    return log;
}

Bytes PendingLog(std::uint8_t version, const std::vector<DefectRecord>& records) {
    Bytes log(512, 0);
    log[0] = version;
    for (std::size_t n = 0; n < records.size() && n < 31; ++n) PutDefectRecord(log, 16 + n * 16, records[n], version);
    return log;
}

Bytes OldCriticalEventLog(const std::vector<CriticalEvent>& events, std::size_t pages, long lastIndex) {
    Bytes log(pages * 512, 0);
    // A negative lastIndex derives the index from the list; an empty list gives 0, the same as a
    // single event.
    std::uint32_t index = lastIndex >= 0 ? static_cast<std::uint32_t>(lastIndex)
                                         : static_cast<std::uint32_t>(events.empty() ? 0 : events.size() - 1);
    PutLe(log, 0, index, 4);
    if (!events.empty()) PutLe(log, 4, events.back().timeStampMs, 4);
    for (std::size_t n = 0; n < events.size(); ++n) {
        const CriticalEvent& e = events[n];
        std::size_t at = 32 + n * 32;
        if (at + 32 > log.size()) break;
        PutLe(log, at, e.type, 2);
        PutLe(log, at + 2, e.hours, 2);
        PutLe(log, at + 4, e.timeStampMs, 4);
        PutLe(log, at + 8, e.lba, 4);
        log[at + 12] = static_cast<std::uint8_t>(e.errorCode);
        log[at + 13] = e.temperature;
        PutLe(log, at + 16, e.radius, 2);
        PutLe(log, at + 18, e.theta, 2);
        PutLe(log, at + 20, e.z, 2);
    }
    return log;
}

Bytes NewCriticalEventLog(const std::vector<CriticalEvent>& events, std::size_t pages) {
    Bytes log(pages * 512, 0);
    for (std::size_t n = 0; n < events.size(); ++n) {
        const CriticalEvent& e = events[n];
        std::size_t at = n * 32;
        // Stops before an entry that would not fit whole; a page holds 16.
        if (at + 32 > log.size()) break;
        PutLe(log, at, e.type, 2);
        PutLe(log, at + 2, e.hours, 2);
        PutLe(log, at + 4, e.timeStampMs, 4);
        PutLe(log, at + 8, e.lba, 4);
        PutLe(log, at + 12, e.errorCode, 4);
        log[at + 16] = e.temperature;
        log[at + 19] = e.command;
        PutLe(log, at + 20, e.cylinder, 4);
        PutLe(log, at + 24, e.sector, 2);
        PutLe(log, at + 26, e.head, 2);
        PutLe(log, at + 28, n + 1, 2);
    }
    return log;
}

Bytes EmptySmartErrorLog(std::size_t pages) {
    Bytes log(pages * 512, 0);
    for (std::size_t p = 0; p < pages; ++p) log[p * 512] = 1;  // version
    return log;
}

Bytes SmartErrorLogWithOneError(std::size_t pages) {
    Bytes log = EmptySmartErrorLog(pages);
    log[1] = 1;  // the newest entry is entry 1 (slot 0)
    // An entry has five 12-byte command records and a 30-byte error record, so the newest command
    // starts at 4 * 12 = 48. Bytes are set by direct index, so pages must be at least 1.
    std::size_t entry = 2;
    // The newest command record (bytes 48-59): READ DMA EXT, 8 sectors at 0x123456.
    std::size_t record = entry + 48;
    log[record + 2] = 8;
    log[record + 3] = 0x56;
    log[record + 4] = 0x34;
    log[record + 5] = 0x12;
    log[record + 6] = 0x40;
    log[record + 7] = 0x25;
    // Milliseconds since power-on: 123.4 hours.
    PutLe(log, record + 8, 444240000u, 4);
    // The error record.
    log[entry + 61] = 0x40;  // UNC
    log[entry + 62] = 8;
    log[entry + 63] = 0x56;
    log[entry + 64] = 0x34;
    log[entry + 65] = 0x12;
    log[entry + 66] = 0x40;
    log[entry + 67] = 0x51;
    log[entry + 87] = 0x03;  // active or idle
    PutLe(log, entry + 88, 1234, 2);
    // 452 is the first byte after five 90-byte entries: 2 + 5 * 90.
    PutLe(log, 452, 1, 2);  // error count
    return log;
}

void MakeNewSeagateSata(AtaModel& ata) {
    // Rows hold id, flags, value, worst, raw and threshold. Temperatures must agree: the low raw
    // byte 21h is 33 degrees, shown as 100 - 33 = 67 in attribute 190 and as 33 in 194.
    ata.smartAttributes = {
        {1, 0x000f, 100, 100, 0, 6},       {3, 0x0003, 97, 97, 0, 0},      {4, 0x0032, 100, 100, 3, 20},
        {5, 0x0033, 100, 100, 0, 10},      {7, 0x000f, 100, 253, 0, 30},   {9, 0x0032, 100, 100, 161, 0},
        {10, 0x0013, 100, 100, 0, 97},     {12, 0x0032, 100, 100, 3, 20},  {187, 0x0032, 100, 100, 0, 0},
        {190, 0x0022, 67, 65, 0x21210021, 45}, {194, 0x0022, 33, 35, 0x2300000021ull, 0},
        {197, 0x0012, 100, 100, 0, 0},     {198, 0x0010, 100, 100, 0, 0},  {199, 0x003e, 200, 200, 0, 0},
    };
    ata.AddSeagateVendorLogs();
    ata.smartLogs[0x02] = EmptySmartErrorLog(5);
    ata.smartLogs[0x06] = SmartSelfTestLogPage({{1, 0x00, 2, 0}, {2, 0x00, 9, 0}});
    ata.gplLogs[0x07] = ExtSelfTestLogPage({{1, 0x00, 2, 0}, {2, 0x00, 9, 0}});
}

void MakeFailingSeagateSata(AtaModel& ata) {
    MakeNewSeagateSata(ata);
    for (SmartAttribute& a : ata.smartAttributes)
        if (a.id == 5) {
            // Equal to the threshold of 10, which already counts as failed.
            a.value = 10;
            a.worst = 10;
            a.raw = 3912;
        }
    // Version 1 makes the last number, the power-on hour, land in the record. The first defect and
    // the pending sector below reappear in the critical events with matching LBA and hour.
    ata.SetSeagateLog(0xa8, GrownDefectLog(1, {{0x1a2b, 0x0304, 2, 0x0001e240, 150}, {0x1a2c, 0x0304, 2, 0x0001e241, 151}}));
    Bytes pending = PendingLog(1, {{0x2000, 0x0100, 1, 0x00abcdef, 160}});
    ata.SetSeagateLog(0xa9, pending);
    ata.smartLogs[0x02] = SmartErrorLogWithOneError(5);
    CriticalEvent reallocated;
    reallocated.type = 0x005;
    reallocated.hours = 150;
    // 150 hours in milliseconds plus 123, in step with the hours field.
    reallocated.timeStampMs = 540000123;
    reallocated.lba = 0x0001e240;
    reallocated.errorCode = 0x00110481;
    reallocated.temperature = 34;
    reallocated.command = 0x25;
    reallocated.cylinder = 0x0000a1b2;
    reallocated.head = 2;
    reallocated.sector = 0x17;
    CriticalEvent unrecovered = reallocated;
    unrecovered.type = 0x025;
    unrecovered.hours = 160;
    unrecovered.timeStampMs = 576000456;
    unrecovered.lba = 0x00abcdef;
    ata.SetSeagateLog(0xa1, NewCriticalEventLog({reallocated, unrecovered}, 20));
}

}  // namespace sim
