/*
 * Runs the functions that write, chmod, remove and zip result files on real files in the temporary
 * directory that LogDirTest makes. That fixture also points LogDirectory there, so logged messages
 * can be read back from the same place. Where a function takes no path, the test first copies a
 * name into LogFileName, which selects the target together with LogDirectory. The link tests tie
 * an expected name to a victim file, make the call, then check both the returned failure and the
 * victim.
 */
#include "output/result_files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "output_test_util.h"

namespace {

using outtest::Exists;
using outtest::ModeOf;
using outtest::ReadFile;
using outtest::WriteFile;
using outtest::ZipEntries;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class ResultFilesTest : public outtest::LogDirTest {
protected:
    // chmod sets the mode because that of a newly created file depends on the umask, while
    // ExpectVictimUntouched compares with exactly 0644.
    std::string Victim() {
        std::string victim = Path("victim");
        WriteFile(victim, "precious");
        chmod(victim.c_str(), 0644);
        return victim;
    }
    // The content check notices a write or truncation through a link, the mode check a chmod that
    // left the content intact.
    void ExpectVictimUntouched(const std::string& victim) {
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(ModeOf(victim), 0644u);
    }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }
};

// ---- GetCanonicalPath

struct CanonicalCase {
    const char* source;  // "@" stands for the test directory
    const char* result;  // nullptr = failure
    const char* printed;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.source; }

class CanonicalPathTest : public ResultFilesTest, public ::testing::WithParamInterface<CanonicalCase> {};

// Only an @ at the very start is replaced: with dir /tmp/d, "@/sub/f.txt" becomes
// "/tmp/d/sub/f.txt". The text must not be null, so callers test for nullptr first.
std::string Expand(const char* text, const std::string& dir) {
    std::string s = text;
    if (s.rfind("@", 0) == 0) s = dir + s.substr(1);
    return s;
}

// On success the function hands back the caller's own buffer, so got is compared with out as a
// pointer before the text is looked at.
TEST_P(CanonicalPathTest, ResolvesTheDirectoryPartOnly) {
    std::filesystem::create_directory(Path("sub"));
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("alias").c_str()), 0);
    char out[256] = "unchanged";
    CaptureStdout();
    char* got = GetCanonicalPath(Expand(GetParam().source, dir_).c_str(), out, sizeof out);
    EXPECT_EQ(GetCapturedStdout(), GetParam().printed);
    if (GetParam().result == nullptr) {
        EXPECT_EQ(got, nullptr);
    } else {
        ASSERT_EQ(got, out);
        EXPECT_EQ(std::string(out), Expand(GetParam().result, dir_));
    }
}

// f.txt is never created, so the cases that return it show that the last component need not exist.
// In "/file_below_root" nothing stands before the only slash, and realpath fails with errno 2
// (ENOENT) for an empty name as for a missing directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalPathTest,
    ::testing::Values(CanonicalCase{"no_slash", nullptr, "src path error, not found '/'.\n"},
                      CanonicalCase{"@/sub/", nullptr, "not found filename in src path.\n"},
                      CanonicalCase{"@/missing/file", nullptr, "realpath error, errno:2.\n"},
                      CanonicalCase{"/file_below_root", nullptr, "realpath error, errno:2.\n"},
                      CanonicalCase{"@/sub/../sub/./f.txt", "@/sub/f.txt", ""},
                      CanonicalCase{"@/alias/f.txt", "@/sub/f.txt", ""},
                      // The name itself is kept as given, even when it is a link.
                      CanonicalCase{"@/alias", "@/alias", ""}));

// The test directory alone is 23 characters long, so the resolved path cannot fit into the 16
// bytes of out.
TEST_F(ResultFilesTest, CanonicalPathThatDoesNotFitIsRefusedNotCut) {
    char out[16];
    EXPECT_EQ(GetCanonicalPath((dir_ + "/file.txt").c_str(), out, sizeof out), nullptr);
}

// ---- ChangeFileMode

TEST_F(ResultFilesTest, ChangeFileModeSetsTheModeOfOwnFilesOnly) {
    WriteFile(Path("f"), "x");
    EXPECT_EQ(ChangeFileMode(Path("f").c_str(), 0440), 0);
    EXPECT_EQ(ModeOf(Path("f")), 0440u);
    EXPECT_EQ(ChangeFileMode(Path("absent").c_str(), 0440), 1);

    // chmod follows symbolic links, so a plain call on the link would change the victim's mode to
    // 0440.
    std::string victim = Victim();
    ASSERT_EQ(symlink(victim.c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(ChangeFileMode(Path("link").c_str(), 0440), 1);
    ExpectVictimUntouched(victim);
}

// ---- WriteBinFile

TEST_F(ResultFilesTest, WriteBinFileWritesTheDataAndEndsReadOnly) {
    // The data starts with a zero byte, so handling it as a C string would write nothing; the
    // expected string needs its explicit length 5 for the same reason.
    const std::uint8_t data[5] = {0, 1, 2, 0xfe, 0xff};
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), data, sizeof data, "wb"), 0);
    EXPECT_EQ(ReadFile(Path("out.bin")), std::string("\x00\x01\x02\xfe\xff", 5));
    EXPECT_EQ(ModeOf(Path("out.bin")), 0440u);
}

