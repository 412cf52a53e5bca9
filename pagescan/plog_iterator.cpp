/*
 * Walks captured pages and writes one "head,lba,tail,8192" line for each unit it can decode.
 * IteratePlogSgl looks for the first usable page, and the align format in that page's trailer
 * selects one of two walks for the rest: fixed steps of two pages, or a chain of headers inside
 * the page data. All steps share the cursor info_, whose page index, offset and position must move
 * together. Init clears the cursor, so it has to run before SetIterateInfo, and both before the
 * walk.
 */
#include "pagescan/plog_iterator.h"

#include <cstring>
#include <iostream>

#include "pagescan/bytes.h"
#include "pagescan/console.h"
#include "pagescan/dif_util.h"

namespace {

constexpr std::uint64_t kSliceUnit = std::uint64_t{1} << 22;
constexpr std::uint32_t kUnitHeadersSize = kGavotaHeaderSize + kCompressHeaderSize;
constexpr std::uint32_t kMaxCompressedDataOffset = 512;
constexpr std::uint32_t kCompressSector = 512;
constexpr int kNoCrcCheck = 0;

// The parser keeps only the low four bits of the type, so 15 is the largest value that can arrive
// here.
bool IsValidCompressionType(std::uint8_t type)
{
    return type == 0 || type == 1 || type == 15;
}

// Cursor offsets count page data only, 4096 bytes per record; the 64-byte trailers are left out. A
// null list has zero bytes, so range tests against it fail without a separate check.
std::uint64_t ListBytes(const SGL_S* list)
{
    return list == nullptr ? 0 : std::uint64_t{list->entryCount} * kPageDataSize;
}

}  // namespace

// The slice key overlaps other fields: its bytes 0 to 3 are head, 4 to 7 are sliceNumber and 9 to
// 10 are blockNumber. blockNumber alone is big-endian, so bytes 01 02 give 258.
GavotaHeader ParseGavotaHeader(std::span<const std::uint8_t, kGavotaHeaderSize> bytes)
{
    using namespace pagescan;
    GavotaHeader header;
    header.magic = GetLe16<2>(bytes);
    header.dataKind = GetU8<6>(bytes);
    header.tail = GetLe32<7>(bytes);
    header.head = GetLe32<29>(bytes);
    header.sliceNumber = GetLe32<33>(bytes);
    header.blockNumber = GetBe16<38>(bytes);
    const auto key = bytes.subspan<29, kKeySize>();
    std::memcpy(header.sliceKey, key.data(), kKeySize);
    return header;
}

// The upper four bits of the first byte are dropped here, and checkCompressHead judges the values
// later.
CompressHeader ParseCompressHeader(std::span<const std::uint8_t, kCompressHeaderSize> bytes)
{
    using namespace pagescan;
    CompressHeader header;
    header.compressionType = static_cast<std::uint8_t>(GetU8<0>(bytes) & 0x0F);
    header.continuation = GetU8<1>(bytes);
    header.isValid = GetU8<2>(bytes);
    header.dataOffset = GetLe16<4>(bytes);
    header.compressedLength = GetLe16<6>(bytes);
    return header;
}

// ---- cursor ----

