// Readers of the page trailer. A record pointer names one whole record (kRecordSize bytes);
// every reader checks it for null and reads only inside the trailer.
#pragma once

#include <cstdint>
#include <span>

#include "pagescan/page_record.h"

// Items of the trailer, named after the trailer offset where they start.
enum DIF_ITEM_TYPE_E : std::uint8_t {
    DIF_ITEM_AT_0 = 0,
    DIF_ITEM_AT_4 = 1,
    DIF_ITEM_AT_5 = 2,
    DIF_ITEM_BST_FLAG = 3,
    DIF_ITEM_AT_10 = 4,
    DIF_ITEM_ZERO_DATA = 5,
    DIF_ITEM_AT_12 = 6,
    DIF_ITEM_INVALID = 7,
    DIF_ITEM_FORMAT = 8,
};

inline constexpr std::uint8_t kAlignFormatZero = 0;
inline constexpr std::uint8_t kAlignFormatNormal = 1;
inline constexpr std::uint8_t kAlignFormatSkipped = 2;
inline constexpr std::uint8_t kAlignFormatCompressed = 3;
inline constexpr std::uint8_t kAlignFormatNotWalked = 4;
inline constexpr std::uint8_t kNormalDataSize = 2;

class DifUtil {
public:
    // The bytes from the item's first byte to the end of the trailer; empty when the item
    // has no place in the trailer. data() is the item pointer.
    static std::span<const std::uint8_t> DifGetField(const std::uint8_t* trailer, DIF_ITEM_TYPE_E item);

    static int GetDataSize(const std::uint8_t* record, std::uint8_t* dataSize);
    static int GetAlignFormat(const std::uint8_t* record, std::uint8_t* alignFormat, int checkCrc);
    static int GetBstFlag(const std::uint8_t* record, std::uint8_t* bstFlag, int checkCrc);
    static int GetZeroDataFlag(const std::uint8_t* record, std::uint8_t* zeroDataFlag, int checkCrc);
    static int GetObject(const std::uint8_t* record, std::uint8_t (&key)[kKeySize], std::uint32_t* word);
    static int GetLbaBySclieKey(const std::uint8_t* key, std::uint64_t offset, std::uint64_t* lba);
};
