// The compressed-data header checks, the distance to the next header and the bounds of the
// in-page header.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "pagegen.h"
#include "pagescan/plog_iterator.h"
#include "pagescan/sgl.h"
#include "test_support.h"

namespace {

// Checks the compressed-data path from single header fields up to a whole walk. The first tests
// fill a header by hand, or parse one from bytes, and call the checks and the length calculation
// directly. The later ones load generated pages through Walk, set the cursor and call the walker
// on entries of its list. A cursor set by hand needs offset, position and page index that agree,
// and two tests break that agreement on purpose. Messages are captured and compared along with the
// return codes.
struct HeadCase {
    std::uint8_t isValid;
    std::uint8_t type;
    std::uint16_t dataOffset;
    std::uint16_t length;
    int result;
    const char* console;
};

// Any nonzero valid flag passes, types 0, 1 and 15 pass, the offset range 62 to 512 includes both
// ends, and the length must not be 0. The row with every field wrong reports only the valid flag,
// so that check comes first and the first failure ends the checks.
TEST(CheckCompressHead, AcceptsOnlyValidTypeOffsetAndLength)
{
    const HeadCase cases[] = {
        {1, 0, 62, 1, 0, ""},
        {1, 1, 512, 1, 0, ""},
        {9, 15, 200, 65535, 0, ""},
        {0, 0, 62, 1, 7, "[DataCompress]Check compressed head valid error: is_valid(0).\n"},
        {0, 5, 600, 0, 7, "[DataCompress]Check compressed head valid error: is_valid(0).\n"},
        {1, 2, 62, 1, 7, "[DataCompress]Check compressed head compression type(2) invalid.\n"},
        {1, 14, 62, 1, 7, "[DataCompress]Check compressed head compression type(14) invalid.\n"},
        {1, 0, 61, 1, 7, "[DataCompress]Check compressed head offset error: offset(61)\n"},
        {1, 0, 513, 1, 7, "[DataCompress]Check compressed head offset error: offset(513)\n"},
        {1, 0, 600, 5, 7, "[DataCompress]Check compressed head offset error: offset(600)\n"},
        {1, 0, 62, 0, 7, "Check compressed data length(0) error.\n"},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.console);
        CompressHeader h;
        h.isValid = c.isValid;
        h.compressionType = c.type;
        h.dataOffset = c.dataOffset;
        h.compressedLength = c.length;
        // Created anew for each row, so the text compared below holds only the message of this one
        // call.
        pstest::ConsoleCapture console;
        EXPECT_EQ(PlogIterator::checkCompressHead(h, kGavotaHeaderSize), c.result);
        EXPECT_EQ(console.Text(), c.console);
    }
}

// The type byte 0xF1 gives 1, as its high four bits are dropped. The byte 0xAA ends up in none of
// the checked fields, and the pair 0x34, 0x01 reads as 0x0134, low byte first.
TEST(ParseCompressHeader, TypeIsTheLowNibbleAndWordsAreLittleEndian)
{
    const std::uint8_t bytes[kCompressHeaderSize] = {0xF1, 0x00, 0x07, 0xAA, 0x34, 0x01, 0x78, 0x56};
    const CompressHeader h = ParseCompressHeader(std::span<const std::uint8_t, kCompressHeaderSize>(bytes));
    EXPECT_EQ(h.compressionType, 1);
    EXPECT_EQ(h.continuation, 0);
    EXPECT_EQ(h.isValid, 7);
    EXPECT_EQ(h.dataOffset, 0x134);
    EXPECT_EQ(h.compressedLength, 0x5678);
}

struct LengthCase {
    std::uint8_t continuation;
    std::uint16_t dataOffset;
    std::uint16_t length;
    int result;
    // Compared only when the result is 0; rows that are refused leave it unchecked. It needs more
    // than 16 bits, since 512 + 65535 rounds up to 66048.
    std::uint32_t unitLength;
};

// With a continuation flag the sum is offset plus length: 62 + 450 = 512 stays, 62 + 451 = 513
// becomes 1024. Without it another 62 is added before rounding: 62 + 389 + 62 = 513 gives 1024,
// while a total of 512 is refused. A distance of zero would keep the walk in one place.
TEST(GetCpctUnitLen, RoundsUpToSectorsAndRefusesUnitsThatDoNotAdvance)
{
    const LengthCase cases[] = {
        {1, 62, 1, 0, 512},
        {1, 62, 450, 0, 512},
        {1, 62, 451, 0, 1024},
        {1, 512, 65535, 0, 66048},
        {0, 62, 100, 1, 0},   // 224 -> 512, less 512: no move at all
        {0, 62, 388, 1, 0},   // exactly 512
        {0, 62, 389, 0, 1024},
        {0, 62, 4000, 0, 4608},
        {7, 62, 100, 0, 512},  // any nonzero flag continues
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.length);
        CompressHeader h;
        h.isValid = 1;
        h.continuation = c.continuation;
        h.dataOffset = c.dataOffset;
        h.compressedLength = c.length;
        std::uint32_t unit = 0;
        EXPECT_EQ(PlogIterator::GetCpctUnitLen(h, &unit), c.result);
        if (c.result == 0) {
            EXPECT_EQ(unit, c.unitLength);
        }
    }
}

// A walker over the given file, standing at the start of its first page.
struct Walk {
    explicit Walk(const pagegen::PageFile& file) : list(std::make_unique<SGL_S>())
    {
        const std::vector<std::uint8_t> bytes = file.Bytes();
        // An ASSERT cannot be used in a constructor, so a failed load is recorded and the test
        // goes on.
        EXPECT_EQ(LoadRecordsFromMemory(bytes, *list), kLoadOk);
        walker.SetIterateInfo(list.get());
    }
    // Declared before the walker, which keeps a pointer to this list, so the list is destroyed
    // after it.
    std::unique_ptr<SGL_S> list;
    PlogIterator walker;
};

