/*
 * Tests the operation log: the form of its lines, the choice of its directory from the command
 * line, and the packing of a full log into a zip archive. A writer first has the log checked; if
 * the log is over the limit it is packed under a file lock and started anew, and a check that
 * fails means the line is dropped while the program goes on. The tests prepare the log, archive or
 * directory on disk, call the writers and then read the files back. Several fork children, because
 * the lock works between processes and the lines must stay whole when many write at once.
 */
#include "output/oplog.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "output_test_util.h"

namespace {

using outtest::Exists;
using outtest::ReadFile;
using outtest::SizeOf;
using outtest::WriteFile;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A regular expression for the bracketed time of a line. It has no capture groups, so patterns
// built on it can number their own from 1.
const std::string kStamp = R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\])";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    // Text behind the last newline counts as a line too, so a record that was cut short is not
    // overlooked.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class OpLogTest : public outtest::LogDirTest {
protected:
    std::string LogPath() const { return Path("vorlinq_log"); }
    std::string ZipPath() const { return Path("vorlinq_log.zip"); }
    // A log of the given size made of whole lines.
    void FillLog(off_t size) {
        std::string line(99, 'L');
        line += '\n';
        std::string text;
        text.reserve(static_cast<std::size_t>(size));
        while (text.size() + line.size() <= static_cast<std::size_t>(size)) text += line;
        // Fills what is left over with T and no newline: a size of 250 gives two lines of 100
        // bytes and 50 times T. This is how sizes such as the limit plus one are hit exactly.
        text.append(static_cast<std::size_t>(size) - text.size(), 'T');
        WriteFile(LogPath(), text);
        // Sets the mode explicitly, so it does not depend on the umask of the test run.
        chmod(LogPath().c_str(), 0600);
    }
    // Takes the arguments by value because argv needs writable characters. The closing null
    // pointer is not part of the count, as with the argv of main.
    int RecordCommand(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return VorlinqLogCMD(static_cast<int>(args.size()), argv.data());
    }
};

struct LevelCase {
    int level;
    const char* word;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }

class LevelWordTest : public OpLogTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelWordTest, ErrorLineHasTimePidLevelDeviceFunctionAndLine) {
    CopyText(DeviceName, sizeof DeviceName, "/dev/sdb");
    VorlinqLogERR_Other(GetParam().level, "scsiStdInquiry", 42, "Inquiry %s failed %d\n", "page", 7);
    // Fixes the order of the parts: time, process id, level word, device name, then function and
    // line, then the message.
    std::string expected = kStamp + R"(\[)" + std::to_string(getpid()) + R"(\]\[)" + GetParam().word +
                           R"(\]/dev/sdb\[scsiStdInquiry:42\]Inquiry page failed 7\n)";
    EXPECT_TRUE(std::regex_match(LogText(), std::regex(expected))) << LogText();
}

// Values outside 0 to 3, here 7 and -1, get the same word as 3.
INSTANTIATE_TEST_SUITE_P(Levels, LevelWordTest,
                         ::testing::Values(LevelCase{0, "INFO"}, LevelCase{1, "ERR"}, LevelCase{2, "WARN"},
                                           LevelCase{3, "DEBUG"}, LevelCase{7, "DEBUG"}, LevelCase{-1, "DEBUG"}));

TEST_F(OpLogTest, LogErrMacroNamesTheCallerAndItsLine) {
    // LOG_ERR has to stay on the very next line, since the expected number is this line plus one.
    int line = __LINE__ + 1;
    LOG_ERR("Get disk type failed!\n");
    std::string mark = "[" + std::string(__func__) + ":" + std::to_string(line) + "]Get disk type failed!\n";
    EXPECT_NE(LogText().find(mark), std::string::npos) << LogText();
}

TEST_F(OpLogTest, MessageIsCutAt256AndTheLineAt511) {
    std::string message(300, 'm');
    VorlinqLogERR_Other(1, "f", 1, "%s", message.c_str());
    std::string log = LogText();
    // "[f:1]" has 5 characters; what follows it is the message, cut from 300 to 256.
    EXPECT_EQ(log.size() - log.find("[f:1]") - 5, 256u);

    // Starts a new log, so that its size below is the length of a single line.
    std::remove(LogPath().c_str());
    std::string function(300, 'F');
    VorlinqLogERR_Other(1, function.c_str(), 1, "%s\n", message.c_str());
    // The name and the cut message alone make 556 characters, so here the limit of the whole line
    // takes effect.
    EXPECT_EQ(LogText().size(), 511u);
}