// Mode 0440 stops an ordinary owner from opening the file for writing, so the replacement must not
// depend on that. The new content is shorter, so leftover old bytes would show.
TEST_F(ResultFilesTest, WriteBinFileReplacesAnOldReadOnlyFile) {
    WriteFile(Path("out.bin"), "a much longer old content");
    chmod(Path("out.bin").c_str(), 0440);
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "new", 3, "wb"), 0);
    EXPECT_EQ(ReadFile(Path("out.bin")), "new");
    EXPECT_EQ(ModeOf(Path("out.bin")), 0440u);
}

// The first call leaves the file at 0440, so the second can open it for appending only as root,
// who is not bound by permission bits.
TEST_F(ResultFilesTest, WriteBinFileAppendMode) {
    if (!outtest::IsRoot()) GTEST_SKIP() << "appending to a 0440 file needs root, as the program has";
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "ab", 2, "ab"), 0);
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "cd", 2, "ab"), 0);
    EXPECT_EQ(ReadFile(Path("out.bin")), "abcd");
}

struct BadWriteCase {
    const char* path;  // "@" = test directory; nullptr = none
    bool data;
    const char* mode;
    const char* logged;
};

// The log text names the case because path and mode can be null, and a null char pointer must not
// be streamed.
void PrintTo(const BadWriteCase& c, std::ostream* os) { *os << c.logged; }

class WriteBinFileArgumentTest : public ResultFilesTest, public ::testing::WithParamInterface<BadWriteCase> {};

TEST_P(WriteBinFileArgumentTest, IsRefusedAndLogged) {
    std::string path = GetParam().path != nullptr ? Expand(GetParam().path, dir_) : "";
    CaptureStdout();
    EXPECT_EQ(WriteBinFile(GetParam().path != nullptr ? path.c_str() : nullptr, GetParam().data ? "x" : nullptr, 1,
                           GetParam().mode),
              1);
    // Ends the capture begun above, as GoogleTest allows one stdout capture at a time; the printed
    // text is not compared here.
    GetCapturedStdout();
    EXPECT_TRUE(Logged(std::string("[WriteBinFile:")));
    EXPECT_TRUE(Logged(std::string("]") + GetParam().logged)) << LogText();
}

// Null path, null data and a wrong mode are told apart by three messages, and a missing directory
// and a path ending in a slash share a fourth.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBinFileArgumentTest,
    ::testing::Values(BadWriteCase{nullptr, true, "wb", "WriteBinFile: USER_ERR_FILE_NOT_EXIST\n"},
                      BadWriteCase{"@/f", false, "wb", "WriteBinFile: USER_ERR_PTR_ILLEGAL\n"},
                      BadWriteCase{"@/f", true, nullptr, "WriteBinFile: USER_ERR_PARAM_ILLEGAL\n"},
                      BadWriteCase{"@/f", true, "r", "WriteBinFile: USER_ERR_PARAM_ILLEGAL\n"},
                      BadWriteCase{"@/missing/f", true, "wb", "The file path is error!\n"},
                      BadWriteCase{"@/f/", true, "wb", "The file path is error!\n"}));

// With a 23-character directory the name gets 232 characters: 23 + 1 + 232 = 256. One character
// less is accepted, so the two calls pin the limit from both sides.
TEST_F(ResultFilesTest, WriteBinFileRefusesAPathOf256Characters) {
    std::string name(255 - dir_.size(), 'n');  // "<dir>/<name>" is 256 characters
    EXPECT_EQ(WriteBinFile((dir_ + "/" + name).c_str(), "x", 1, "wb"), 1);
    EXPECT_FALSE(Exists(Path(name)));
    EXPECT_TRUE(Logged("]The file path is error!\n"));
    std::string shorter = name.substr(1);
    EXPECT_EQ(WriteBinFile((dir_ + "/" + shorter).c_str(), "x", 1, "wb"), 0);
}

