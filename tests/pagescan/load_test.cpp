// Reading the input into the record list: whole records only, at most 32768 of them, the
// same records whether the input is a file or a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "pagegen.h"
#include "pagescan/plog_iterator.h"
#include "pagescan/sgl.h"
#include "test_support.h"

namespace {

// An ASSERT that fails here leaves this helper but not the calling test, which goes on with its
// next statement. A count of 0 reads nothing from bytes, which may then be empty.
void ExpectRecords(SGL_S& list, const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    ASSERT_EQ(list.entryCount, count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NE(list.Entry(i), nullptr);
        EXPECT_EQ(std::memcmp(list.Entry(i), &bytes[i * kRecordSize], kRecordSize), 0) << i;
    }
}

struct SizeCase {
    std::size_t records;
    std::size_t fragment;
};

TEST(LoadRecordsFromMemory, KeepsWholeRecordsAndIgnoresTheFragment)
{
    // 4159 is one byte less than a record of 4096 + 64 bytes, the longest fragment that must still
    // be dropped; with no record before it, the list stays empty.
    const SizeCase cases[] = {{0, 0}, {0, 4159}, {1, 0}, {3, 1}, {3, 4159}};
    for (const SizeCase& c : cases) {
        // Packs both numbers into one trace value: 3 records and a fragment of 4159 show as 34159.
        SCOPED_TRACE(c.records * 10000 + c.fragment);
        pagegen::PageFile file = pagegen::MakeNormalFile(c.records, 7);
        file.AddFragment(c.fragment);
        const std::vector<std::uint8_t> bytes = file.Bytes();
        SGL_S list;
        pstest::ConsoleCapture console;
        EXPECT_EQ(LoadRecordsFromMemory(bytes, list), kLoadOk);
        ExpectRecords(list, bytes, c.records);
        // Dropping a fragment is silent, unlike stopping at the capacity.
        EXPECT_EQ(console.Text(), "");
    }
}

TEST(LoadRecordsFromMemory, StopsAtTheListCapacityAndSaysSo)
{
    struct Case {
        std::size_t extraBytes;
        const char* console;
    };
    // A list that is exactly full gives no message. One byte more is enough for it, although that
    // byte could not have made a record.
    const Case cases[] = {
        {0, ""},
        {1, "Stop reading at 32768 records: the rest of the input is not parsed.\n"},
        {kRecordSize, "Stop reading at 32768 records: the rest of the input is not parsed.\n"},
    };
    for (const Case& c : cases) {
        // About 136 MB for each case, filled with zeros so that the single marked byte identifies
        // the last record.
        std::vector<std::uint8_t> bytes(kSglMaxEntries * kRecordSize + c.extraBytes, 0);
        bytes[(kSglMaxEntries - 1) * kRecordSize] = 0x42;  // the last record that fits
        auto list = std::make_unique<SGL_S>();
        pstest::ConsoleCapture console;
        EXPECT_EQ(LoadRecordsFromMemory(bytes, *list), kLoadOk);
        EXPECT_EQ(list->entryCount, kSglMaxEntries);
        EXPECT_EQ(list->Entry(kSglMaxEntries - 1)[0], 0x42);
        EXPECT_EQ(console.Text(), c.console);
    }
}

TEST(LoadRecordsFromFd, FileAndPipeGiveTheSameRecords)
{
    // The 9 records and the fragment make 37540 bytes, so both kinds of input end in the middle of
    // a record.
    pagegen::PageFile file = pagegen::MakeCompressedFile(9, 3);
    file.AddFragment(100);
    const std::vector<std::uint8_t> bytes = file.Bytes();
    pstest::TempDir dir;
    const std::string path = dir.File("pages");
    pstest::WriteBytes(path, bytes);

    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        SGL_S list;
        EXPECT_EQ(LoadRecordsFromFd(fd, list), kLoadOk);
        ExpectRecords(list, bytes, 9);
        ::close(fd);
    }
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Writing needs its own thread: a pipe holds a limited amount, and a write with nobody
        // reading could wait for ever. The loader sees the end of the input once this thread has
        // closed the write end.
        std::thread writer([&] {
            // Odd-sized writes, so that records arrive in pieces.
            std::size_t done = 0;
            while (done < bytes.size()) {
                // 4160 is no multiple of 1000: the first record ends 160 bytes into the fifth full
                // write.
                const std::size_t n = std::min<std::size_t>(1000, bytes.size() - done);
                const ssize_t w = ::write(fds[1], bytes.data() + done, n);
                if (w <= 0) {
                    break;
                }
                // A write may take fewer bytes than asked, so the position moves by what was
                // accepted.
                done += static_cast<std::size_t>(w);
            }
            ::close(fds[1]);
        });
        SGL_S list;
        EXPECT_EQ(LoadRecordsFromFd(fds[0], list), kLoadOk);
        // The thread uses bytes and fds by reference and must be joined before it is destroyed, or
        // the program terminates.
        writer.join();
        ::close(fds[0]);
        ExpectRecords(list, bytes, 9);
    }
}