void IterateInfo::MoveLen(std::uint32_t length)
{
    // Moves the cursor forward by length bytes, over list ends where needed. With offset 8000 in a
    // list of two pages, 1024 bytes lead to 9024, which is 832 in the next list, page 0. The
    // position runs on across lists, while the offset starts again in each one.
    std::uint64_t newOffset = std::uint64_t{offset} + length;
    const std::uint64_t newPosition = position + length;
    if (newOffset < ListBytes(currentList)) {
        offset = static_cast<std::uint32_t>(newOffset);
        position = newPosition;
        pageIndex = static_cast<std::uint16_t>(newOffset / kPageDataSize);
        return;
    }
    SGL_S* list = currentList;
    // Landing exactly on the end of a list counts as the start of the next one. The loop stops at
    // the last list even if the offset lies beyond it; the test below tells the two cases apart.
    while (list != nullptr && list->next != nullptr && newOffset >= ListBytes(list)) {
        newOffset -= ListBytes(list);
        list = list->next;
    }
    if (list != currentList && newOffset < ListBytes(list)) {
        currentList = list;
        offset = static_cast<std::uint32_t>(newOffset);
        position = newPosition;
        pageIndex = static_cast<std::uint16_t>(newOffset / kPageDataSize);
        return;
    }
    // No list holds the target. currentList stays where it was and the offset lies past its end,
    // so only the finished flag tells the walk to stop.
    finished = 1;
    pageIndex = 0;
    position = newPosition;
    offset = static_cast<std::uint32_t>(std::uint64_t{offset} + length);
}

// Goes to the start of the next page, wherever in the page the cursor stands: from offset 5000 the
// position grows by 3192 and the offset becomes 8192. The position must be updated first because
// it needs the old offset.
void IterateInfo::MoveOnePage()
{
    ++pageIndex;
    position += kPageDataSize - offset % kPageDataSize;
    offset = static_cast<std::uint32_t>(offset / kPageDataSize * kPageDataSize + kPageDataSize);
    const std::uint32_t count = currentList == nullptr ? 0 : currentList->entryCount;
    // After the last page the cursor enters the next list at its start, or is marked finished when
    // there is none.
    if (pageIndex >= count) {
        pageIndex = 0;
        offset = 0;
        if (currentList != nullptr && currentList->next != nullptr) {
            currentList = currentList->next;
        } else {
            finished = 1;
        }
    }
}

// Null means that there is no page under the cursor, and the callers take it as the end of the
// input. The pointer names a whole record, data and trailer.
const std::uint8_t* IterateInfo::GetCurrentEntry() const
{
    if (currentList == nullptr || pageIndex >= currentList->entryCount) {
        return nullptr;
    }
    return currentList->Entry(pageIndex);
}

// ---- walker ----

void PlogIterator::Init()
{
    info_ = IterateInfo{};
}

// Sets only the list and the total, so position, offset and the finished flag keep what Init gave
// them. The walks end once the position reaches this total.
void PlogIterator::SetIterateInfo(SGL_S* list)
{
    info_.currentList = list;
    info_.totalLength = ListBytes(list);
}

// Unlike MoveOnePage this adds a full page without rounding, and neither enters the next list nor
// sets finished. That suits the search for the first page, which starts at offset 0 and tests the
// page index itself.
void PlogIterator::SkipPage()
{
    ++info_.pageIndex;
    info_.position += kPageDataSize;
    info_.offset += kPageDataSize;
}

// Returns the search result unchanged if no page was chosen, so an input without usable pages
// stays distinct from one that failed to parse.
int PlogIterator::IteratePlogSgl(std::ostream& out)
{
    std::uint8_t alignFormat = 0;
    const int found = IterateGetAlignFormat(&alignFormat);
    if (found != kIterOk) {
        pagescan::Say("iterate get aligned format failed");
        return found;
    }
    if (alignFormat == kAlignFormatCompressed) {
        pagescan::Say("this is a compress data");
        if (IterateUnAlignedSgl(out) != kIterOk) {
            pagescan::Say("iterate unaligned data failed");
            return kIterParseFailed;
        }
        return kIterOk;
    }
    if (alignFormat == kAlignFormatNormal) {
        pagescan::Say("this is a normal data");
        if (IterateAlignedSgl(out) != kIterOk) {
            pagescan::Say("iterate aligned data failed");
            return kIterParseFailed;
        }
        return kIterOk;
    }
    // kAlignFormatNotWalked ends here, as does a cursor that was already finished: success with
    // nothing listed.
    return kIterOk;
}

