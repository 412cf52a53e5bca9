// The list of page records that the walker goes over, and the reading of the input into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "pagescan/page_record.h"

inline constexpr std::size_t kSglMaxEntries = 32768;
static_assert(kSglMaxEntries <= UINT16_MAX, "the entry count is 16 bits wide");

// Records read from a regular file at a time (266 KB): few calls, and small
// enough to stay in the cache while the walk looks at it.
inline constexpr std::size_t kWindowRecords = 64;

// A scatter-gather list of page records. The list owns the memory of its records: either
// one heap buffer per record, or, for a regular file, one window that the records are read
// into as the walk reaches them. The walk only ever moves forward, so each record is read
// once and the memory stays small whatever the size of the input.
struct SGL_S {
    SGL_S* next = nullptr;
    std::uint16_t entryCount = 0;

    SGL_S() = default;
    SGL_S(const SGL_S&) = delete;
    SGL_S& operator=(const SGL_S&) = delete;
    ~SGL_S();

    // The record at index, or null when the list has none there. A record read from a file
    // stays valid only until the next call. A file found shorter than it was when the list
    // was made ends the list where its last whole record is.
    const std::uint8_t* Entry(std::size_t index);

    // True once a read of the input failed (rather than ended): the records before it are
    // walked, and the input is reported as bad.
    bool ReadFailed() const { return readFailed_; }
    void NoteReadFailure() { readFailed_ = true; }

    // Takes a kRecordSize heap buffer as the next record.
    void AppendOwned(std::unique_ptr<std::uint8_t[]> record);
    // Makes the list the first `records` records of the regular file fd (borrowed, it must
    // outlive the list). False when the window cannot be allocated.
    bool StreamFrom(int fd, std::size_t records);

private:
    struct AlignedFree {
        void operator()(std::uint8_t* p) const;
    };

    std::uint8_t* entries_[kSglMaxEntries] = {};
    std::size_t ownedCount_ = 0;
    int fd_ = -1;
    std::unique_ptr<std::uint8_t[], AlignedFree> window_;
    std::size_t windowFirst_ = 0;
    std::size_t windowCount_ = 0;
    bool readFailed_ = false;
};

// Results of loading.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadNoMemory = 1;

// Whole records of the input, at most 32768 of them; a trailing fragment is ignored.
int LoadRecordsFromFd(int fd, SGL_S& list);
// The same over bytes in memory; every record gets its own heap buffer.
int LoadRecordsFromMemory(std::span<const std::uint8_t> bytes, SGL_S& list);
