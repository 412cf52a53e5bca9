/*
 * Builds page files in memory together with the result lines that a walk over them must give. A
 * PageFile keeps kPage bytes and one Trailer per record in two parallel vectors; the Add methods
 * extend both, and trailers become bytes only in Bytes or WriteTo, so changes through TrailerAt
 * and PageAt before then reach the output. The unit adders also extend the expected lines in call
 * order until a unit stops the listing for good. Later changes to pages or trailers leave those
 * lines as they were. The whole-file makers and the seed corpus are built on these adders.
 */
#include "pagegen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace pagegen {

namespace {

constexpr std::size_t kUnitHeaders = 62;  // in-page header 46 + compressed-data header 16
// Addresses per slice, 4194304. It is 64 bits wide so that multiplying by a slice number cannot
// wrap: the largest 32-bit slice stays below 2^54.
constexpr std::uint64_t kSlice = std::uint64_t{1} << 22;

void PutLe16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// High byte first, unlike the other numbers written here; the block number of a compressed unit is
// stored this way.
void PutBe16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v);
}

// Page-data filler: every byte has its top bit set, so no two of them read as the header
// magic 0x1C1D wherever a walk lands by mistake.
std::uint8_t PatternByte(std::size_t i)
{
    // 37 is odd, so 128 bytes in a row all differ, and i >> 7 shifts the next 128 by one: index 0
    // gives 0x80, index 1 gives 0xA5, index 128 gives 0x81.
    return static_cast<std::uint8_t>(0x80 | ((i * 37 + (i >> 7)) & 0x7F));
}

// The high nibble of the type byte is ignored, so 0x1F counts as type 15. The kind is not looked
// at: a unit of another kind is acceptable but not listed.
bool HeadersAcceptable(const CompressedUnit& u)
{
    const unsigned type = u.typeByte & 0x0F;
    return u.magic == kMagic && u.isValid != 0 && (type == 0 || type == 1 || type == 15) && u.dataOffset >= 62 &&
           u.dataOffset <= 512 && u.length != 0;
}

std::uint32_t UnitLength(const CompressedUnit& u)
{
    // A unit with continuation 0 takes 62 bytes more, and the sum is rounded up to 512. The
    // default unit has 62 + 1000 = 1062 bytes and takes 1536. The sum is made in 32 bits because
    // offset and length together can pass 65535.
    const std::uint32_t raw = std::uint32_t{u.dataOffset} + u.length + (u.continuation == 0 ? 62 : 0);
    return (raw + 511) / 512 * 512;
}

// A xorshift generator in fixed-width arithmetic: a seed gives the same numbers with any standard
// library, which the standard distributions do not promise.
class Rng {
public:
    // Without the + 1, seed 0 would give state 0, which the shifts can never leave.
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    std::uint64_t state_;
};

}  // namespace

std::uint32_t NextHeaderDistance(const CompressedUnit& unit)
{
    if (!HeadersAcceptable(unit)) {
        return 0;
    }
    const std::uint32_t length = UnitLength(unit);
    // With continuation 0 the next header lies 512 bytes before the rounded end. A short unit of
    // this sort can reach 0: 62 + 100 + 62 rounds to 512, less 512 is 0, and it is then treated
    // like one with unacceptable headers.
    return unit.continuation == 0 ? length - 512 : length;
}

bool Listed(const CompressedUnit& unit)
{
    return NextHeaderDistance(unit) != 0 && unit.kind == 1;
}

std::uint64_t CompressedLba(const CompressedUnit& unit)
{
    // Both factors are widened before multiplying. Slice 2 and block 1 give 8388608 + 8192 =
    // 8396800.
    return std::uint64_t{unit.slice} * kSlice + std::uint64_t{unit.block} * 8192;
}

std::string KeyLine(std::uint32_t head, std::uint64_t lba, std::uint32_t tail)
{
    // The longest line has 10 + 1 + 20 + 1 + 10 + 6 = 48 characters, so it is never cut.
    char line[80];
    std::snprintf(line, sizeof line, "%u,%llu,%u,8192\n", head, static_cast<unsigned long long>(lba), tail);
    return line;
}