// Such a record has a fixed ERR level and carries neither function nor line: the text follows the
// device name after a colon.
TEST_F(OpLogTest, FailedCommandRecordLine) {
    CopyText(DeviceName, sizeof DeviceName, "/dev/sdc");
    VorlinqLogERR_SGIO("%s", "status:0x2 host:0x0 driver:0x8\n");
    std::string expected =
        kStamp + R"(\[)" + std::to_string(getpid()) + R"(\]\[ERR\]/dev/sdc:status:0x2 host:0x0 driver:0x8\n)";
    EXPECT_TRUE(std::regex_match(LogText(), std::regex(expected))) << LogText();
}

TEST_F(OpLogTest, CommandLineIsArgv0AndEachArgumentAfterOneBlank) {
    EXPECT_EQ(RecordCommand({"./vorlinq", "-S", "s", "/dev/sdb"}), 0);
    EXPECT_EQ(RecordCommand({"vorlinq"}), 0);
    std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 2u);
    std::string pid = std::to_string(getpid());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kStamp + R"(\[)" + pid + R"(\]\[CMD\]\./vorlinq -S s /dev/sdb)")))
        << lines[0];
    // Without arguments nothing follows the program name, not even a blank.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(kStamp + R"(\[)" + pid + R"(\]\[CMD\]vorlinq)"))) << lines[1];
}

TEST_F(OpLogTest, OverlongCommandLineIsCutAt511AndStillEndsTheLine) {
    EXPECT_EQ(RecordCommand({"vorlinq", std::string(600, 'a')}), 0);
    std::string log = LogText();
    // 511 characters of the cut line and the newline added after the cut.
    EXPECT_EQ(log.size(), 512u);
    EXPECT_EQ(log.back(), '\n');
}

TEST_F(OpLogTest, EarlyLogDirectoryReceivesTheCommandLineWithoutTrailingSlash) {
    std::string other = Path("other");
    std::filesystem::create_directory(other);
    EXPECT_EQ(RecordCommand({"vorlinq", "-f", "A", "-D", other + "/"}), 0);
    // The stored directory loses its slash, while the logged command line keeps what was typed.
    EXPECT_STREQ(LogDirectory, other.c_str());
    EXPECT_NE(ReadFile(other + "/vorlinq_log").find("[CMD]vorlinq -f A -D " + other + "/\n"), std::string::npos);
    // The directory must change before the first write, or the record would land in the old one.
    EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(OpLogTest, OnlyTheFirstExactDashDCounts) {
    std::string first = Path("first");
    std::filesystem::create_directory(first);
    // "-Dx" is no match, or "/nonexistent" would be refused. The second "-D" is not looked at, or
    // "relative" would be refused. Status 0 therefore shows that just the middle pair was used.
    EXPECT_EQ(RecordCommand({"vorlinq", "-Dx", "/nonexistent", "-D", first, "-D", "relative"}), 0);
    EXPECT_STREQ(LogDirectory, first.c_str());
    // As the last argument "-D" has no value to check.
    CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str());
    // Succeeds and leaves the directory as it was.
    EXPECT_EQ(RecordCommand({"vorlinq", "-D"}), 0);
    EXPECT_STREQ(LogDirectory, dir_.c_str());
}

class BadEarlyDirectoryTest : public OpLogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadEarlyDirectoryTest, StopsTheRunBeforeAnythingIsWritten) {
    WriteFile(Path("plain_file"), "x");
    std::string value = GetParam();
    // Parameters are fixed before the test directory exists, so "@missing" stands for the name
    // "missing" inside it. Values without the mark are passed on unchanged.
    if (value.rfind("@", 0) == 0) value = dir_ + "/" + value.substr(1);
    CaptureStdout();
    EXPECT_EQ(RecordCommand({"vorlinq", "-D", value, "/dev/sdb"}), 1);
    EXPECT_EQ(GetCapturedStdout(), "parameter error, " + value + " is not directory, failed.\n");
    // A refused value must leave the old directory in force, and that directory must have no log
    // either.
    EXPECT_STREQ(LogDirectory, dir_.c_str());
    EXPECT_FALSE(Exists(LogPath()));
}