int PlogIterator::IterateGetAlignFormat(std::uint8_t* alignFormat)
{
    if (info_.finished != 0) {
        *alignFormat = 0;
        return kIterOk;
    }
    const int found = JumpZeroDataAndGetAlignFormat(alignFormat);
    if (found != kIterOk) {
        return found;
    }
    switch (*alignFormat) {
    case kAlignFormatNormal:
    case kAlignFormatCompressed:
    case kAlignFormatNotWalked:
        return kIterOk;
    // Reached by format 0 on a page without the zero-data flag and by formats 5 to 15. Format 2
    // never gets this far because the search skips it.
    default:
        pagescan::SayValue("The align format in page is:", *alignFormat);
        return kIterParseFailed;
    }
}

// Leaves the cursor on the page whose format it returns, so the walk starts with that page. Each
// pass either skips one page or returns, which bounds the loop by the entry count.
int PlogIterator::JumpZeroDataAndGetAlignFormat(std::uint8_t* alignFormat)
{
    while (info_.currentList != nullptr && info_.pageIndex < info_.currentList->entryCount) {
        const std::uint8_t* record = info_.GetCurrentEntry();
        if (record == nullptr) {
            break;  // the input ended early
        }
        bool isZeroPage = false;
        std::uint8_t format = 0;
        if (JudgeZeroPage(record, &isZeroPage, &format) != 0) {
            pagescan::Say("Failed to get dif info");
            SkipPage();
            continue;
        }
        if (isZeroPage || format == kAlignFormatSkipped) {
            SkipPage();
            continue;
        }
        *alignFormat = format;
        return kIterOk;
    }
    return kIterNoData;
}

// A page counts as zero only if its flag is set and its format is 0; the flag with another format
// leaves it a data page. A non-zero BST flag makes the first reader fail, so such a page gives 2
// and the search passes over it.
int PlogIterator::JudgeZeroPage(const std::uint8_t* record, bool* isZeroPage, std::uint8_t* alignFormat)
{
    std::uint8_t zeroDataFlag = 0;
    const int flagResult = DifUtil::GetZeroDataFlag(record, &zeroDataFlag, kNoCrcCheck);
    const int formatResult = DifUtil::GetAlignFormat(record, alignFormat, kNoCrcCheck);
    if (flagResult != 0 || formatResult != 0) {
        pagescan::SayValue("Failed to get align format from DIF. zero_data_falg:", zeroDataFlag);
        return 2;
    }
    *isZeroPage = zeroDataFlag != 0 && *alignFormat == kAlignFormatZero;
    return 0;
}

// ---- normal data: one 8 KiB unit per two pages, described by the first page's trailer ----

int PlogIterator::IterateAlignedSgl(std::ostream& out)
{
    // Only kIterParseFailed stops this walk. A unit with a BST flag, or one that gives another
    // error, is passed over by the same two-page step as a listed one.
    while (info_.position < info_.totalLength && info_.finished == 0) {
        const std::uint8_t* record = info_.GetCurrentEntry();
        if (record == nullptr) {
            break;
        }
        if (CheckBstFlag(record) != 0) {
            pagescan::SayValue("has bst data, cur:", info_.pageIndex);
        } else if (HandleAlignedData(record, out) == kIterParseFailed) {
            pagescan::SayValue("parse the align data failed, cur:", info_.pageIndex);
            return kIterParseFailed;
        }
        // Index, position and offset step together: from page 4 to page 6 the other two grow by
        // 8192. The second page of a unit is never examined.
        info_.pageIndex = static_cast<std::uint16_t>(info_.pageIndex + 2);
        info_.position += 2 * kPageDataSize;
        info_.offset += 2 * kPageDataSize;
    }
    return kIterOk;
}

int PlogIterator::CheckBstFlag(const std::uint8_t* record)
{
    std::uint8_t bst = 0;
    if (DifUtil::GetBstFlag(record, &bst, kNoCrcCheck) != 0 || bst != 0) {
        pagescan::SayValue("Failed to get BST from DIF. BST:", bst);
        return 1;
    }
    return 0;
}