void EncodeTrailer(const Trailer& t, std::span<std::uint8_t, kDif> out)
{
    // The filler has to come first, because the fields below overwrite their own places in it.
    // Byte 34, between key and word, keeps its filler.
    for (std::size_t i = 0; i < kDif; ++i) {
        out[i] = t.noise ? static_cast<std::uint8_t>(0xA5 ^ (i * 29)) : 0;
    }
    out[9] = t.bst;
    // Changes bit five alone; the other bits keep the filler, so a reader that tests the whole
    // byte gives a wrong answer.
    out[11] = static_cast<std::uint8_t>((out[11] & ~0x20u) | (t.zeroData ? 0x20u : 0u));
    out[18] = static_cast<std::uint8_t>((t.dataSize << 4) | (t.alignFormat & 0x0F));
    std::memcpy(&out[19], t.key.data(), t.key.size());
    PutLe32(&out[35], t.word);
}

std::size_t PageFile::AddPage(const Trailer& trailer, bool patternData)
{
    const std::size_t index = trailers_.size();
    // New bytes are zero, which is all a page without pattern data needs. The pointer below is
    // taken after this line because growing can move the storage.
    pages_.resize(pages_.size() + kPage, 0);
    if (patternData) {
        std::uint8_t* page = &pages_[index * kPage];
        for (std::size_t i = 0; i < kPage; ++i) {
            page[i] = PatternByte(index * kPage + i);
        }
    }
    trailers_.push_back(trailer);
    return index;
}

void PageFile::AddZeroPages(std::size_t count)
{
    Trailer t;
    t.zeroData = true;
    t.alignFormat = 0;
    for (std::size_t i = 0; i < count; ++i) {
        AddPage(t, false);
    }
}

void PageFile::AddFormatPages(std::uint8_t alignFormat, std::size_t count)
{
    Trailer t;
    t.alignFormat = alignFormat;
    for (std::size_t i = 0; i < count; ++i) {
        AddPage(t);
    }
}

void PageFile::AddNormalUnit(const NormalUnit& unit, bool singlePage)
{
    Trailer t;
    t.bst = unit.bst;
    t.alignFormat = unit.alignFormat;
    t.dataSize = unit.dataSize;
    // An address of 8396800 becomes high 2 and low 8192. The high part has to fit in 32 bits,
    // hence the limit of 2^54 on lba.
    const auto low = static_cast<std::uint32_t>(unit.lba % kSlice);
    const auto high = static_cast<std::uint32_t>(unit.lba / kSlice);
    PutLe32(&t.key[0], low);
    PutLe32(&t.key[6], unit.head);
    PutLe32(&t.key[10], high);
    t.key[4] = 0x5A;  // bytes of the key that are no part of head or address
    t.key[5] = 0xC3;
    t.key[14] = 0x99;
    t.word = unit.tail;
    AddPage(t);
    if (!singlePage) {
        // The second page repeats format and size, but its BST, key and word stay zero, even when
        // the first page has a BST.
        Trailer second;
        second.alignFormat = unit.alignFormat;
        second.dataSize = unit.dataSize;
        AddPage(second);
    }
    // A unit with a BST gives no line and the listing goes on. A wrong format or size ends it for
    // this file, also for units added later, compressed ones included.
    if (!listingStopped_ && unit.bst == 0) {
        if (unit.alignFormat == 1 && unit.dataSize == 2) {
            expected_ += KeyLine(unit.head, unit.lba, unit.tail);
            ++expectedUnits_;
        } else {
            listingStopped_ = true;
        }
    }
}

