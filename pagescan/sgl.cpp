#include "pagescan/sgl.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "pagescan/console.h"

namespace {

constexpr char kLimitMessage[] = "Stop reading at 32768 records: the rest of the input is not parsed.";

// Fills dst with n bytes from fd at offset (or from its position when offset < 0) unless the
// input ends or fails first; returns the count, and marks the list on a failure.
std::size_t ReadFully(SGL_S& list, int fd, std::uint8_t* dst, std::size_t n, off_t offset = -1)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = offset < 0 ? ::read(fd, dst + done, n - done)
                                       : ::pread(fd, dst + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            list.NoteReadFailure();
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The record that would not fit is freed here, not left behind.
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
        std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[kRecordSize]);
        if (record == nullptr) {
            return kLoadNoMemory;
        }
        if (!readRecord(record.get())) {
            return kLoadOk;
        }
        list.AppendOwned(std::move(record));
    }
}

}  // namespace

SGL_S::~SGL_S()
{
    for (std::size_t i = 0; i < ownedCount_; ++i) {
        delete[] entries_[i];
    }
}

const std::uint8_t* SGL_S::Entry(std::size_t index)
{
    if (index >= entryCount) {
        return nullptr;
    }
    if (fd_ < 0) {
        return entries_[index];
    }
    if (index < windowFirst_ || index >= windowFirst_ + windowCount_) {
        const std::size_t want = std::min(kWindowRecords, std::size_t{entryCount} - index);
        const std::size_t got =
            ReadFully(*this, fd_, window_.get(), want * kRecordSize, static_cast<off_t>(index * kRecordSize)) /
            kRecordSize;
        windowFirst_ = index;
        windowCount_ = got;
        if (got < want) {
            entryCount = static_cast<std::uint16_t>(index + got);
        }
        if (got == 0) {
            return nullptr;
        }
    }
    return window_.get() + (index - windowFirst_) * kRecordSize;
}

void SGL_S::AppendOwned(std::unique_ptr<std::uint8_t[]> record)
{
    entries_[entryCount] = record.release();
    ++entryCount;
    ownedCount_ = entryCount;
}

// The kernel copies into a page-aligned buffer at full speed; some processors take more than
// twice as long for a destination that is off by 16 bytes, as the heap gives large blocks.
constexpr std::align_val_t kWindowAlignment{4096};

void SGL_S::AlignedFree::operator()(std::uint8_t* p) const
{
    ::operator delete[](p, kWindowAlignment);
}

bool SGL_S::StreamFrom(int fd, std::size_t records)
{
    window_.reset(static_cast<std::uint8_t*>(
        ::operator new[](kWindowRecords * kRecordSize, kWindowAlignment, std::nothrow)));
    if (window_ == nullptr) {
        return false;
    }
    fd_ = fd;
    entryCount = static_cast<std::uint16_t>(records);
    return true;
}

int LoadRecordsFromFd(int fd, SGL_S& list)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t whole = size / kRecordSize;
        const std::size_t records = whole < kSglMaxEntries ? static_cast<std::size_t>(whole) : kSglMaxEntries;
        if (!list.StreamFrom(fd, records)) {
            return kLoadNoMemory;
        }
        if (size > std::uint64_t{kSglMaxEntries} * kRecordSize) {
            pagescan::Say(kLimitMessage);
        }
        return kLoadOk;
    }
    // A pipe or a device, whose length shows only at its end (and files that report no
    // size): read all of it.
    return LoadByCopy(
        list, [&list, fd](std::uint8_t* record) { return ReadFully(list, fd, record, kRecordSize) == kRecordSize; },
        [&list, fd] {
            std::uint8_t probe = 0;
            return ReadFully(list, fd, &probe, 1) == 1;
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
