// The list of page records that the walker goes over, and the reading of the input into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pagescan/page_record.h"

inline constexpr std::size_t kSglMaxEntries = 32768;

// A scatter-gather list of record buffers. The list owns the memory behind its entries: one
// read-only mapping of the input file, or one heap buffer per counted record.
struct SGL_S {
    SGL_S* next = nullptr;
    std::uint16_t entryCount = 0;
    std::array<const std::uint8_t*, kSglMaxEntries> entries{};

    SGL_S() = default;
    SGL_S(const SGL_S&) = delete;
    SGL_S& operator=(const SGL_S&) = delete;
    ~SGL_S();

    // Takes ownership of a kRecordSize heap buffer (new[]) as the next entry.
    void AppendOwned(std::uint8_t* record);
    // Takes ownership of a read-only mapping of `records` whole records.
    void AdoptMapping(const std::uint8_t* base, std::size_t records);

private:
    const std::uint8_t* mapping_ = nullptr;
    std::size_t mappingLength_ = 0;
};

static_assert(kSglMaxEntries <= UINT16_MAX, "the entry count is 16 bits wide");

// Results of loading.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadNoMemory = 1;

// Reads whole records from fd until the input ends or the list is full; a trailing fragment
// is ignored. A regular file is mapped rather than copied.
int LoadRecordsFromFd(int fd, SGL_S& list);
// The same over bytes in memory; every record gets its own heap buffer.
int LoadRecordsFromMemory(std::span<const std::uint8_t> bytes, SGL_S& list);