INSTANTIATE_TEST_SUITE_P(Values, BadEarlyDirectoryTest,
                         ::testing::Values("relative", "", "@missing", "@plain_file", "tmp/"));

class LongEarlyDirectoryTest : public OpLogTest {
protected:
    // An existing directory whose path has exactly `length` characters.
    std::string DirectoryOfLength(std::size_t length) {
        std::string path = dir_;
        while (path.size() < length) {
            // Keeps each added component to 100 characters, far below the usual limit of 255 for
            // one name; the 1 is for the slash. From a 30-character start, 255 is reached by way
            // of 131 and 232, with a last component of 22.
            std::size_t part = std::min<std::size_t>(100, length - path.size() - 1);
            if (part == 0) {  // one character left: lengthen the last component instead
                path += "x";
                break;
            }
            path += "/" + std::string(part, 'd');
        }
        std::filesystem::create_directories(path);
        EXPECT_EQ(path.size(), length);
        return path;
    }
};

TEST_F(LongEarlyDirectoryTest, AtMost255CharactersAreKeptAfterTheSlashIsDropped) {
    std::string d255 = DirectoryOfLength(255);
    EXPECT_EQ(RecordCommand({"vorlinq", "-D", d255}), 0);
    EXPECT_STREQ(LogDirectory, d255.c_str());

    CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str());
    // Typed with the slash this is 256 characters. It is accepted because the slash is dropped
    // before the length matters.
    EXPECT_EQ(RecordCommand({"vorlinq", "-D", d255 + "/"}), 0);
    EXPECT_STREQ(LogDirectory, d255.c_str());
}

TEST_F(LongEarlyDirectoryTest, TwoHundredFiftySixCharactersWithoutSlashAreRefused) {
    // One character more and no slash to drop. The directory does exist, so the refusal comes from
    // its length alone.
    std::string d256 = DirectoryOfLength(256);
    CaptureStdout();
    EXPECT_EQ(RecordCommand({"vorlinq", "-D", d256}), 1);
    EXPECT_EQ(GetCapturedStdout(), "parameter error, " + d256 + " is not directory, failed.\n");
    EXPECT_STREQ(LogDirectory, dir_.c_str());
}

TEST_F(OpLogTest, LogOfExactlyTheLimitIsNotPacked) {
    // The size is checked before the line is written and must be greater than the limit to cause
    // packing. The new line then takes the log over it, so packing is left to the next writer.
    FillLog(kOperationLogLimit);
    VorlinqLogERR_Other(1, "f", 1, "next\n");
    EXPECT_FALSE(Exists(ZipPath()));
    EXPECT_GT(SizeOf(LogPath()), kOperationLogLimit);
}

TEST_F(OpLogTest, LogOneByteOverTheLimitIsPackedReplacingTheOldArchiveAndRestartsEmpty) {
    FillLog(kOperationLogLimit + 1);
    WriteFile(ZipPath(), "an old archive");
    chmod(ZipPath().c_str(), 0600);
    VorlinqLogERR_Other(1, "f", 1, "after packing\n");
    std::vector<outtest::ZipEntry> entries = outtest::ZipEntries(ZipPath());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "vorlinq_log");
    // The archive holds the log as it was before the new line, which goes into the fresh log.
    EXPECT_EQ(entries[0].size, static_cast<std::uint64_t>(kOperationLogLimit + 1));
    std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[f:1]after packing"), std::string::npos);
}

TEST_F(OpLogTest, WithoutZipNothingMoreIsWrittenAndTheRunGoesOn) {
    FillLog(kOperationLogLimit + 1);
    HideZip();
    // A result other than zero tells the writers to drop their line.
    EXPECT_NE(VorlinqLogCheck(), 0);
    // Losing the record does not count as a failure of the command line, so the status stays 0.
    EXPECT_EQ(RecordCommand({"vorlinq", "-S", "s", "/dev/sdb"}), 0);
    VorlinqLogERR_Other(1, "f", 1, "lost\n");
    EXPECT_EQ(SizeOf(LogPath()), kOperationLogLimit + 1);
    EXPECT_FALSE(Exists(ZipPath()));

    // With the search path restored, the next writer packs in the same process: an earlier failure
    // is not remembered.
    setenv("PATH", savedPath_.c_str(), 1);
    VorlinqLogERR_Other(1, "f", 1, "packing works again\n");
    EXPECT_TRUE(Exists(ZipPath()));
    EXPECT_EQ(Lines(LogText()).size(), 1u);
}

