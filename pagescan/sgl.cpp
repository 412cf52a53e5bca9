#include "pagescan/sgl.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pagescan/console.h"

namespace {

constexpr char kLimitMessage[] = "Stop reading at 32768 records: the rest of the input is not parsed.";

// The input is mapped, so a file cut short by someone else while we walk it faults on access
// instead of reading short. That fault is turned into the input-file error.
std::atomic<std::uintptr_t> gMappedBegin{0};
std::atomic<std::uintptr_t> gMappedEnd{0};

void OnBusError(int sig, siginfo_t* info, void*)
{
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (addr >= gMappedBegin.load() && addr < gMappedEnd.load()) {
        static constexpr char kText[] = "error input file\n";
        const ssize_t ignored = ::write(STDOUT_FILENO, kText, sizeof kText - 1);
        (void)ignored;
        ::_exit(1);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void GuardMapping(const std::uint8_t* base, std::size_t length)
{
    gMappedBegin.store(reinterpret_cast<std::uintptr_t>(base));
    gMappedEnd.store(reinterpret_cast<std::uintptr_t>(base) + length);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

void UnguardMapping()
{
    gMappedBegin.store(0);
    gMappedEnd.store(0);
}

// Fills dst with exactly n bytes unless the input ends or fails first; returns the count.
std::size_t ReadFully(int fd, std::uint8_t* dst, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, dst + done, n - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The record that would not fit is freed here, not left behind in the list.
template <typename ReadRecord, typename HasMore>
int LoadByCopy(SGL_S& list, ReadRecord readRecord, HasMore hasMore)
{
    for (;;) {
        if (list.entryCount == kSglMaxEntries) {
            if (hasMore()) {
                pagescan::Say(kLimitMessage);
            }
            return kLoadOk;
        }
        auto* record = new (std::nothrow) std::uint8_t[kRecordSize];
        if (record == nullptr) {
            return kLoadNoMemory;
        }
        if (!readRecord(record)) {
            delete[] record;
            return kLoadOk;
        }
        list.AppendOwned(record);
    }
}

}  // namespace

SGL_S::~SGL_S()
{
    if (mapping_ != nullptr) {
        UnguardMapping();
        ::munmap(const_cast<std::uint8_t*>(mapping_), mappingLength_);
        return;
    }
    for (std::size_t i = 0; i < entryCount; ++i) {
        delete[] entries[i];
    }
}

void SGL_S::AppendOwned(std::uint8_t* record)
{
    entries[entryCount] = record;
    ++entryCount;
}

void SGL_S::AdoptMapping(const std::uint8_t* base, std::size_t records)
{
    mapping_ = base;
    mappingLength_ = records * kRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        entries[i] = base + i * kRecordSize;
    }
    entryCount = static_cast<std::uint16_t>(records);
}

int LoadRecordsFromFd(int fd, SGL_S& list)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t whole = size / kRecordSize;
        const std::size_t records = whole < kSglMaxEntries ? static_cast<std::size_t>(whole) : kSglMaxEntries;
        if (records == 0) {
            return kLoadOk;
        }
        void* base = ::mmap(nullptr, records * kRecordSize, PROT_READ, MAP_PRIVATE, fd, 0);
        if (base != MAP_FAILED) {
            ::madvise(base, records * kRecordSize, MADV_SEQUENTIAL);
            GuardMapping(static_cast<const std::uint8_t*>(base), records * kRecordSize);
            list.AdoptMapping(static_cast<const std::uint8_t*>(base), records);
            if (size > std::uint64_t{kSglMaxEntries} * kRecordSize) {
                pagescan::Say(kLimitMessage);
            }
            return kLoadOk;
        }
        // Not mappable (some special file systems): read it like a pipe.
    }
    return LoadByCopy(
        list, [fd](std::uint8_t* record) { return ReadFully(fd, record, kRecordSize) == kRecordSize; },
        [fd] {
            std::uint8_t probe = 0;
            return ReadFully(fd, &probe, 1) == 1;
        });
}

int LoadRecordsFromMemory(std::span<const std::uint8_t> bytes, SGL_S& list)
{
    std::size_t at = 0;
    return LoadByCopy(
        list,
        [&](std::uint8_t* record) {
            if (bytes.size() - at < kRecordSize) {
                return false;
            }
            std::memcpy(record, bytes.data() + at, kRecordSize);
            at += kRecordSize;
            return true;
        },
        [&] { return at < bytes.size(); });
}
