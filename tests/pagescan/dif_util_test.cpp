// Readers of the page trailer, on records whose trailer bytes are set by hand.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "pagescan/dif_util.h"
#include "test_support.h"

namespace {

using Record = std::array<std::uint8_t, kRecordSize>;

// A record whose trailer byte n holds n, so that each reader shows which byte it read.
Record CountingRecord()
{
    // The zero-filled page data cannot stand in for a trailer byte: apart from trailer byte 0, a
    // read that lands in the page shows 0 instead of its own index.
    Record r{};
    for (std::size_t i = 0; i < kDifSize; ++i) {
        r[kPageDataSize + i] = static_cast<std::uint8_t>(i);
    }
    return r;
}

struct FieldCase {
    int item;
    // Byte where the item starts, counted from the start of the trailer; empty means that the item
    // must be refused with an empty field.
    std::optional<std::size_t> offset;
};

TEST(DifGetField, PlacesEveryItemAndRefusesTheOthers)
{
    const Record r = CountingRecord();
    // Items 4 and 5 both start at byte 10, so an offset does not identify its item. Items 7, 9 and
    // 200 have no place in the trailer.
    const FieldCase cases[] = {
        {0, 0}, {1, 4}, {2, 5}, {3, 9}, {4, 10}, {5, 10}, {6, 12}, {7, std::nullopt}, {8, 18}, {9, std::nullopt},
        {200, std::nullopt},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.item);
        const auto field = DifUtil::DifGetField(&r[kPageDataSize], static_cast<DIF_ITEM_TYPE_E>(c.item));
        if (!c.offset) {
            EXPECT_TRUE(field.empty());
            // A refused item has no offset, so the checks below, which dereference c.offset, must
            // not run for it.
            continue;
        }
        ASSERT_FALSE(field.empty());
        EXPECT_EQ(field.data(), &r[kPageDataSize + *c.offset]);
        // A field runs on to the end of the trailer and not to the start of the next item: item 8
        // gives kDifSize - 18 bytes. A caller has to know the width of what it reads.
        EXPECT_EQ(field.size(), kDifSize - *c.offset);
    }
}

struct NullCase {
    const char* reader;
    std::function<int()> call;
    const char* console;
};

TEST(DifUtilReaders, NullRecordIsReportedAndRefused)
{
    // Targets for the out parameters. The lambdas below hold references to them, so they have to
    // outlive the table.
    std::uint8_t byte = 0;
    std::uint8_t key[kKeySize];
    std::uint32_t word = 0;
    std::uint64_t lba = 0;
    // The console text differs by reader and is compared in full: two of them end in "page:", two
    // do not, and GetObject refuses without printing.
    const NullCase cases[] = {
        {"GetDataSize", [&] { return DifUtil::GetDataSize(nullptr, &byte); }, "Invalid Parameter, page:\n"},
        {"GetAlignFormat", [&] { return DifUtil::GetAlignFormat(nullptr, &byte, 0); }, "Invalid Parameter, page:\n"},
        {"GetBstFlag", [&] { return DifUtil::GetBstFlag(nullptr, &byte, 0); }, "Invalid Parameter\n"},
        {"GetZeroDataFlag", [&] { return DifUtil::GetZeroDataFlag(nullptr, &byte, 0); }, "Invalid Parameter\n"},
        {"GetObject", [&] { return DifUtil::GetObject(nullptr, key, &word); }, ""},
        {"GetLbaBySclieKey", [&] { return DifUtil::GetLbaBySclieKey(nullptr, 5, &lba); },
         "failed to check pram:(nil)\n"},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.reader);
        pstest::ConsoleCapture console;
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(console.Text(), c.console);
    }
    // The captures made in the loop have ended by now, so this one holds the text of the
    // DifGetField call alone.
    pstest::ConsoleCapture console;
    EXPECT_TRUE(DifUtil::DifGetField(nullptr, DIF_ITEM_FORMAT).empty());
    EXPECT_EQ(console.Text(), "error page\n");
}

struct FormatByteCase {
    std::uint8_t byte;
    std::uint8_t alignFormat;
    std::uint8_t dataSize;
};

