// Makes page files for the tests, the fuzz seed corpus and the benchmark, so that every fixture
// is built from named fields instead of being kept as an opaque binary. It writes the format
// from its own description and shares no code with the parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pagegen {

inline constexpr std::size_t kPage = 4096;
inline constexpr std::size_t kDif = 64;
inline constexpr std::size_t kRecord = kPage + kDif;
inline constexpr std::uint16_t kMagic = 0x1C1D;

// The fields of a page trailer that the parser looks at.
struct Trailer {
    std::uint8_t bst = 0;
    bool zeroData = false;
    std::uint8_t alignFormat = 0;  // low nibble of the format byte
    std::uint8_t dataSize = 0;     // high nibble of the format byte
    std::array<std::uint8_t, 15> key{};
    std::uint32_t word = 0;
    // Fill the bytes the parser must ignore (including the other bits of the zero-data byte)
    // with a pattern, so that a reader at a wrong offset shows.
    bool noise = true;
};

struct NormalUnit {
    std::uint32_t head = 0;
    std::uint64_t lba = 0;  // below 2^54
    std::uint32_t tail = 0;
    std::uint8_t bst = 0;
    std::uint8_t alignFormat = 1;
    std::uint8_t dataSize = 2;
};

struct CompressedUnit {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::uint32_t slice = 0;
    std::uint16_t block = 0;
    std::uint8_t kind = 1;
    std::uint16_t magic = kMagic;
    std::uint8_t typeByte = 0;  // compression type in the low nibble
    std::uint8_t continuation = 1;
    std::uint8_t isValid = 1;
    std::uint16_t dataOffset = 62;
    std::uint16_t length = 1000;
};

// True when the unit's headers are acceptable and it is listed (kind 1).
bool Listed(const CompressedUnit& unit);
// Bytes from this unit's header to the next one; 0 when the headers are not acceptable, in
// which case the next unit starts at the next page.
std::uint32_t NextHeaderDistance(const CompressedUnit& unit);
std::uint64_t CompressedLba(const CompressedUnit& unit);
std::string KeyLine(std::uint32_t head, std::uint64_t lba, std::uint32_t tail);

class PageFile {
public:
    // Appends one page; returns its record index.
    std::size_t AddPage(const Trailer& trailer, bool patternData = true);
    void AddZeroPages(std::size_t count);
    // Pages whose trailer carries only the given align format (no zero-data flag).
    void AddFormatPages(std::uint8_t alignFormat, std::size_t count);
    // Two pages, or one when singlePage is set.
    void AddNormalUnit(const NormalUnit& unit, bool singlePage = false);
    // Lays out the units from the next page boundary, each header at the previous one plus
    // its distance. pages = 0 takes as many pages as the units need; otherwise exactly that
    // many (the headers must fit). Returns the index of the run's first record.
    std::size_t AddCompressedRun(const std::vector<CompressedUnit>& units, std::size_t pages = 0);
    void AddFragment(std::size_t bytes);

    Trailer& TrailerAt(std::size_t record) { return trailers_.at(record); }
    std::span<std::uint8_t> PageAt(std::size_t record);
    std::size_t Records() const { return trailers_.size(); }

    // The result lines the walk must write for the units added (valid runs only: a test that
    // damages a file states its own expectation).
    const std::string& Expected() const { return expected_; }
    std::size_t ExpectedUnits() const { return expectedUnits_; }

    std::vector<std::uint8_t> Bytes() const;
    bool WriteTo(const std::string& path) const;

private:
    void AppendRecordBytes(std::size_t record, std::vector<std::uint8_t>& out) const;

    std::vector<std::uint8_t> pages_;
    std::vector<Trailer> trailers_;
    std::size_t fragment_ = 0;
    std::string expected_;
    std::size_t expectedUnits_ = 0;
    bool listingStopped_ = false;
};

void EncodeTrailer(const Trailer& trailer, std::span<std::uint8_t, kDif> out);

// Whole files: normal units over `records` pages, or a compressed run of mixed unit sizes
// (a few hundred bytes up to several pages, both continuation kinds) over exactly `records` pages.
PageFile MakeNormalFile(std::size_t records, std::uint32_t seed);
PageFile MakeCompressedFile(std::size_t records, std::uint32_t seed);

// Small files of every kind, named, for the fuzz seed corpus.
std::vector<std::pair<std::string, PageFile>> SeedCorpus();

}  // namespace pagegen