int PlogIterator::HandleAlignedData(const std::uint8_t* record, std::ostream& out)
{
    std::uint8_t alignFormat = 0;
    std::uint8_t dataSize = 0;
    if (DifUtil::GetAlignFormat(record, &alignFormat, kNoCrcCheck) != 0 ||
        DifUtil::GetDataSize(record, &dataSize) != 0) {
        return 1;
    }
    pagescan::SayValue("format:", alignFormat);
    // A format byte of 0x21 passes: size 2, format 1. A differing value, such as 0x11, ends the
    // whole walk instead of skipping the unit.
    if (alignFormat != kAlignFormatNormal || dataSize != kNormalDataSize) {
        pagescan::SayValue("this is not a normal data, align format:", alignFormat);
        return kIterParseFailed;
    }
    std::uint8_t key[kKeySize];
    std::uint32_t word = 0;
    if (DifUtil::GetObject(record, key, &word) != 0) {
        pagescan::Say("error data");
        return 1;
    }
    const std::span<const std::uint8_t, kKeySize> keyBytes(key);
    KEY_PARAMS result{};
    // This key is laid out differently from the slice key read by GetLbaBySclieKey: the 4 MiB
    // count is in bytes 10 to 13 and the offset in bytes 0 to 3. A count of 2 with offset 8192
    // gives 8396800.
    result.lba = std::uint64_t{pagescan::GetLe32<10>(keyBytes)} * kSliceUnit + pagescan::GetLe32<0>(keyBytes);
    result.head = pagescan::GetLe32<6>(keyBytes);
    result.tail = word;
    WriteKey(result, out);
    return 0;
}

// ---- compressed data: a chain of in-page headers, each giving the distance to the next ----

int PlogIterator::IterateUnAlignedSgl(std::ostream& out)
{
    // The headers are found by offset but the record by page index, so the walk refuses to start
    // if the two name different pages.
    if (info_.pageIndex != info_.offset / kPageDataSize) {
        pagescan::Say("parse compress data error.");
        return kIterParseFailed;
    }
    while (info_.position < info_.totalLength && info_.finished == 0) {
        const std::uint8_t* record = info_.GetCurrentEntry();
        if (record == nullptr) {
            break;
        }
        // When no valid header is found at the cursor, the chain is lost; the walk takes it up
        // again at the start of the next page.
        if (CheckUnAlignedData(record) != 0) {
            info_.MoveOnePage();
            continue;
        }
        const int handled = HandleUnalignedData(record, out);
        if (handled == kIterParseFailed) {
            return kIterParseFailed;
        }
        // A handled unit has already moved the cursor to the next header, so stepping here as well
        // would lose units. Only a failed one needs the page step.
        if (handled != 0) {
            info_.MoveOnePage();
        }
    }
    return kIterOk;
}

// Checks the trailer before the bytes at the cursor, and repeats this for each unit, since the
// first page's format says nothing certain about later pages.
int PlogIterator::CheckUnAlignedData(const std::uint8_t* record) const
{
    const int bst = CheckBstFlag(record);
    if (bst != 0) {
        pagescan::SayValue("Failed to CheckBstFlag:", static_cast<std::uint64_t>(bst));
        return bst;
    }
    const int format = CheckAlignFormat(record, kAlignFormatCompressed);
    if (format != 0) {
        return format;
    }
    const int header = CheckGavotaHeader(record);
    if (header != 0) {
        pagescan::SayValue("Failed to check gavota header:", static_cast<std::uint64_t>(header));
        return header;
    }
    return 0;
}

int PlogIterator::CheckAlignFormat(const std::uint8_t* record, std::uint8_t expected)
{
    std::uint8_t alignFormat = 0;
    if (DifUtil::GetAlignFormat(record, &alignFormat, kNoCrcCheck) != 0) {
        pagescan::Say("Failed to get Aligned Format from DIF");
        return 1;
    }
    if (alignFormat != expected) {
        pagescan::SayValue("difAlignFormat is not same alignFormat:", alignFormat);
        return 2;
    }
    return 0;
}

