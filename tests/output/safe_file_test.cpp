/*
 * Opens, replaces, updates and removes files through SafeOpenFile, SafeFopen and SafeRemoveFile
 * and checks which names are refused. The refusal tests put a symbolic link, a second hard link, a
 * file of another owner, a FIFO or a directory under the name, try the calls, then check that it
 * is still there. Failed opens give -1 or nullptr, and errno tells several of the reasons apart.
 * The last part feeds disk text to SanitizeFileNamePart and compares the file name part it makes.
 */
#include "output/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_test_util.h"

namespace {

using outtest::Exists;
using outtest::ModeOf;
using outtest::ReadFile;
using outtest::WriteFile;

class SafeFileTest : public outtest::LogDirTest {
protected:
    // A file outside the log directory that a planted link points at.
    std::string Victim() {
        // The file lies in a subdirectory of the test directory, so the link and its target have
        // different parents and TearDown removes both.
        std::string victim = Path("victim_dir");
        std::filesystem::create_directory(victim);
        victim += "/secret";
        WriteFile(victim, "precious");
        chmod(victim.c_str(), 0644);
        return victim;
    }
};

constexpr SafeOpenMode kAllModes[] = {SafeOpenMode::kAppend, SafeOpenMode::kReplace, SafeOpenMode::kUpdate,
                                      SafeOpenMode::kRead};

TEST_F(SafeFileTest, AppendCreatesAbsentFileExclusivelyWithOwnerOnlyMode) {
    std::string file = Path("new.txt");
    UniqueFd fd(SafeOpenFile(file.c_str(), SafeOpenMode::kAppend));
    ASSERT_TRUE(fd.valid()) << std::strerror(errno);
    // 0077 selects the group and other bits, so the owner bits are left open.
    EXPECT_EQ(ModeOf(file) & 0077, 0u);
    ASSERT_TRUE(WriteAll(fd.get(), "one\n", 4));
    // The argument is evaluated before reset runs, so the first descriptor is still held while the
    // existing file is opened again.
    fd.reset(SafeOpenFile(file.c_str(), SafeOpenMode::kAppend));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(WriteAll(fd.get(), "two\n", 4));
    EXPECT_EQ(ReadFile(file), "one\ntwo\n");
}

TEST_F(SafeFileTest, ReplaceMakesANewFileWithOnlyTheNewContent) {
    std::string file = Path("dump.bin");
    WriteFile(file, "old content that is longer");
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    UniqueFd fd(SafeOpenFile(file.c_str(), SafeOpenMode::kReplace));
    ASSERT_TRUE(fd.valid()) << std::strerror(errno);
    ASSERT_TRUE(WriteAll(fd.get(), "new", 3));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file) & 0077, 0u);
}

TEST_F(SafeFileTest, PlantedSymlinkIsRefusedInEveryModeAndLeftUntouched) {
    std::string victim = Victim();
    std::string link = Path("vorlinq_log");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    for (SafeOpenMode mode : kAllModes) {
        // Cleared for each mode so that a value left by the previous call cannot pass for ELOOP.
        errno = 0;
        EXPECT_EQ(SafeOpenFile(link.c_str(), mode), -1);
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(SafeRemoveFile(link.c_str()), -1);
    EXPECT_EQ(SafeFopen(link.c_str(), "wb"), nullptr);
    EXPECT_FALSE(IsOwnSingleRegularPath(link.c_str()));
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    char target[512] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), victim);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ModeOf(victim), 0644u);
}

TEST_F(SafeFileTest, HardLinkIsRefusedAndNeitherNameIsChanged) {
    std::string victim = Victim();
    std::string link = Path("diskloginfo.txt");
    // The :: is needed because the local string link hides the function of that name.
    ASSERT_EQ(::link(victim.c_str(), link.c_str()), 0);
    for (SafeOpenMode mode : kAllModes) {
        errno = 0;
        EXPECT_EQ(SafeOpenFile(link.c_str(), mode), -1);
        EXPECT_EQ(errno, EMLINK);
    }
    EXPECT_EQ(SafeRemoveFile(link.c_str()), -1);
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(ReadFile(victim), "precious");
}

// Root could open this file whatever its mode, so the expected EPERM shows that the owner itself
// is compared.
TEST_F(SafeFileTest, FileOfAnotherOwnerIsRefused) {
    if (!outtest::IsRoot()) GTEST_SKIP() << "changing the owner needs root";
    std::string file = Path("planted.txt");
    WriteFile(file, "theirs");
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    for (SafeOpenMode mode : kAllModes) {
        errno = 0;
        EXPECT_EQ(SafeOpenFile(file.c_str(), mode), -1);
        EXPECT_EQ(errno, EPERM);
    }
    EXPECT_EQ(SafeRemoveFile(file.c_str()), -1);
    EXPECT_EQ(ReadFile(file), "theirs");
}