std::size_t PageFile::AddCompressedRun(const std::vector<CompressedUnit>& units, std::size_t pages)
{
    struct Placed {
        std::size_t at;
        const CompressedUnit* unit;
    };
    std::vector<Placed> placed;
    std::size_t at = 0;
    std::size_t extent = 0;
    for (const CompressedUnit& unit : units) {
        // Starts are multiples of 512, so the last possible one in a page is 3584, which leaves
        // room for the 62 header bytes. The throw guards that rule if the distances change.
        if (at % kPage + kUnitHeaders > kPage) {
            throw std::logic_error("unit headers would cross a page end");
        }
        placed.push_back({at, &unit});
        // The furthest byte need not belong to the last unit, as a unit passed over for its
        // headers may have longer data than those after it.
        extent = std::max(extent, at + std::max<std::size_t>(kUnitHeaders, std::size_t{unit.dataOffset} + unit.length));
        const std::uint32_t distance = NextHeaderDistance(unit);
        // Distance 0 moves to the start of the next page, also from a page start: 0 goes to 4096,
        // and so does 1536.
        at = distance == 0 ? (at / kPage + 1) * kPage : at + distance;
    }
    // Rounds up to whole pages. Two units of length 5000 start at 0 and 5120 and end at 10182,
    // which takes 3 pages.
    const std::size_t needed = (extent + kPage - 1) / kPage;
    const std::size_t count = pages == 0 ? needed : pages;
    // Starts only increase, so checking the last header covers the others. Unit data may run past
    // the end and is cut there.
    if (!placed.empty() && placed.back().at + kUnitHeaders > count * kPage) {
        throw std::logic_error("the run is too short for its units");
    }

    const std::size_t first = trailers_.size();
    Trailer t;
    t.alignFormat = 3;
    for (std::size_t i = 0; i < count; ++i) {
        AddPage(t, false);
    }
    // Concatenated page data of the run; the trailers sit between pages in the file only.
    auto runByte = [&](std::size_t offset) -> std::uint8_t& { return pages_[first * kPage + offset]; };
    const std::size_t runBytes = count * kPage;
    // Data goes in before the headers because it can reach into the next one. With continuation 0,
    // offset 62 and length 1500, data ends at 1562 while the next header starts at 1536.
    for (const Placed& p : placed) {
        const std::size_t end = std::min(runBytes, p.at + std::size_t{p.unit->dataOffset} + p.unit->length);
        for (std::size_t i = p.at + kUnitHeaders; i < end; ++i) {
            runByte(i) = PatternByte(i);
        }
    }
    for (const Placed& p : placed) {
        const CompressedUnit& u = *p.unit;
        std::uint8_t* h = &runByte(p.at);
        // Clears any data of an earlier unit, so header bytes without a field are zero.
        std::memset(h, 0, kUnitHeaders);
        PutLe16(h + 2, u.magic);
        h[6] = u.kind;
        PutLe32(h + 7, u.tail);
        PutLe32(h + 29, u.head);
        PutLe32(h + 33, u.slice);
        PutBe16(h + 38, u.block);
        std::uint8_t* c = h + 46;
        c[0] = u.typeByte;
        c[1] = u.continuation;
        c[2] = u.isValid;
        PutLe16(c + 4, u.dataOffset);
        PutLe16(c + 6, u.length);
        // Unacceptable headers are passed over without a line. An acceptable unit whose kind is
        // not 1 ends the listing for the rest of the file.
        if (!listingStopped_ && NextHeaderDistance(u) != 0) {
            if (u.kind == 1) {
                expected_ += KeyLine(u.head, CompressedLba(u), u.tail);
                ++expectedUnits_;
            } else {
                listingStopped_ = true;
            }
        }
    }
    return first;
}

void PageFile::AddFragment(std::size_t bytes)
{
    // Replaces an earlier size. The fragment follows the last record in the output, even if pages
    // are added after this call.
    fragment_ = bytes;
}

std::span<std::uint8_t> PageFile::PageAt(std::size_t record)
{
    if (record >= trailers_.size()) {
        throw std::out_of_range("no such record");
    }
    // The span points into the page storage, so adding pages afterwards can leave it dangling.
    return std::span<std::uint8_t>(&pages_[record * kPage], kPage);
}

void PageFile::AppendRecordBytes(std::size_t record, std::vector<std::uint8_t>& out) const
{
    const std::size_t at = out.size();
    out.resize(at + kRecord);
    std::memcpy(&out[at], &pages_[record * kPage], kPage);
    EncodeTrailer(trailers_[record], std::span<std::uint8_t, kDif>(&out[at + kPage], kDif));
}

