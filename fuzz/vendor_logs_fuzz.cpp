// Drives the reports of the Seagate vendor logs and the sections of the quality verdict file
// over arbitrary bytes taken as what a disk returned. Each report gets its own heap copy of
// exactly the bytes given, so a read past them shows as a heap overflow.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "ata/defects_events.h"
#include "ata/quality_check.h"

namespace {

std::FILE* gSink = nullptr;

template <typename Report>
void OnCopy(const std::uint8_t* data, std::size_t size, Report report) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    report(std::span<const std::uint8_t>(copy.get(), size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reports print to the console; the fuzzer's own output stays on stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    gSink = std::fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (gSink == nullptr) return 0;
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { PrintGrownDefectList(log); });
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { PrintPendingList(log); });
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { PrintOldCriticalEventLog(log); });
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { PrintNewCriticalEventLog(log); });
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { WriteGrownDefectSection(log, gSink); });
    OnCopy(data, size, [](std::span<const std::uint8_t> log) { WritePendingSection(log, gSink); });
    return 0;
}