// Offset 4034 is accepted as a position because 4034 + 62 = 4096; the zero bytes there then fail
// the magic check with 4. From 4035 on the result is 2, given before any header is read.
TEST(CheckGavotaHeader, HeadersThatWouldCrossThePageEndAreRefused)
{
    pagegen::PageFile file;
    file.AddCompressedRun({{.head = 1}});
    Walk w(file);
    struct Case {
        std::uint32_t inPage;
        int result;
        const char* console;
    };
    const Case cases[] = {
        {0, 0, ""},
        {4034, 4, "Failed to check gavuta header.header magic:0\n"},  // the last place both headers fit
        {4035, 2, "Gavota header does not fit in the page, offset:4035\n"},
        {4095, 2, "Gavota header does not fit in the page, offset:4095\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inPage);
        w.walker.Cursor().offset = c.inPage;
        // The page index can stay 0, as all the tested offsets lie below 4096.
        w.walker.Cursor().position = c.inPage;
        pstest::ConsoleCapture console;
        EXPECT_EQ(w.walker.CheckGavotaHeader(w.list->Entry(0)), c.result);
        EXPECT_EQ(console.Text(), c.console);
        std::uint32_t distance = 0;
        if (c.result == 2) {
            // The distance is taken from the second header, so this call must refuse the same
            // offsets instead of reading past the page.
            EXPECT_NE(w.walker.GetDistanceToNextCompHead(w.list->Entry(0), &distance), 0);
        }
    }
}

TEST(CheckGavotaHeader, PageIndexMustMatchTheOffset)
{
    pagegen::PageFile file;
    // 62 + 5000 bytes need a second page, which gives the list the Entry(1) used below.
    file.AddCompressedRun({{.head = 1, .length = 5000}});
    Walk w(file);
    // The offset is still 0, which belongs to page 0, so index 1 contradicts it.
    w.walker.Cursor().pageIndex = 1;
    pstest::ConsoleCapture console;
    EXPECT_EQ(w.walker.CheckGavotaHeader(w.list->Entry(1)), 1);
    EXPECT_EQ(console.Text(), "Entry and sgl node offset not match, entry:1offset0\n");
}

TEST(IterateUnAlignedSgl, RefusesACursorWhoseIndexAndOffsetDisagree)
{
    pagegen::PageFile file;
    file.AddCompressedRun({{.head = 1, .length = 5000}});
    Walk w(file);
    // The reverse mismatch: the offset points to page 1 while the index is still 0. The walk must
    // fail before it writes any line.
    w.walker.Cursor().offset = 4096;
    std::ostringstream out;
    pstest::ConsoleCapture console;
    EXPECT_EQ(w.walker.IterateUnAlignedSgl(out), kIterParseFailed);
    EXPECT_EQ(console.Text(), "parse compress data error.\n");
    EXPECT_EQ(out.str(), "");
}

// Each unit's length comes from the compressed-data header behind its own in-page header,
// also when that header does not start the page.
TEST(GetDistanceToNextCompHead, ReadsTheHeaderBehindTheCursor)
{
    pagegen::PageFile file;
    file.AddCompressedRun({{.head = 1, .length = 900}, {.head = 2, .length = 2000}, {.head = 3, .length = 100}});
    Walk w(file);
    std::uint32_t distance = 0;
    ASSERT_EQ(w.walker.GetDistanceToNextCompHead(w.list->Entry(0), &distance), 0);
    // 62 + 900 = 962 rounds up to 1024, and for the second unit 62 + 2000 = 2062 rounds up to
    // 2560.
    EXPECT_EQ(distance, 1024u);
    // The cursor moves to offset 1024, still on the first page, so Entry(0) remains the right
    // entry for the next call.
    w.walker.Cursor().MoveLen(distance);
    ASSERT_EQ(w.walker.GetDistanceToNextCompHead(w.list->Entry(0), &distance), 0);
    EXPECT_EQ(distance, 2560u);
}

TEST(IterateUnAlignedSgl, AMoveOffTheEndLeavesTheCursorAtThePageStart)
{
    pagegen::PageFile file;
    file.AddZeroPages(1);
    file.AddCompressedRun({{.head = 1, .length = 900}, {.head = 2, .length = 5000}}, 1);  // data runs past the end
    Walk w(file);
    // Steps over the zero page by hand; the three fields must describe the same place, or the walk
    // refuses the cursor.
    w.walker.Cursor().pageIndex = 1;
    w.walker.Cursor().offset = 4096;
    w.walker.Cursor().position = 4096;
    std::ostringstream out;
    pstest::ConsoleCapture console;
    EXPECT_EQ(w.walker.IterateUnAlignedSgl(out), kIterOk);
    // The second key is written although its data is cut off, because the header alone supplies
    // the line.
    EXPECT_EQ(out.str(), "1,0,0,8192\n2,0,0,8192\n");
    EXPECT_EQ(w.walker.Cursor().finished, 1);
    // The move ends at 10240, beyond the 8192 bytes of the list, and is then rounded down to a
    // multiple of 4096.
    EXPECT_EQ(w.walker.Cursor().position, 8192u);  // 4096 + 1024 + 5120, back to its page start
    EXPECT_EQ(w.walker.Cursor().offset, 0u);
}

}  // namespace