std::vector<std::uint8_t> PageFile::Bytes() const
{
    std::vector<std::uint8_t> out;
    out.reserve(Records() * kRecord + fragment_);
    for (std::size_t i = 0; i < Records(); ++i) {
        AppendRecordBytes(i, out);
    }
    for (std::size_t i = 0; i < fragment_; ++i) {
        out.push_back(PatternByte(i));
    }
    return out;
}

bool PageFile::WriteTo(const std::string& path) const
{
    // Closes the file on the early returns below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    std::vector<std::uint8_t> chunk;
    for (std::size_t i = 0; i < Records(); ++i) {
        chunk.clear();
        AppendRecordBytes(i, chunk);
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
            return false;
        }
    }
    for (std::size_t i = 0; i < fragment_; ++i) {
        if (std::fputc(PatternByte(i), file.get()) == EOF) {
            return false;
        }
    }
    // Buffered bytes may fail to be written only at the close, so its result counts. The release
    // keeps the file from being closed twice.
    return std::fclose(file.release()) == 0;
}

PageFile MakeNormalFile(std::size_t records, std::uint32_t seed)
{
    Rng rng(seed);
    PageFile file;
    // Written as i + 1 < records so that 0 records cannot wrap. Five records give two units of two
    // pages and then a single page.
    for (std::size_t i = 0; i + 1 < records; i += 2) {
        NormalUnit u;
        u.head = rng.Next();
        u.lba = (std::uint64_t{rng.Next()} << 22 | rng.Below(1u << 22)) & ((std::uint64_t{1} << 54) - 1);
        u.tail = rng.Next();
        file.AddNormalUnit(u);
    }
    if (records % 2 == 1) {
        NormalUnit u;
        u.head = rng.Next();
        u.lba = rng.Next();
        u.tail = rng.Next();
        file.AddNormalUnit(u, true);
    }
    return file;
}

PageFile MakeCompressedFile(std::size_t records, std::uint32_t seed)
{
    Rng rng(seed);
    std::vector<CompressedUnit> units;
    const std::size_t runBytes = records * kPage;
    std::size_t at = 0;
    // Adds units until one does not fit, even if a smaller one still would; the rest of the run
    // stays zero. The lengths below give a distance above 0, so the loop ends.
    for (;;) {
        CompressedUnit u;
        u.head = rng.Next();
        u.tail = rng.Next();
        u.slice = rng.Next();
        // 512 blocks of 8192 make one slice, so the address stays within its own.
        u.block = static_cast<std::uint16_t>(rng.Below(512));
        static constexpr std::uint8_t kTypes[] = {0, 1, 15};
        u.typeByte = kTypes[rng.Below(3)];
        u.dataOffset = static_cast<std::uint16_t>(62 + rng.Below(451));
        switch (rng.Below(4)) {
        case 0:  // several units in one page
            u.length = static_cast<std::uint16_t>(200 + rng.Below(1200));
            break;
        case 1:  // about one page
            u.length = static_cast<std::uint16_t>(3000 + rng.Below(1000));
            break;
        case 2:  // spans pages
            u.length = static_cast<std::uint16_t>(8000 + rng.Below(24000));
            break;
        default:  // closing unit of a chain
            u.continuation = 0;
            u.length = static_cast<std::uint16_t>(1500 + rng.Below(6000));
            break;
        }
        if (at + std::max<std::size_t>(kUnitHeaders, std::size_t{u.dataOffset} + u.length) > runBytes) {
            break;
        }
        units.push_back(u);
        // Must follow the same steps as the placement in AddCompressedRun, or the units would not
        // fit the pages asked for.
        at += NextHeaderDistance(u);
    }
    PageFile file;
    if (records > 0) {
        file.AddCompressedRun(units, records);
    }
    return file;
}