// Returns an empty span when both headers do not fit before the end of the page data. They cannot
// be read across that end, because the trailer follows there and not the next page. Headers that
// end exactly at the boundary are accepted.
std::span<const std::uint8_t> PlogIterator::UnitHeadersAtCursor(const std::uint8_t* record) const
{
    const std::uint32_t inPage = info_.offset % kPageDataSize;
    if (record == nullptr || inPage + kUnitHeadersSize > kPageDataSize) {
        return {};
    }
    return std::span<const std::uint8_t>(record + inPage, kUnitHeadersSize);
}

int PlogIterator::CheckGavotaHeader(const std::uint8_t* record) const
{
    // A mismatch would read the header at an offset that belongs to another page.
    if (info_.pageIndex != info_.offset / kPageDataSize) {
        pagescan::SayF("Entry and sgl node offset not match, entry:%uoffset%u", unsigned{info_.pageIndex},
                       unsigned{info_.offset});
        return 1;
    }
    const auto headers = UnitHeadersAtCursor(record);
    if (headers.empty()) {
        pagescan::SayValue("Gavota header does not fit in the page, offset:", info_.offset % kPageDataSize);
        return 2;
    }
    const std::uint16_t magic = pagescan::GetLe16<2>(headers.first<kGavotaHeaderSize>());
    if (magic != kGavotaMagic) {
        pagescan::SayValue("Failed to check gavuta header.header magic:", magic);
        return 4;
    }
    return 0;
}

// Both the distance and the key are read through the current offset, so they must be taken before
// MoveLen changes it. A bad compress header returns 1 and costs the rest of the page; a unit whose
// key cannot be built ends the walk.
int PlogIterator::HandleUnalignedData(const std::uint8_t* record, std::ostream& out)
{
    std::uint32_t distance = 0;
    if (GetDistanceToNextCompHead(record, &distance) != 0) {
        pagescan::Say("Failed to get next compressed head offset.");
        return 1;
    }
    KEY_PARAMS key{};
    if (HandleUnAlignDataProcess(record, &key) != 0) {
        pagescan::Say("Failed to handle unaligned data.");
        return kIterParseFailed;
    }
    info_.MoveLen(distance);
    // The last unit may reach past the input. The cursor is then put back on a page boundary, and
    // the unit's key is still written below.
    if (info_.finished != 0) {
        info_.position -= info_.position % kPageDataSize;
        info_.offset = 0;
    }
    WriteKey(key, out);
    return 0;
}

int PlogIterator::GetDistanceToNextCompHead(const std::uint8_t* record, std::uint32_t* distance) const
{
    const auto headers = UnitHeadersAtCursor(record);
    if (headers.empty()) {
        return 1;
    }
    // The compress header lies directly behind the gavota header. Passing the gavota size to the
    // check makes the smallest allowed data offset the end of both headers.
    const CompressHeader header = ParseCompressHeader(headers.subspan<kGavotaHeaderSize, kCompressHeaderSize>());
    if (checkCompressHead(header, kGavotaHeaderSize) != 0) {
        pagescan::Say("checkCompressHead failed.");
        return 1;
    }
    std::uint32_t unitLength = 0;
    if (GetCpctUnitLen(header, &unitLength) != 0) {
        pagescan::Say("GetCpctUnitLen failed.");
        return 1;
    }
    *distance = header.continuation == 0 ? unitLength - kCompressSector : unitLength;
    return 0;
}

