/*
 * Reads single fields out of the trailer that follows the page data of a record. The byte-sized
 * fields are found through DifGetField and its table of offsets, while GetObject copies the key
 * and word from fixed places. Results are passed through pointers and are written only on success;
 * a non-zero return tells the caller which step failed.
 */
#include "pagescan/dif_util.h"

#include <cstring>

#include "pagescan/bytes.h"
#include "pagescan/console.h"

namespace {

struct DifItemPlace {
    DIF_ITEM_TYPE_E item;
    std::size_t offset;
};

// An item without a row here, such as DIF_ITEM_INVALID, gets an empty span, which the readers turn
// into an error code. Two items share offset 10.
constexpr DifItemPlace kDifItemPlaces[] = {
    {DIF_ITEM_AT_0, 0},      {DIF_ITEM_AT_4, 4},       {DIF_ITEM_AT_5, 5},
    {DIF_ITEM_BST_FLAG, 9},  {DIF_ITEM_AT_10, 10},     {DIF_ITEM_ZERO_DATA, 10},
    {DIF_ITEM_AT_12, 12},    {DIF_ITEM_FORMAT, 18},
};

constexpr std::uint8_t kZeroDataBit = 0x20;
constexpr std::uint64_t kSliceUnit = std::uint64_t{1} << 22;

// Key and word follow the format byte: trailer bytes 19..33 and 35..38.
constexpr std::size_t kKeyOffsetInDif = 19;
constexpr std::size_t kWordOffsetInDif = 35;
// The key ends at 19 + 15 = 34, inside the 64 bytes. The word needs no assert here because GetLe32
// checks its offset at compile time.
static_assert(kKeyOffsetInDif + kKeySize <= kDifSize);

std::span<const std::uint8_t, kDifSize> TrailerOf(const std::uint8_t* record)
{
    return std::span<const std::uint8_t, kDifSize>(record + kPageDataSize, kDifSize);
}

}  // namespace

std::span<const std::uint8_t> DifUtil::DifGetField(const std::uint8_t* trailer, DIF_ITEM_TYPE_E item)
{
    if (trailer == nullptr) {
        pagescan::Say("error page");
        return {};
    }
    for (const DifItemPlace& place : kDifItemPlaces) {
        if (place.item == item) {
            return std::span<const std::uint8_t>(trailer + place.offset, kDifSize - place.offset);
        }
    }
    return {};
}

int DifUtil::GetDataSize(const std::uint8_t* record, std::uint8_t* dataSize)
{
    if (record == nullptr || dataSize == nullptr) {
        pagescan::Say("Invalid Parameter, page:");
        return 1;
    }
    // The format byte holds two values: 0x21 gives data size 2 here and align format 1 in
    // GetAlignFormat.
    const auto field = DifGetField(record + kPageDataSize, DIF_ITEM_FORMAT);
    if (field.empty()) {
        return 5;
    }
    *dataSize = static_cast<std::uint8_t>(field[0] >> 4);
    return 0;
}

int DifUtil::GetAlignFormat(const std::uint8_t* record, std::uint8_t* alignFormat, int checkCrc)
{
    if (record == nullptr || alignFormat == nullptr) {
        pagescan::Say("Invalid Parameter, page:");
        return 1;
    }
    const auto field = DifGetField(record + kPageDataSize, DIF_ITEM_FORMAT);
    if (field.empty()) {
        pagescan::SayF("Get DIF Index Failed%d", checkCrc);
        return 2;
    }
    *alignFormat = static_cast<std::uint8_t>(field[0] & 0x0F);
    return 0;
}

int DifUtil::GetBstFlag(const std::uint8_t* record, std::uint8_t* bstFlag, int checkCrc)
{
    if (record == nullptr || bstFlag == nullptr) {
        pagescan::Say("Invalid Parameter");
        return 1;
    }
    const auto field = DifGetField(record + kPageDataSize, DIF_ITEM_BST_FLAG);
    if (field.empty()) {
        pagescan::SayF("Failed to get bit file. check crc: %d", checkCrc);
        return 2;
    }
    *bstFlag = field[0];
    return 0;
}

int DifUtil::GetZeroDataFlag(const std::uint8_t* record, std::uint8_t* zeroDataFlag, int checkCrc)
{
    if (record == nullptr || zeroDataFlag == nullptr) {
        pagescan::Say("Invalid Parameter");
        return 1;
    }
    std::uint8_t bst = 0;
    if (GetBstFlag(record, &bst, checkCrc) != 0) {
        pagescan::SayValue("Failed to get bst flag.BST:", bst);
        return 4;
    }
    // A page with a non-zero BST flag is refused before its zero-data bit is looked at, so callers
    // see such a page as a failure, not as non-zero data.
    if (bst != 0) {
        pagescan::SayValue("Find bst Data. BST:", bst);
        return 6;
    }
    const auto field = DifGetField(record + kPageDataSize, DIF_ITEM_ZERO_DATA);
    // The item starts at trailer byte 10 but the bit lies in byte 11, hence the need for two
    // bytes.
    if (field.size() < 2) {
        return 2;
    }
    *zeroDataFlag = (field[1] & kZeroDataBit) != 0 ? 1 : 0;
    return 0;
}

int DifUtil::GetObject(const std::uint8_t* record, std::uint8_t (&key)[kKeySize], std::uint32_t* word)
{
    if (record == nullptr || word == nullptr) {
        return 1;
    }
    const auto trailer = TrailerOf(record);
    std::memcpy(key, trailer.subspan<kKeyOffsetInDif, kKeySize>().data(), kKeySize);
    *word = pagescan::GetLe32<kWordOffsetInDif>(trailer);
    return 0;
}

// The key must have 15 readable bytes. Bytes 4 to 7 count units of 4 MiB in little-endian order: 3
// with offset 8192 gives 3 * 4194304 + 8192 = 12591104. The count is widened first, since a 32-bit
// product would wrap from 1024 on.
int DifUtil::GetLbaBySclieKey(const std::uint8_t* key, std::uint64_t offset, std::uint64_t* lba)
{
    if (key == nullptr || lba == nullptr) {
        pagescan::SayF("failed to check pram:%p", static_cast<const void*>(key));
        return 1;
    }
    const std::span<const std::uint8_t, kKeySize> keyBytes(key, kKeySize);
    *lba = std::uint64_t{pagescan::GetLe32<4>(keyBytes)} * kSliceUnit + offset;
    return 0;
}