std::vector<std::pair<std::string, PageFile>> SeedCorpus()
{
    std::vector<std::pair<std::string, PageFile>> seeds;
    auto add = [&](const char* name, PageFile file) { seeds.emplace_back(name, std::move(file)); };

    add("empty", PageFile{});
    {
        PageFile f;
        f.AddZeroPages(3);
        add("zero_pages", std::move(f));
    }
    add("normal", MakeNormalFile(8, 1));
    add("normal_odd", MakeNormalFile(5, 2));
    {
        PageFile f = MakeNormalFile(6, 3);
        // Record 4 is the first page of the third unit. The BST is set after the expected line was
        // made, so Expected still has that line.
        f.TrailerAt(4).bst = 1;
        add("normal_bst_last", std::move(f));
    }
    {
        PageFile f;
        f.AddZeroPages(1);
        f.AddFormatPages(2, 1);
        f.AddNormalUnit({.head = 7, .lba = 9, .tail = 11});
        f.AddNormalUnit({.head = 1, .lba = 2, .tail = 3, .dataSize = 3});
        add("normal_bad_size", std::move(f));
    }
    add("compressed", MakeCompressedFile(12, 4));
    {
        PageFile f;
        f.AddCompressedRun({{.head = 1, .slice = 2, .typeByte = 0x1F, .length = 300},
                            {.head = 2, .slice = 2, .block = 1, .length = 9000},
                            {.head = 3, .slice = 3, .continuation = 0, .length = 4000}});
        add("compressed_multi", std::move(f));
    }
    {
        PageFile f;
        // Heads 1 to 6 have distance 0 and take a page each. Head 7 is listed, 8 is passed over, 9
        // is listed at the next page, and 10 ends the listing by its kind.
        f.AddCompressedRun({{.head = 1, .magic = 0x1D1C}, {.head = 2, .dataOffset = 600}, {.head = 3, .isValid = 0},
                            {.head = 4, .typeByte = 5}, {.head = 5, .length = 0},
                            {.head = 6, .continuation = 0, .length = 100}, {.head = 7, .length = 500},
                            {.head = 8, .dataOffset = 61}, {.head = 9, .typeByte = 1}, {.head = 10, .kind = 2}});
        add("compressed_bad_headers", std::move(f));
    }
    {
        PageFile f;
        f.AddZeroPages(2);
        const std::size_t first = f.AddCompressedRun({{.head = 1, .length = 5000}, {.head = 2, .length = 5000}});
        // Two zero pages come first, so this is record 3, the middle one of the three pages in the
        // run.
        f.TrailerAt(first + 1).bst = 3;
        f.AddFormatPages(4, 1);
        f.AddFragment(1000);
        add("compressed_bst_fragment", std::move(f));
    }
    {
        PageFile f;
        f.AddPage({.bst = 5, .alignFormat = 1, .dataSize = 2});
        f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
        f.AddCompressedRun({{.head = 2, .length = 4034}});
        add("bst_before_normal", std::move(f));
    }
    {
        // The last unit moves the cursor exactly to the end, then past it.
        PageFile f;
        // 62 + 4034 fills one page exactly, so the second unit starts at 4096 and its distance
        // ends at 8192, the end of the run.
        f.AddCompressedRun({{.head = 1, .length = 4034}, {.head = 2, .length = 4034}});
        f.AddZeroPages(1);
        // Two pages hold 8192 bytes, but the second unit starts at 1024 and would end at 10086, so
        // its data is cut.
        f.AddCompressedRun({{.head = 3, .length = 900}, {.head = 4, .length = 9000}}, 2);
        add("compressed_ends", std::move(f));
    }
    {
        PageFile f;
        f.AddCompressedRun({{.head = 1, .length = 4034}});
        f.AddNormalUnit({.head = 2, .lba = 3, .tail = 4});
        add("compressed_then_normal", std::move(f));
    }
    {
        PageFile f;
        f.AddFormatPages(4, 2);
        add("format_not_walked", std::move(f));
    }
    {
        PageFile f;
        f.AddFormatPages(9, 2);
        add("format_unknown", std::move(f));
    }
    return seeds;
}

}  // namespace pagegen