TEST_F(SafeFileTest, PlantedFifoIsRefusedWithoutBlocking) {
    std::string fifo = Path("vorlinq_log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // Opening a FIFO in one direction normally waits for a process at the other end, so a blocking
    // open would hang the test here.
    for (SafeOpenMode mode : {SafeOpenMode::kAppend, SafeOpenMode::kUpdate, SafeOpenMode::kRead}) {
        EXPECT_EQ(SafeOpenFile(fifo.c_str(), mode), -1);
    }
    EXPECT_EQ(SafeOpenFile(fifo.c_str(), SafeOpenMode::kReplace), -1);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SafeFileTest, DirectoryIsRefused) {
    std::string sub = Path("sub");
    std::filesystem::create_directory(sub);
    EXPECT_EQ(SafeOpenFile(sub.c_str(), SafeOpenMode::kRead), -1);
    EXPECT_EQ(SafeRemoveFile(sub.c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_directory(sub));
}

// Removing an absent name returns 0, the same as a real removal.
TEST_F(SafeFileTest, RemoveOfAbsentNameSucceedsAndOfOwnFileRemovesIt) {
    std::string file = Path("x");
    EXPECT_EQ(SafeRemoveFile(file.c_str()), 0);
    WriteFile(file, "x");
    EXPECT_EQ(SafeRemoveFile(file.c_str()), 0);
    EXPECT_FALSE(Exists(file));
}

// "w" writes abc, "ab" appends def, and "r+b" puts X over the first byte without truncating, so
// abcdef becomes Xbcdef. Each stream has its own block so that it is closed, and its buffer
// flushed, before the next open.
TEST_F(SafeFileTest, FopenModesMapToTheSafeModes) {
    std::string file = Path("f.txt");
    {
        UniqueFile f(SafeFopen(file.c_str(), "w"));
        ASSERT_NE(f, nullptr);
        std::fputs("abc", f.get());
    }
    {
        UniqueFile f(SafeFopen(file.c_str(), "ab"));
        ASSERT_NE(f, nullptr);
        std::fputs("def", f.get());
    }
    {
        UniqueFile f(SafeFopen(file.c_str(), "r+b"));
        ASSERT_NE(f, nullptr);
        std::fputs("X", f.get());
    }
    EXPECT_EQ(ReadFile(file), "Xbcdef");
    UniqueFile f(SafeFopen(file.c_str(), "rb"));
    ASSERT_NE(f, nullptr);
    errno = 0;
    EXPECT_EQ(SafeFopen(file.c_str(), "x"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(SafeFopen(file.c_str(), nullptr), nullptr);
}

struct SanitizeCase {
    const char* in;
    const char* out;
};

void PrintTo(const SanitizeCase& c, std::ostream* os) {
    // Null is one of the inputs, and the loop below would dereference it.
    if (c.in == nullptr) {
        *os << "null";
        return;
    }
    *os << '"';
    for (const char* p = c.in; *p != '\0'; ++p) {
        // Without the cast a byte such as 0xff could be negative where char is signed, and would
        // print as more than two hex digits.
        auto b = static_cast<unsigned char>(*p);
        if (b > 0x20 && b < 0x7f) {
            *os << *p;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            *os << hex;
        }
    }
    *os << '"';
}

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, MapsDiskTextToAFileNamePart) {
    char out[64];
    SanitizeFileNamePart(out, sizeof out, GetParam().in);
    EXPECT_STREQ(out, GetParam().out);
}

// A replaced byte becomes one underscore, so the three bytes after the a give "___". Dots are
// kept, but "." and ".." name directories and get the fallback NotFindSN, while "..." is an
// ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTest,
    ::testing::Values(SanitizeCase{"ZA1B2C3D", "ZA1B2C3D"}, SanitizeCase{"WD-WX11A.9_z", "WD-WX11A.9_z"},
                      SanitizeCase{"  S/N 12", "__S_N_12"}, SanitizeCase{"../../etc/passwd", ".._.._etc_passwd"},
                      SanitizeCase{"a\xff\x80\x7f", "a___"}, SanitizeCase{"x;rm -rf *", "x_rm_-rf__"},
                      SanitizeCase{"", "NotFindSN"}, SanitizeCase{".", "NotFindSN"}, SanitizeCase{"..", "NotFindSN"},
                      SanitizeCase{"...", "..."}, SanitizeCase{nullptr, "NotFindSN"}));

// With a field length given, reading stops at the zero at index 3, which gives A_B. The output
// size includes the terminator: 4 bytes leave 3 characters, so ABCDEFG becomes ABC, and the
// fallback text is cut in the same way.
TEST(SanitizeFieldTest, FixedFieldStopsAtNulAndResultIsBounded) {
    const std::uint8_t field[8] = {'A', ' ', 'B', 0, 'C', 'D', 'E', 'F'};
    char out[16];
    SanitizeFileNamePart(out, sizeof out, field, sizeof field);
    EXPECT_STREQ(out, "A_B");
    char small[4];
    SanitizeFileNamePart(small, sizeof small, "ABCDEFG");
    EXPECT_STREQ(small, "ABC");
    SanitizeFileNamePart(small, sizeof small, "");
    EXPECT_STREQ(small, "Not");
}

}  // namespace