// Records of a regular file come through a window of kWindowRecords: whatever the order of
// the look-ups, each gives the bytes of its own record.
TEST(LoadRecordsFromFd, WindowGivesEveryRecordInAnyOrder)
{
    // Three full windows and five records more, so the file does not end on a multiple of the
    // window size.
    const std::size_t count = 3 * kWindowRecords + 5;
    const std::vector<std::uint8_t> bytes = pagegen::MakeNormalFile(count, 9).Bytes();
    pstest::TempDir dir;
    pstest::WriteBytes(dir.File("pages"), bytes);
    // The descriptor stays open until the last look-up, because Entry can read from it long after
    // the load has returned.
    const int fd = ::open(dir.File("pages").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SGL_S list;
    ASSERT_EQ(LoadRecordsFromFd(fd, list), kLoadOk);
    ASSERT_EQ(list.entryCount, count);
    // Goes across a multiple of the window size, jumps ahead to the last record, then comes back
    // to 3 and 0 after later records were read.
    const std::size_t order[] = {0, 1, kWindowRecords - 1, kWindowRecords, 2 * kWindowRecords + 7, count - 1, 3, 0,
                                 count - 2};
    for (std::size_t i : order) {
        const std::uint8_t* record = list.Entry(i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(std::memcmp(record, &bytes[i * kRecordSize], kRecordSize), 0) << i;
    }
    // One past the last record gives null and not the bytes of a neighbour.
    EXPECT_EQ(list.Entry(count), nullptr);
    ::close(fd);
}

// A file cut short after the list was made ends where its last whole record is, as a short
// read does.
TEST(LoadRecordsFromFd, FileCutShortEndsTheList)
{
    pagegen::PageFile file = pagegen::MakeNormalFile(8, 1);
    pstest::TempDir dir;
    const std::string path = dir.File("pages");
    ASSERT_TRUE(file.WriteTo(path));
    // Opened for writing as well, since ftruncate refuses a read-only descriptor.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    auto list = std::make_unique<SGL_S>();
    ASSERT_EQ(LoadRecordsFromFd(fd, *list), kLoadOk);
    ASSERT_EQ(list->entryCount, 8);
    // Leaves four whole records and 100 bytes of the fifth. The list still counts 8 until a
    // look-up meets the new end.
    ASSERT_EQ(::ftruncate(fd, 4 * kRecordSize + 100), 0);

    PlogIterator walker;
    walker.SetIterateInfo(list.get());
    std::ostringstream out;
    pstest::ConsoleCapture console;
    EXPECT_EQ(walker.IteratePlogSgl(out), kIterOk);
    EXPECT_EQ(list->entryCount, 4);
    const std::string& all = file.Expected();
    // A normal unit takes two pages and gives one line, so the four records left stand for the
    // first two of four lines. The inner find gives the first newline and the outer one the
    // second; the final + 1 keeps that newline in the expected text.
    const std::size_t secondLineEnd = all.find('\n', all.find('\n') + 1) + 1;
    EXPECT_EQ(out.str(), all.substr(0, secondLineEnd));
    ::close(fd);
}

TEST(LoadRecordsFromFd, AFailingReadIsKeptApartFromTheEnd)
{
    pstest::TempDir dir;
    ASSERT_TRUE(pagegen::MakeNormalFile(4, 1).WriteTo(dir.File("pages")));
    const int fd = ::open(dir.File("pages").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SGL_S list;
    ASSERT_EQ(LoadRecordsFromFd(fd, list), kLoadOk);
    EXPECT_FALSE(list.ReadFailed());
    // The descriptor now names a directory: every read of it fails.
    const int directory = ::open(dir.Path().c_str(), O_RDONLY);
    ASSERT_GE(directory, 0);
    // The list goes on using the same descriptor number, so replacing what the number refers to
    // makes its next read fail without touching the list itself.
    ASSERT_EQ(::dup2(directory, fd), fd);
    EXPECT_EQ(list.Entry(0), nullptr);
    // Entry also gives null past the end of the list, so ReadFailed is what tells an error from
    // the end. The count drops to 0 as no record was read before.
    EXPECT_TRUE(list.ReadFailed());
    EXPECT_EQ(list.entryCount, 0);
    ::close(directory);
    ::close(fd);
}

// Zero pages to the end of a file that then turns out shorter: the search for data stops.
TEST(LoadRecordsFromFd, FileCutShortDuringTheSearchForData)
{
    pagegen::PageFile file;
    file.AddZeroPages(3 * kWindowRecords);
    pstest::TempDir dir;
    const std::string path = dir.File("pages");
    ASSERT_TRUE(file.WriteTo(path));
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    SGL_S list;
    ASSERT_EQ(LoadRecordsFromFd(fd, list), kLoadOk);
    // One window of whole records and 10 bytes remain. With zero pages only, the walker has to
    // search on past the point where the file now ends.
    ASSERT_EQ(::ftruncate(fd, kWindowRecords * kRecordSize + 10), 0);
    PlogIterator walker;
    walker.SetIterateInfo(&list);
    std::ostringstream out;
    pstest::ConsoleCapture console;
    // Running out of file during the search counts as finding no data, not as a failed read, and
    // the count is cut to the whole records left.
    EXPECT_EQ(walker.IteratePlogSgl(out), kIterNoData);
    EXPECT_EQ(console.Text(), "iterate get aligned format failed\n");
    EXPECT_EQ(list.entryCount, kWindowRecords);
    ::close(fd);
}

}  // namespace
