// The walker over a list of captured pages: finds the kind of the page run and lists every
// data unit it can identify as "head,lba,tail,8192".
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "pagescan/page_record.h"
#include "pagescan/sgl.h"

// One result line.
struct __attribute__((packed)) KEY_PARAMS {
    std::uint32_t head;
    std::uint64_t lba;
    std::uint32_t tail;
};
static_assert(sizeof(KEY_PARAMS) == 16);

inline constexpr std::size_t kGavotaHeaderSize = 46;
inline constexpr std::size_t kCompressHeaderSize = 16;
inline constexpr std::uint16_t kGavotaMagic = 0x1C1D;
inline constexpr std::uint8_t kGavotaKindSupported = 1;
inline constexpr std::uint32_t kUnitLength = 8192;

// The in-page header of a compressed unit.
struct GavotaHeader {
    std::uint16_t magic = 0;
    std::uint8_t dataKind = 0;
    std::uint32_t tail = 0;
    std::uint32_t head = 0;
    std::uint32_t sliceNumber = 0;
    std::uint16_t blockNumber = 0;  // in 8 KiB units
    std::uint8_t sliceKey[kKeySize] = {};
};
GavotaHeader ParseGavotaHeader(std::span<const std::uint8_t, kGavotaHeaderSize> bytes);

// The compressed-data header that follows the in-page header.
struct CompressHeader {
    std::uint8_t compressionType = 0;
    std::uint8_t continuation = 0;
    std::uint8_t isValid = 0;
    std::uint16_t dataOffset = 0;
    std::uint16_t compressedLength = 0;
};
CompressHeader ParseCompressHeader(std::span<const std::uint8_t, kCompressHeaderSize> bytes);

// The cursor. Position counts 4096 bytes per page over all lists; offset and page index are
// within the current list.
class IterateInfo {
public:
    std::uint64_t position = 0;
    std::uint64_t totalLength = 0;
    SGL_S* currentList = nullptr;
    std::uint32_t offset = 0;
    std::uint16_t pageIndex = 0;
    std::uint8_t finished = 0;

    void MoveLen(std::uint32_t length);
    void MoveOnePage();
    const std::uint8_t* GetCurrentEntry() const;
};

// Results of the walk and its steps.
inline constexpr int kIterOk = 0;
inline constexpr int kIterNoData = 4;
inline constexpr int kIterParseFailed = 8;

class PlogIterator {
public:
    PlogIterator() { Init(); }

    void Init();
    void SetIterateInfo(SGL_S* list);
    int IteratePlogSgl(std::ostream& out);

    IterateInfo& Cursor() { return info_; }
    const IterateInfo& Cursor() const { return info_; }

    // The steps of the walk, in the order the walk uses them.
    int IterateGetAlignFormat(std::uint8_t* alignFormat);
    int JumpZeroDataAndGetAlignFormat(std::uint8_t* alignFormat);
    static int JudgeZeroPage(const std::uint8_t* record, bool* isZeroPage, std::uint8_t* alignFormat);

    int IterateAlignedSgl(std::ostream& out);
    static int CheckBstFlag(const std::uint8_t* record);
    static int HandleAlignedData(const std::uint8_t* record, std::ostream& out);

    int IterateUnAlignedSgl(std::ostream& out);
    int CheckUnAlignedData(const std::uint8_t* record) const;
    static int CheckAlignFormat(const std::uint8_t* record, std::uint8_t expected);
    int CheckGavotaHeader(const std::uint8_t* record) const;
    int HandleUnalignedData(const std::uint8_t* record, std::ostream& out);
    int GetDistanceToNextCompHead(const std::uint8_t* record, std::uint32_t* distance) const;
    static int GetCpctUnitLen(const CompressHeader& header, std::uint32_t* unitLength);
    static int checkCompressHead(const CompressHeader& header, std::uint32_t headerLength);
    int HandleUnAlignDataProcess(const std::uint8_t* record, KEY_PARAMS* key) const;

    static void WriteKey(const KEY_PARAMS& key, std::ostream& out);

private:
    void SkipPage();
    // The in-page header and its compressed-data header at the cursor; empty when they do
    // not both lie inside the page data.
    std::span<const std::uint8_t> UnitHeadersAtCursor(const std::uint8_t* record) const;

    IterateInfo info_;
};