TEST(DifUtilReaders, FormatByteSplitsIntoAlignFormatAndDataSize)
{
    // The low nibble is the align format and the high nibble the data size: 0x21 gives 1 and 2.
    // The nibbles of each byte differ, so readers that swap them fail.
    const FormatByteCase cases[] = {{0x21, 1, 2}, {0x13, 3, 1}, {0xF0, 0, 15}, {0x0F, 15, 0}, {0x24, 4, 2}};
    for (const FormatByteCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        Record r = CountingRecord();
        r[kPageDataSize + 18] = c.byte;
        // 0xEE is no possible nibble value, so a reader that returns 0 without writing its result
        // is caught.
        std::uint8_t format = 0xEE;
        std::uint8_t size = 0xEE;
        pstest::ConsoleCapture console;
        EXPECT_EQ(DifUtil::GetAlignFormat(r.data(), &format, 0), 0);
        EXPECT_EQ(DifUtil::GetDataSize(r.data(), &size), 0);
        EXPECT_EQ(format, c.alignFormat);
        EXPECT_EQ(size, c.dataSize);
        EXPECT_EQ(console.Text(), "");
    }
}

struct ZeroFlagCase {
    std::uint8_t bst;
    std::uint8_t byte11;
    int result;
    std::uint8_t flag;  // 0xEE: left as it was
    const char* console;
};

TEST(DifUtilReaders, ZeroDataFlagIsBitFiveOfByteElevenUnlessTheBstFlagIsSet)
{
    // 0xDF has all bits but 0x20 and must give 0, while 0xFF must give 1 and not the masked value
    // 0x20. In the last two rows the BST byte decides first: the result is 6 even where bit five
    // is set.
    const ZeroFlagCase cases[] = {
        {0, 0x20, 0, 1, ""},
        {0, 0xDF, 0, 0, ""},
        {0, 0xFF, 0, 1, ""},
        {0, 0x00, 0, 0, ""},
        {200, 0x20, 6, 0xEE, "Find bst Data. BST:200\n"},
        {1, 0x00, 6, 0xEE, "Find bst Data. BST:1\n"},
    };
    for (const ZeroFlagCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte11));
        Record r = CountingRecord();
        r[kPageDataSize + 9] = c.bst;
        r[kPageDataSize + 11] = c.byte11;
        std::uint8_t flag = 0xEE;
        pstest::ConsoleCapture console;
        EXPECT_EQ(DifUtil::GetZeroDataFlag(r.data(), &flag, 0), c.result);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(console.Text(), c.console);
    }
}

TEST(DifUtilReaders, BstFlagIsTheWholeByteNine)
{
    Record r = CountingRecord();
    // The top bit alone shows that the byte is returned unmasked, and the neighbouring bytes still
    // hold 8 and 10, so a wrong offset shows too.
    r[kPageDataSize + 9] = 0x80;
    std::uint8_t bst = 0;
    EXPECT_EQ(DifUtil::GetBstFlag(r.data(), &bst, 0), 0);
    EXPECT_EQ(bst, 0x80);
}

TEST(DifUtilReaders, ObjectIsKeyBytesNineteenToThirtyThreeAndTheWordAfter)
{
    const Record r = CountingRecord();
    std::uint8_t key[kKeySize] = {};
    std::uint32_t word = 0;
    EXPECT_EQ(DifUtil::GetObject(r.data(), key, &word), 0);
    for (std::size_t i = 0; i < kKeySize; ++i) {
        // Key byte 0 comes from trailer byte 19 and key byte 14 from byte 33. Byte 34 belongs
        // neither to the key nor to the word, which starts at 35.
        EXPECT_EQ(key[i], 19 + i) << i;
    }
    EXPECT_EQ(word, 0x26252423u);  // bytes 35..38, little-endian
}

TEST(DifUtilReaders, LbaBySliceKeyIsTheSecondWordTimesFourMebiPlusTheOffset)
{
    struct Case {
        std::array<std::uint8_t, kKeySize> key;
        std::uint64_t offset;
        std::uint64_t lba;
    };
    // Key bytes 4 to 7 are read little-endian: 10 32 54 76 gives 0x76543210. The 0xFF bytes before
    // them and at index 8 must have no effect. The last row needs 64-bit arithmetic and has an
    // offset larger than 4194304, which is added without being wrapped.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, 0, 4194304},
        {{0, 0, 0, 0, 0x10, 0x32, 0x54, 0x76}, 8192, 0x76543210ull * 4194304 + 8192},
        {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 65535ull * 8192, 0xFFFFFFFFull * 4194304 + 65535ull * 8192},
    };
    for (const Case& c : cases) {
        std::uint64_t lba = 0;
        EXPECT_EQ(DifUtil::GetLbaBySclieKey(c.key.data(), c.offset, &lba), 0);
        EXPECT_EQ(lba, c.lba);
    }
}

}  // namespace