// Rounds the unit up to whole 512-byte sectors. With continuation set, data offset 512 and length
// 3000 make 3512 bytes, or 7 sectors, so 3584. With continuation 0 the size of both headers is
// added before rounding, and the distance to the next header is one sector less than the length.
int PlogIterator::GetCpctUnitLen(const CompressHeader& header, std::uint32_t* unitLength)
{
    const std::uint32_t tailRoom = header.continuation == 0 ? kUnitHeadersSize : 0;
    const std::uint32_t length =
        (std::uint32_t{header.dataOffset} + header.compressedLength + tailRoom + kCompressSector - 1) /
        kCompressSector * kCompressSector;
    // The unit gives the place of the next header; one that does not reach past its own
    // header would have the walk read the same header forever.
    const std::uint32_t distance = header.continuation == 0 ? length - kCompressSector : length;
    // The length is tested first because a length of 0 would make the unsigned subtraction above
    // wrap to a large distance. With continuation 0 a length of 512 gives distance 0 and is
    // refused.
    if (length < kCompressSector || distance == 0) {
        return 1;
    }
    *unitLength = length;
    return 0;
}

// Guards the length arithmetic that follows: the data must start behind both headers and no later
// than byte 512, and must not be empty. The callers test only for non-zero; the message tells
// which rule failed.
int PlogIterator::checkCompressHead(const CompressHeader& header, std::uint32_t headerLength)
{
    if (header.isValid == 0) {
        pagescan::SayF("[DataCompress]Check compressed head valid error: is_valid(%u).", unsigned{header.isValid});
        return 7;
    }
    if (!IsValidCompressionType(header.compressionType)) {
        pagescan::SayF("[DataCompress]Check compressed head compression type(%u) invalid.",
                       unsigned{header.compressionType});
        return 7;
    }
    if (header.dataOffset > kMaxCompressedDataOffset || header.dataOffset < headerLength + kCompressHeaderSize) {
        pagescan::SayF("[DataCompress]Check compressed head offset error: offset(%u)", unsigned{header.dataOffset});
        return 7;
    }
    if (header.compressedLength == 0) {
        pagescan::SayF("Check compressed data length(%u) error.", unsigned{header.compressedLength});
        return 7;
    }
    return 0;
}

// Fills key only when all checks have passed. The address is the 4 MiB count from the slice key
// plus blockNumber units of kUnitLength, widened to 64 bits before the multiplication.
int PlogIterator::HandleUnAlignDataProcess(const std::uint8_t* record, KEY_PARAMS* key) const
{
    const auto headers = UnitHeadersAtCursor(record);
    if (headers.empty()) {
        return 1;
    }
    const GavotaHeader header = ParseGavotaHeader(headers.first<kGavotaHeaderSize>());
    if (header.dataKind != kGavotaKindSupported) {
        pagescan::Say("dus data is not support now");
        return 1;
    }
    std::uint64_t lba = 0;
    if (DifUtil::GetLbaBySclieKey(header.sliceKey, std::uint64_t{header.blockNumber} * kUnitLength, &lba) != 0) {
        return 1;
    }
    key->head = header.head;
    key->lba = lba;
    key->tail = header.tail;
    return 0;
}

// Sends the same line to the result stream and to standard output. It returns no status: a failed
// write marks the stream bad, and the caller has to test it after the walk.
void PlogIterator::WriteKey(const KEY_PARAMS& key, std::ostream& out)
{
    // "head,lba,tail,8192\n": at most 10 + 1 + 20 + 1 + 10 + 6 characters.
    char line[64];
    char* at = pagescan::PutDecimal(line, key.head);
    *at++ = ',';
    at = pagescan::PutDecimal(at, key.lba);
    *at++ = ',';
    at = pagescan::PutDecimal(at, key.tail);
    static constexpr char kLengthField[] = ",8192\n";
    // One byte less than the array, so that its closing NUL does not get into the output.
    std::memcpy(at, kLengthField, sizeof kLengthField - 1);
    at += sizeof kLengthField - 1;
    const auto length = static_cast<std::size_t>(at - line);
    pagescan::PutBytes(out, line, length);
    pagescan::PutBytes(std::cout, line, length);
}