TEST_F(OpLogTest, WriterThatFindsThePackingLockTakenSkipsItsLine) {
    FillLog(kOperationLogLimit + 1);
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The lock must be held by another process, since fcntl locks never conflict within one. The
    // first pipe reports that the lock is taken, the second keeps the child alive until the checks
    // are done.
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = open(LogPath().c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char c = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_NE(VorlinqLogCheck(), 0);
    VorlinqLogERR_Other(1, "f", 1, "skipped\n");
    EXPECT_EQ(SizeOf(LogPath()), kOperationLogLimit + 1);
    EXPECT_FALSE(Exists(ZipPath()));
    (void)!write(release[1], "x", 1);
    // The child's exit is what releases its lock, so the next writer has to wait for it.
    EXPECT_EQ(outtest::WaitExit(holder), 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);

    VorlinqLogERR_Other(1, "f", 1, "written\n");
    EXPECT_TRUE(Exists(ZipPath()));
    EXPECT_NE(LogText().find("written"), std::string::npos);
}

TEST_F(OpLogTest, ForkErrorWhilePackingReleasesTheLockAndTheDescriptor) {
    if (!outtest::IsRoot()) GTEST_SKIP() << "needs root to run the check as a user without processes left";
    constexpr uid_t kNobody = 65534;
    FillLog(kOperationLogLimit + 1);
    // The check will run as this user, who must be able to write in the directory and must own the
    // log, since a log owned by someone else is refused.
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(LogPath().c_str(), kNobody, kNobody), 0);
    int report[2];
    int release[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(release), 0);
    std::string printed = Path("printed.txt");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened while the child is still root. It catches the message that the check prints on a
        // failed fork.
        int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        // The group goes first, because a process that has given up root may no longer change it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        struct rlimit none = {0, 0};
        // Root is exempt from this limit, which is why the child changed its user. With no process
        // allowed, the fork inside the check fails.
        setrlimit(RLIMIT_NPROC, &none);
        // The iterator's own descriptor is counted in both calls, so it cancels out of the
        // comparison.
        auto openFds = [] {
            return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                 std::filesystem::directory_iterator{});
        };
        int before = openFds();
        // Entries in braces are evaluated from left to right, so the check has run before the
        // descriptors are counted again.
        char result[2] = {static_cast<char>('0' + VorlinqLogCheck()), before == openFds() ? 'y' : 'n'};
        (void)!write(report[1], result, 2);
        (void)!read(release[0], result, 1);
        _exit(0);
    }
    char result[2] = {};
    ASSERT_EQ(read(report[0], result, 2), 2);
    int fd = open(LogPath().c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // The child is still waiting on its pipe here, so a lock it had kept would show up. After its
    // exit the kernel would have released the lock and the test would prove nothing.
    ASSERT_EQ(fcntl(fd, F_GETLK, &probe), 0);
    close(fd);
    (void)!write(release[1], "x", 1);
    EXPECT_EQ(outtest::WaitExit(child), 0);
    for (int p : {report[0], report[1], release[0], release[1]}) close(p);

    EXPECT_EQ(result[0], '0');  // no packing, but the line may be written
    EXPECT_EQ(result[1], 'y');
    EXPECT_EQ(probe.l_type, F_UNLCK);
    EXPECT_EQ(ReadFile(printed), "fork error\n");
    EXPECT_EQ(SizeOf(LogPath()), kOperationLogLimit + 1);
    EXPECT_FALSE(Exists(ZipPath()));
}

TEST_F(OpLogTest, PlantedSymlinkAsLogIsNeverWrittenThrough) {
    std::string victim = Path("victim");
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), LogPath().c_str()), 0);
    EXPECT_NE(VorlinqLogCheck(), 0);
    // Recording through a link is refused, and the command line still reports success.
    EXPECT_EQ(RecordCommand({"vorlinq", "-h"}), 0);
    VorlinqLogERR_Other(1, "f", 1, "x\n");
    VorlinqLogERR_SGIO("%s", "y\n");
    EXPECT_EQ(ReadFile(victim), "precious");
    // readlink writes no terminator; the zeroed array with one byte held back supplies it.
    char target[512] = {};
    ASSERT_GT(readlink(LogPath().c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), victim);
}