TEST_F(ResultFilesTest, WriteBinFileThroughAPlantedSymlinkIsRefused) {
    std::string victim = Victim();
    ASSERT_EQ(symlink(victim.c_str(), Path("out.bin").c_str()), 0);
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "evil", 4, "wb"), 1);
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "evil", 4, "ab"), 1);
    ExpectVictimUntouched(victim);
    EXPECT_TRUE(Logged("]WriteBinFile: USER_ERR_FILE_OPEN_ERROR\n"));
    // lstat looks at the link itself, which shows that it was not replaced by a regular file
    // either.
    struct stat st;
    ASSERT_EQ(lstat(Path("out.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A hard link looks like a regular file to lstat, yet both names share one inode, so writing to
// out.bin would change the victim.
TEST_F(ResultFilesTest, WriteBinFileIntoAHardLinkIsRefused) {
    std::string victim = Victim();
    ASSERT_EQ(link(victim.c_str(), Path("out.bin").c_str()), 0);
    EXPECT_EQ(WriteBinFile(Path("out.bin").c_str(), "evil", 4, "wb"), 1);
    ExpectVictimUntouched(victim);
}

// The limit is set in a forked child so that later tests in this process can still write files.
TEST_F(ResultFilesTest, WriteBinFileReportsAShortWrite) {
    // A file-size limit makes the kernel accept only part of the data.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exceeding the limit raises SIGXFSZ, which by default kills the child; with the signal
        // ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string data(100, 'd');
        // _exit hands the result to the parent as exit status and skips the exit handlers and
        // stdio buffers inherited from it.
        _exit(WriteBinFile(Path("out.bin").c_str(), data.data(), data.size(), "wb"));
    }
    EXPECT_EQ(outtest::WaitExit(pid), 1);
    EXPECT_EQ(outtest::SizeOf(Path("out.bin")), 10);
}

// ---- WriteBinInfoToSpecifyFile and RemoveResultFile

TEST_F(ResultFilesTest, ResultFileIsReplacedWithTheNewDataAndEndsReadOnly) {
    CopyText(LogFileName, sizeof LogFileName, "out.bin");
    WriteFile(Path("out.bin"), "old old old");
    CaptureStdout();
    EXPECT_EQ(WriteBinInfoToSpecifyFile("page", 4, "wb"), 0);
    EXPECT_EQ(GetCapturedStdout(), "Write info to BinFile successfully!\n");
    EXPECT_EQ(ReadFile(Path("out.bin")), "page");
    EXPECT_EQ(ModeOf(Path("out.bin")), 0440u);
}

TEST_F(ResultFilesTest, ResultFileFailureIsPrintedAndLogged) {
    CopyText(LogFileName, sizeof LogFileName, "missing/out.bin");
    CaptureStdout();
    EXPECT_EQ(WriteBinInfoToSpecifyFile("page", 4, "wb"), 1);
    EXPECT_EQ(GetCapturedStdout(), "realpath error, errno:2.\nWrite info to BinFile failed!\n");
    EXPECT_TRUE(Logged("[WriteBinInfoToSpecifyFile:"));
    EXPECT_TRUE(Logged("]Write info to BinFile failed!\n"));
}

// The full path is again 256 characters. Cutting it to 255 would drop the last n, so the test
// looks for a file under exactly that shorter name.
TEST_F(ResultFilesTest, OverlongResultFileNameIsRefusedNotCut) {
    std::string name(255 - dir_.size(), 'n');
    CopyText(LogFileName, sizeof LogFileName, name.c_str());
    CaptureStdout();
    EXPECT_EQ(WriteBinInfoToSpecifyFile("page", 4, "wb"), 1);
    EXPECT_EQ(GetCapturedStdout(), "Write info to BinFile failed!\n");
    EXPECT_FALSE(Exists(Path(name.substr(0, name.size() - 1))));
}

// Exists uses lstat, so it reports the link itself and would notice its removal even though the
// victim remains.
TEST_F(ResultFilesTest, RemoveResultFileDeletesOwnFileButLeavesAPlantedLink) {
    CopyText(LogFileName, sizeof LogFileName, "report.txt");
    WriteFile(Path("report.txt"), "old");
    RemoveResultFile();
    EXPECT_FALSE(Exists(Path("report.txt")));

    std::string victim = Victim();
    ASSERT_EQ(symlink(victim.c_str(), Path("report.txt").c_str()), 0);
    RemoveResultFile();
    EXPECT_TRUE(Exists(Path("report.txt")));
    ExpectVictimUntouched(victim);
}

// ---- bin2zip and binAddToZip

TEST_F(ResultFilesTest, Bin2zipMovesTheDumpIntoANewReadOnlyArchive) {
    // The size read from the archive is the uncompressed one, so it must equal 4096 however well
    // the repeated bytes compress. The old file is no valid archive and has to be replaced, not
    // extended.
    std::string dump(4096, 'D');
    WriteFile(Path("Seagate.SM2"), dump);
    WriteFile(Path("Seagate.zip"), "an old archive");
    EXPECT_EQ(bin2zip(Path("Seagate.SM2").c_str(), Path("Seagate.zip").c_str()), kZipDone);
    EXPECT_FALSE(Exists(Path("Seagate.SM2")));
    std::vector<outtest::ZipEntry> entries = ZipEntries(Path("Seagate.zip"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Seagate.SM2");
    EXPECT_EQ(entries[0].size, dump.size());
    EXPECT_EQ(ModeOf(Path("Seagate.zip")), 0440u);
}

// With PATH at an empty directory the zip program cannot be found, and the dump must survive
// because no archive holds its data.
TEST_F(ResultFilesTest, Bin2zipWithoutZipKeepsTheDump) {
    WriteFile(Path("dump.uds"), "collected data");
    HideZip();
    EXPECT_EQ(bin2zip(Path("dump.uds").c_str(), Path("dump.zip").c_str()), kZipFailed);
    EXPECT_EQ(ReadFile(Path("dump.uds")), "collected data");
    EXPECT_FALSE(Exists(Path("dump.zip")));
}

// First the dump is a link, then the archive name. In the second half the dump is a real file and
// must outlast the refusal.
TEST_F(ResultFilesTest, Bin2zipRefusesAPlantedDumpOrArchiveLink) {
    std::string victim = Victim();
    ASSERT_EQ(symlink(victim.c_str(), Path("dump.bin").c_str()), 0);
    EXPECT_EQ(bin2zip(Path("dump.bin").c_str(), Path("dump.zip").c_str()), kZipFailed);
    EXPECT_TRUE(Exists(Path("dump.bin")));
    EXPECT_FALSE(Exists(Path("dump.zip")));

    WriteFile(Path("real.bin"), "data");
    ASSERT_EQ(symlink(victim.c_str(), Path("real.zip").c_str()), 0);
    EXPECT_EQ(bin2zip(Path("real.bin").c_str(), Path("real.zip").c_str()), kZipFailed);
    EXPECT_EQ(ReadFile(Path("real.bin")), "data");
    struct stat st;
    ASSERT_EQ(lstat(Path("real.zip").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ExpectVictimUntouched(victim);
}

// The source path is the first argument followed directly by the third: "WD_" and "_IDD.bin" give
// "WD__IDD.bin" with two underscores. The second call must keep the entry added by the first.
TEST_F(ResultFilesTest, BinAddToZipCollectsSeveralFilesInOneArchive) {
    std::string prefix = dir_ + "/WD_";
    WriteFile(prefix + "_IDD.bin", "idd");
    WriteFile(prefix + "_EVLG.bin", "evlg!");
    EXPECT_EQ(binAddToZip(prefix.c_str(), Path("WD.zip").c_str(), "_IDD.bin"), kZipDone);
    EXPECT_EQ(binAddToZip(prefix.c_str(), Path("WD.zip").c_str(), "_EVLG.bin"), kZipDone);
    std::vector<outtest::ZipEntry> entries = ZipEntries(Path("WD.zip"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "WD__IDD.bin");
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].name, "WD__EVLG.bin");
    EXPECT_EQ(entries[1].size, 5u);
    EXPECT_FALSE(Exists(prefix + "_IDD.bin"));
    EXPECT_EQ(ModeOf(Path("WD.zip")), 0440u);
}

TEST_F(ResultFilesTest, BinAddToZipFailureKeepsTheFile) {
    WriteFile(Path("x_SMRT.bin"), "smart");
    HideZip();
    CaptureStdout();
    EXPECT_EQ(binAddToZip((dir_ + "/x").c_str(), Path("x.zip").c_str(), "_SMRT.bin"), kZipFailed);
    EXPECT_EQ(GetCapturedStdout(), "zip fail.\n");
    EXPECT_EQ(ReadFile(Path("x_SMRT.bin")), "smart");
}

// The link has the name that x and _SMRT.bin form together, so following it would put the victim's
// content into the archive.
TEST_F(ResultFilesTest, BinAddToZipRefusesAPlantedLink) {
    std::string victim = Victim();
    ASSERT_EQ(symlink(victim.c_str(), Path("x_SMRT.bin").c_str()), 0);
    CaptureStdout();
    EXPECT_EQ(binAddToZip((dir_ + "/x").c_str(), Path("x.zip").c_str(), "_SMRT.bin"), kZipFailed);
    EXPECT_EQ(GetCapturedStdout(), "zip fail.\n");
    EXPECT_FALSE(Exists(Path("x.zip")));
    ExpectVictimUntouched(victim);
}

}  // namespace
