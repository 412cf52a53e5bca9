// Reading the input into the record list: whole records only, at most 32768 of them, the
// same records whether the input is mapped or read through a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "pagegen.h"
#include "pagescan/sgl.h"
#include "test_support.h"

namespace {

void ExpectRecords(const SGL_S& list, const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    ASSERT_EQ(list.entryCount, count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NE(list.entries[i], nullptr);
        EXPECT_EQ(std::memcmp(list.entries[i], &bytes[i * kRecordSize], kRecordSize), 0) << i;
    }
}

struct SizeCase {
    std::size_t records;
    std::size_t fragment;
};

TEST(LoadRecordsFromMemory, KeepsWholeRecordsAndIgnoresTheFragment)
{
    const SizeCase cases[] = {{0, 0}, {0, 4159}, {1, 0}, {3, 1}, {3, 4159}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.records * 10000 + c.fragment);
        pagegen::PageFile file = pagegen::MakeNormalFile(c.records, 7);
        file.AddFragment(c.fragment);
        const std::vector<std::uint8_t> bytes = file.Bytes();
        SGL_S list;
        pstest::ConsoleCapture console;
        EXPECT_EQ(LoadRecordsFromMemory(bytes, list), kLoadOk);
        ExpectRecords(list, bytes, c.records);
        EXPECT_EQ(console.Text(), "");
    }
}

TEST(LoadRecordsFromMemory, StopsAtTheListCapacityAndSaysSo)
{
    struct Case {
        std::size_t extraBytes;
        const char* console;
    };
    const Case cases[] = {
        {0, ""},
        {1, "Stop reading at 32768 records: the rest of the input is not parsed.\n"},
        {kRecordSize, "Stop reading at 32768 records: the rest of the input is not parsed.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(kSglMaxEntries * kRecordSize + c.extraBytes, 0);
        bytes[(kSglMaxEntries - 1) * kRecordSize] = 0x42;  // the last record that fits
        auto list = std::make_unique<SGL_S>();
        pstest::ConsoleCapture console;
        EXPECT_EQ(LoadRecordsFromMemory(bytes, *list), kLoadOk);
        EXPECT_EQ(list->entryCount, kSglMaxEntries);
        EXPECT_EQ(list->entries[kSglMaxEntries - 1][0], 0x42);
        EXPECT_EQ(console.Text(), c.console);
    }
}

TEST(LoadRecordsFromFd, MappedFileAndPipeGiveTheSameRecords)
{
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
        ::close(fd);  // the mapping outlives the descriptor
        ExpectRecords(list, bytes, 9);
    }
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            // Odd-sized writes, so that records arrive in pieces.
            std::size_t done = 0;
            while (done < bytes.size()) {
                const std::size_t n = std::min<std::size_t>(1000, bytes.size() - done);
                const ssize_t w = ::write(fds[1], bytes.data() + done, n);
                if (w <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(w);
            }
            ::close(fds[1]);
        });
        SGL_S list;
        EXPECT_EQ(LoadRecordsFromFd(fds[0], list), kLoadOk);
        writer.join();
        ::close(fds[0]);
        ExpectRecords(list, bytes, 9);
    }
}

TEST(LoadRecordsFromFd, FileCutShortWhileMappedIsAnInputError)
{
    pstest::TempDir dir;
    const std::string path = dir.File("pages");
    const std::string console = dir.File("console");
    pstest::WriteBytes(path, pagegen::MakeNormalFile(4, 1).Bytes());
    EXPECT_EXIT(
        {
            const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            const int fd = ::open(path.c_str(), O_RDWR);
            SGL_S list;
            LoadRecordsFromFd(fd, list);
            if (::ftruncate(fd, 0) != 0) {
                ::_exit(3);
            }
            volatile std::uint8_t byte = list.entries[3][kRecordSize - 1];
            (void)byte;
            ::_exit(4);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(pstest::ReadFile(console), "error input file\n");
}

}  // namespace
