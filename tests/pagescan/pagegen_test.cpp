// The generator writes the bytes where the format puts them: checked against offsets written
// out here, not against the parser.
#include <gtest/gtest.h>

#include <vector>

#include "pagegen.h"

namespace {

TEST(PageGen, TrailerFieldsLieAtTheirOffsets)
{
    pagegen::Trailer t;
    t.bst = 0x33;
    t.zeroData = true;
    t.alignFormat = 3;
    t.dataSize = 2;
    for (std::size_t i = 0; i < t.key.size(); ++i) {
        // Neighbouring key bytes differ, so a shift shows: key[0] is 0xB0 at offset 19 and key[14]
        // is 0xBE at offset 33.
        t.key[i] = static_cast<std::uint8_t>(0xB0 + i);
    }
    // Four different bytes fix the byte order: the low byte 0x44 belongs at offset 35 and the high
    // byte 0x11 at offset 38, little-endian.
    t.word = 0x11223344;
    std::uint8_t dif[pagegen::kDif] = {};
    pagegen::EncodeTrailer(t, std::span<std::uint8_t, pagegen::kDif>(dif));
    EXPECT_EQ(dif[9], 0x33);
    EXPECT_EQ(dif[11] & 0x20, 0x20);
    EXPECT_EQ(dif[18], 0x23);
    EXPECT_EQ(dif[19], 0xB0);
    EXPECT_EQ(dif[33], 0xBE);
    EXPECT_EQ(dif[35], 0x44);
    EXPECT_EQ(dif[38], 0x11);
    // Encodes again into the same buffer, where the bit is still set, so the encoder has to clear
    // it and not merely skip setting it.
    t.zeroData = false;
    pagegen::EncodeTrailer(t, std::span<std::uint8_t, pagegen::kDif>(dif));
    EXPECT_EQ(dif[11] & 0x20, 0);
}

TEST(PageGen, CompressedUnitsFollowTheirDistances)
{
    pagegen::PageFile file;
    file.AddZeroPages(1);
    // 62 + 900 -> 1024; continuation 0: 62 + 4000 + 62 -> 4608, less 512 -> 4096.
    const std::size_t first = file.AddCompressedRun({{.head = 0xA1, .block = 0x0102, .length = 900},
                                                     {.head = 0xA2, .continuation = 0, .length = 4000},
                                                     {.head = 0xA3, .length = 10}});
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(file.Records(), 3u);  // the second unit's data ends in the run's second page
    const std::vector<std::uint8_t> bytes = file.Bytes();
    // Turns an offset in the run into a file position: a page of kPage bytes takes kRecord bytes
    // in the file, so the trailers before it are stepped over. Indexing the returned pointer steps
    // over nothing, so the fields read through it must lie in the same page.
    auto at = [&](std::size_t runOffset) {
        return &bytes[(first + runOffset / pagegen::kPage) * pagegen::kRecord + runOffset % pagegen::kPage];
    };
    EXPECT_EQ(at(0)[2], 0x1D);
    EXPECT_EQ(at(0)[3], 0x1C);
    EXPECT_EQ(at(0)[29], 0xA1);
    EXPECT_EQ(at(0)[38], 0x01);  // block number, big-endian
    EXPECT_EQ(at(0)[39], 0x02);
    EXPECT_EQ(at(0)[46 + 4], 62);
    EXPECT_EQ(at(1024)[29], 0xA2);
    EXPECT_EQ(at(1024)[46 + 1], 0);
    EXPECT_EQ(at(1024 + 4096)[29], 0xA3);
    // The trailer of the run's second page; the low four bits at offset 18 are the ones that held
    // alignFormat in the test above.
    EXPECT_EQ(bytes[(first + 1) * pagegen::kRecord + pagegen::kPage + 18] & 0x0F, 3);
    EXPECT_EQ(file.ExpectedUnits(), 3u);
}

TEST(PageGen, WholeFilesHaveTheRecordCountAsked)
{
    for (std::size_t records : {0u, 1u, 7u, 64u}) {
        EXPECT_EQ(pagegen::MakeNormalFile(records, 1).Records(), records);
        EXPECT_EQ(pagegen::MakeCompressedFile(records, 1).Records(), records);
    }
    EXPECT_EQ(pagegen::MakeNormalFile(7, 1).ExpectedUnits(), 4u);
    EXPECT_GT(pagegen::MakeCompressedFile(64, 1).ExpectedUnits(), 20u);
}

}  // namespace
