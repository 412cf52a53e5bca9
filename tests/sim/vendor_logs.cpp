#include "tests/sim/vendor_logs.h"

namespace sim {

namespace {

void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i)
        if (at + static_cast<std::size_t>(i) < b.size())
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void PutDefectRecord(Bytes& log, std::size_t at, const DefectRecord& r, std::uint8_t version) {
    PutLe(log, at, r.radius, 2);
    PutLe(log, at + 2, r.theta, 2);
    PutLe(log, at + 4, r.head, 2);
    PutLe(log, at + 6, r.lba, 4);
    PutLe(log, at + 10, version > 1 ? (r.lba >> 32) : r.pot, 2);
}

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

}  // namespace sim