TEST_F(OpLogTest, HardLinkedOrForeignLogIsNeverWritten) {
    std::string victim = Path("victim");
    WriteFile(victim, "precious");
    // A hard link is an ordinary file when opened, so refusing symbolic links alone would not
    // catch this case.
    ASSERT_EQ(link(victim.c_str(), LogPath().c_str()), 0);
    VorlinqLogERR_Other(1, "f", 1, "x\n");
    EXPECT_EQ(ReadFile(victim), "precious");

    // The second half gives the log to another user, which takes root.
    if (!outtest::IsRoot()) return;
    std::remove(LogPath().c_str());
    WriteFile(LogPath(), "theirs");
    ASSERT_EQ(chown(LogPath().c_str(), 65534, 65534), 0);
    VorlinqLogERR_Other(1, "f", 1, "x\n");
    EXPECT_EQ(ReadFile(LogPath()), "theirs");
}

TEST_F(OpLogTest, PlantedArchiveSymlinkStopsPackingAndIsLeftAlone) {
    FillLog(kOperationLogLimit + 1);
    std::string victim = Path("victim");
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), ZipPath().c_str()), 0);
    VorlinqLogERR_Other(1, "f", 1, "x\n");
    EXPECT_EQ(ReadFile(victim), "precious");
    // Packing did not happen, so the full log stays and the new line is dropped with it.
    EXPECT_EQ(SizeOf(LogPath()), kOperationLogLimit + 1);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(ZipPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(OpLogTest, PathErrorsOfTheLogDirectoryArePrinted) {
    CopyText(LogDirectory, sizeof LogDirectory, (dir_ + "/missing").c_str());
    CaptureStdout();
    VorlinqLogERR_Other(1, "f", 1, "x\n");
    std::string out = GetCapturedStdout();
    // Two messages for one lost line: the first comes from resolving the path, the second from the
    // writer that needed it.
    EXPECT_EQ(out, "realpath error, errno:2.\nThe szLogInFile is error!\n");
}

// Children that log at the same time: every line arrives whole.
TEST_F(OpLogTest, ConcurrentWritersNeverMixInsideALine) {
    constexpr int kWriters = 8;
    constexpr int kLinesEach = 200;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child inherits the parent's stored process id, so it is renewed before the first
            // line is written.
            g_ProcessId = getpid();
            // One letter per child, so a line with bytes from two writers can be recognised.
            std::string payload(200, static_cast<char>('a' + w));
            for (int i = 0; i < kLinesEach; ++i) VorlinqLogERR_Other(1, "writer", i, "%s\n", payload.c_str());
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(outtest::WaitExit(pid), 0);
    std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLinesEach));
    // The back reference asks for the same letter 200 times. Group 1 is the process id, which
    // makes the letter group 2.
    std::regex whole(kStamp + R"(\[([0-9]+)\]\[ERR\]\[writer:[0-9]+\]([a-h])\2{199})");
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(OpLogTest, ConcurrentWritersPackOnceAndKeepTheFullLogInTheArchive) {
    constexpr int kWriters = 8;
    constexpr int kLinesEach = 40;
    // Starts one byte over the limit, so all writers find a log that needs packing and compete for
    // the lock.
    FillLog(kOperationLogLimit + 1);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_ProcessId = getpid();
            for (int i = 0; i < kLinesEach; ++i) VorlinqLogERR_Other(1, "writer", i, "%c\n", 'a' + w);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(outtest::WaitExit(pid), 0);
    std::vector<outtest::ZipEntry> entries = outtest::ZipEntries(ZipPath());
    ASSERT_EQ(entries.size(), 1u);
    // Had a second run packed after the first, the archive would hold the small new log.
    EXPECT_GE(entries[0].size, static_cast<std::uint64_t>(kOperationLogLimit + 1));
    std::vector<std::string> lines = Lines(LogText());
    // At most 320 lines, not exactly: a writer that finds the lock taken skips its line. At least
    // one must get through, and those that do must be whole.
    EXPECT_LE(lines.size(), static_cast<std::size_t>(kWriters * kLinesEach));
    EXPECT_FALSE(lines.empty());
    std::regex whole(kStamp + R"(\[[0-9]+\]\[ERR\]\[writer:[0-9]+\][a-h])");
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

}  // namespace
