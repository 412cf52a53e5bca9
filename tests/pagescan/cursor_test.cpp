// Cursor moves over one list and over chained lists.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pagescan/plog_iterator.h"
#include "pagescan/sgl.h"

namespace {

// Checks how a cursor moves through lists of zero-filled pages, made here by loading records from
// memory. The position counts data bytes over the whole chain, while the offset and page index
// start again at 0 in each list. A move that passes the end of a list goes on in the next one, or
// sets the finished flag when there is none. The tests place a cursor, move it and compare its
// fields with an expected place. Lists are linked by plain pointers, so each test keeps them alive
// until its moves are done.
std::unique_ptr<SGL_S> ListOf(std::size_t pages)
{
    auto list = std::make_unique<SGL_S>();
    const std::vector<std::uint8_t> bytes(pages * kRecordSize, 0);
    EXPECT_EQ(LoadRecordsFromMemory(bytes, *list), kLoadOk);
    EXPECT_EQ(list->entryCount, pages);
    return list;
}

// The expected cursor after a move, with the list given as a number so that the case tables need
// no pointers.
struct Where {
    std::uint64_t position;
    std::uint32_t offset;
    std::uint16_t pageIndex;
    std::uint8_t finished;
    int list;  // index into the chain
};

// A list number outside the chain makes at() throw instead of reading a wrong pointer. The total
// length is not compared.
void ExpectAt(const IterateInfo& info, const Where& w, const std::vector<SGL_S*>& chain)
{
    EXPECT_EQ(info.position, w.position);
    EXPECT_EQ(info.offset, w.offset);
    EXPECT_EQ(info.pageIndex, w.pageIndex);
    EXPECT_EQ(info.finished, w.finished);
    EXPECT_EQ(info.currentList, chain.at(static_cast<std::size_t>(w.list)));
}

// Position and offset are passed separately because they differ once a list has been left behind.
// The page index is derived from the offset, so the two agree: 7680 / 4096 gives page 1.
IterateInfo CursorAt(SGL_S* list, std::uint64_t position, std::uint32_t offset)
{
    IterateInfo info;
    info.currentList = list;
    info.position = position;
    info.offset = offset;
    info.pageIndex = static_cast<std::uint16_t>(offset / kPageDataSize);
    return info;
}

TEST(PlogIterator, InitAndAttachSetTheCursor)
{
    auto list = ListOf(3);
    PlogIterator walker;
    // Values other than zero are set first, so that the checks below prove Init clears them.
    walker.Cursor().position = 99;
    walker.Cursor().offset = 7;
    walker.Cursor().pageIndex = 2;
    walker.Cursor().finished = 1;
    walker.Init();
    // Refers to the walker's own cursor, so the checks after SetIterateInfo see its changes.
    const IterateInfo& c = walker.Cursor();
    EXPECT_EQ(c.position, 0u);
    EXPECT_EQ(c.totalLength, 0u);
    EXPECT_EQ(c.currentList, nullptr);
    EXPECT_EQ(c.offset, 0u);
    EXPECT_EQ(c.pageIndex, 0u);
    EXPECT_EQ(c.finished, 0u);
    walker.SetIterateInfo(list.get());
    // Counts the 4096 data bytes of each page and leaves out the trailers of the records.
    EXPECT_EQ(c.totalLength, 3u * 4096);
    EXPECT_EQ(c.currentList, list.get());
    EXPECT_EQ(c.GetCurrentEntry(), list->Entry(0));
}

// The move goes to the next multiple of 4096 instead of adding 4096: 1536 becomes 4096 and 7680
// becomes 8192. Leaving the last page sets offset and index to 0 but keeps the position at the
// full 12288.
TEST(IterateInfo, MoveOnePageGoesToTheNextPageBoundary)
{
    auto list = ListOf(3);
    const std::vector<SGL_S*> chain{list.get()};
    struct Case {
        std::uint64_t position;
        std::uint32_t offset;
        Where after;
    };
    const Case cases[] = {
        {0, 0, {4096, 4096, 1, 0, 0}},
        {1536, 1536, {4096, 4096, 1, 0, 0}},
        {4096 + 3584, 4096 + 3584, {8192, 8192, 2, 0, 0}},
        {8192, 8192, {12288, 0, 0, 1, 0}},        // last page: finished
        {8192 + 512, 8192 + 512, {12288, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        IterateInfo info = CursorAt(list.get(), c.position, c.offset);
        info.MoveOnePage();
        ExpectAt(info, c.after, chain);
    }
}

TEST(IterateInfo, MoveOnePageFollowsTheNextList)
{
    auto first = ListOf(2);
    auto second = ListOf(2);
    first->next = second.get();
    const std::vector<SGL_S*> chain{first.get(), second.get()};
    // The rest of the page is skipped, so position 4196 becomes 8192, the start of the second
    // list.
    IterateInfo info = CursorAt(first.get(), 4096 + 100, 4096 + 100);
    info.MoveOnePage();
    ExpectAt(info, {8192, 0, 0, 0, 1}, chain);
    EXPECT_EQ(info.GetCurrentEntry(), second->Entry(0));
    info.MoveOnePage();
    info.MoveOnePage();
    // At the end of the chain the cursor keeps pointing to the last list instead of becoming null.
    ExpectAt(info, {16384, 0, 0, 1, 1}, chain);
}

// Unlike a page move, a length move that finishes keeps the offset it reached and resets only the
// page index. 1024 + 11263 = 12287 is the last byte inside the list; one byte more finishes.
TEST(IterateInfo, MoveLenStaysInTheListOrFinishes)
{
    auto list = ListOf(3);
    const std::vector<SGL_S*> chain{list.get()};
    struct Case {
        std::uint32_t offset;
        std::uint32_t length;
        Where after;
    };
    const Case cases[] = {
        {0, 512, {512, 512, 0, 0, 0}},
        {0, 5000, {5000, 5000, 1, 0, 0}},
        {1024, 11263, {12287, 12287, 2, 0, 0}},
        {1024, 11264, {12288, 12288, 0, 1, 0}},  // exactly the end
        {8192, 66048, {74240, 74240, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        IterateInfo info = CursorAt(list.get(), c.offset, c.offset);
        info.MoveLen(c.length);
        ExpectAt(info, c.after, chain);
    }
}

TEST(IterateInfo, MoveLenContinuesInLaterLists)
{
    auto a = ListOf(2);
    auto b = ListOf(1);
    auto c = ListOf(2);
    a->next = b.get();
    b->next = c.get();
    const std::vector<SGL_S*> chain{a.get(), b.get(), c.get()};

    IterateInfo info = CursorAt(a.get(), 4096, 4096);
    info.MoveLen(6000);  // 10096 - 8192 into b
    ExpectAt(info, {10096, 1904, 0, 0, 1}, chain);

    info = CursorAt(a.get(), 0, 0);
    // A single move may pass over a whole list: b is left without a stop, and 13000 - 8192 - 4096
    // = 712.
    info.MoveLen(13000);  // past a (8192) and b (4096): 712 into c
    ExpectAt(info, {13000, 712, 0, 0, 2}, chain);
    EXPECT_EQ(info.GetCurrentEntry(), c->Entry(0));

    info = CursorAt(a.get(), 0, 0);
    // Five pages of 4096 bytes: reaching the exact end of the last list already counts as
    // finished.
    info.MoveLen(20480);  // the whole chain
    EXPECT_EQ(info.finished, 1);
    EXPECT_EQ(info.position, 20480u);
}

// Covers a cursor without a list and an index equal to the page count; both give a null entry that
// callers can test for.
TEST(IterateInfo, NoEntryOutsideTheList)
{
    auto list = ListOf(2);
    IterateInfo info;
    EXPECT_EQ(info.GetCurrentEntry(), nullptr);
    info.currentList = list.get();
    info.pageIndex = 1;
    EXPECT_EQ(info.GetCurrentEntry(), list->Entry(1));
    info.pageIndex = 2;
    EXPECT_EQ(info.GetCurrentEntry(), nullptr);
}

}  // namespace
