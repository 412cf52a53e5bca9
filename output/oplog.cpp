#include "output/oplog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/globals.h"
#include "common/text.h"
#include "output/console.h"
#include "output/result_files.h"
#include "output/safe_file.h"
#include "output/zip_child.h"

namespace {

// The writers report their own failures through the log. A log that cannot be reached would
// otherwise recurse without end, so a line asked for while a writer or the check is already
// running is dropped (it could not be written either).
bool g_LogBusy = false;

class LogBusyScope {
public:
    LogBusyScope() : owner_(!g_LogBusy) { g_LogBusy = true; }
    ~LogBusyScope() {
        if (owner_) g_LogBusy = false;
    }
    LogBusyScope(const LogBusyScope&) = delete;
    LogBusyScope& operator=(const LogBusyScope&) = delete;

private:
    bool owner_;
};

constexpr std::size_t kMessageLimit = 256;

const char* LevelWord(int level) {
    switch (level) {
        case 0: return "INFO";
        case 1: return "ERR";
        case 2: return "WARN";
        default: return "DEBUG";
    }
}

// "[<ctime text without its line feed>]", or nothing when the time cannot be converted.
void TimeStamp(char* out, std::size_t size) {
    out[0] = '\0';
    std::time_t now = std::time(nullptr);
    char text[64];
    if (ctime_r(&now, text) == nullptr) return;
    char* lf = std::strchr(text, '\n');
    if (lf != nullptr) *lf = '\0';
    FormatText(out, size, "[%s]", text);
}

// "<LogDirectory>/<name>" in canonical form; false when too long or not resolvable.
bool CanonicalLogPath(const char* name, char* out, std::size_t size) {
    char path[2 * kPathSize];
    if (!FormatText(path, sizeof path, "%s/%s", LogDirectory, name) || std::strlen(path) >= kPathSize) return false;
    return GetCanonicalPath(path, out, size) != nullptr;
}

// Steps shared by every writer. 1 only when the log path itself is wrong.
int AppendLogLine(const char* function, const char* line, std::size_t length) {
    if (VorlinqLogCheck() != 0) return 0;
    char path[kPathSize];
    if (!CanonicalLogPath("vorlinq_log", path, sizeof path)) {
        VorlinqLogERR_Other(1, function, __LINE__, "The file path is error!\n");
        return 1;
    }
    UniqueFd fd(SafeOpenFile(path, SafeOpenMode::kAppend));
    if (!fd.valid()) return 0;
    // One write per line: lines of concurrent runs never mix inside a line.
    WriteAll(fd.get(), line, length);
    return 0;
}

// Holds the packing lock for the lifetime of the scope.
class PackingLock {
public:
    explicit PackingLock(int fd) : fd_(fd) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        lock.l_pid = getpid();
        held_ = fcntl(fd_, F_SETLK, &lock) == 0;
    }
    ~PackingLock() {
        if (!held_) return;
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_pid = getpid();
        fcntl(fd_, F_SETLK, &lock);
    }
    PackingLock(const PackingLock&) = delete;
    PackingLock& operator=(const PackingLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

bool SameFile(int fd, const char* path) {
    struct stat byFd;
    struct stat byName;
    if (fstat(fd, &byFd) != 0 || lstat(path, &byName) != 0) return false;
    return byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

// The early -D: the directory must exist and be usable before anything is logged there.
bool ApplyEarlyLogDirectory(const char* text) {
    if (text == nullptr) return false;
    std::size_t length = std::strlen(text);
    if (length < 1 || length > kPathSize || text[0] != '/') return false;
    struct stat st;
    if (stat(text, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (access(text, R_OK | W_OK | X_OK) != 0) return false;
    if (text[length - 1] == '/') --length;
    // The directory is kept in a buffer of kPathSize with its terminator.
    if (length >= kPathSize) return false;
    std::memcpy(LogDirectory, text, length);
    LogDirectory[length] = '\0';
    return true;
}

}  // namespace

int VorlinqLogCheck() {
    LogBusyScope busy;
    char logPath[kPathSize];
    char zipPath[kPathSize];
    if (!CanonicalLogPath("vorlinq_log", logPath, sizeof logPath)) {
        ConsolePrint("The szLogInFile is error!\n");
        LOG_ERR("The szLogInFile is error!\n");
        return 1;
    }
    if (!CanonicalLogPath("vorlinq_log.zip", zipPath, sizeof zipPath)) {
        ConsolePrint("The log_zip is error!\n");
        LOG_ERR("The log_zip is error!\n");
        return 1;
    }
    struct stat st;
    if (lstat(logPath, &st) != 0) return errno == ENOENT ? 0 : 1;
    UniqueFd fd(SafeOpenFile(logPath, SafeOpenMode::kUpdate));
    if (!fd.valid()) return errno == ENOENT ? 0 : 1;
    if (fstat(fd.get(), &st) != 0) return 1;
    if (st.st_size <= kOperationLogLimit) return 0;

    PackingLock lock(fd.get());
    if (!lock.held()) return 1;  // another run is packing it
    // Another run may have packed and emptied the log between our size check and the lock.
    if (fstat(fd.get(), &st) != 0) return 1;
    if (st.st_size <= kOperationLogLimit) return 0;
    if (!SameFile(fd.get(), logPath)) return 1;
    if (SafeRemoveFile(zipPath) != 0) return 1;

    const char* args[] = {"-9", "-q", "-j", zipPath, logPath, nullptr};
    switch (RunZip(args, true)) {
        case ZipOutcome::kNoChild:
            ConsolePrint("fork error\n");
            return 0;
        case ZipOutcome::kFailed:
            return 1;
        case ZipOutcome::kPacked:
            break;
    }
    if (ftruncate(fd.get(), 0) != 0) return 1;
    return 0;
}

void VorlinqLogERR_Other(int level, const char* function, int line, const char* format, ...) {
    if (g_LogBusy) return;
    LogBusyScope busy;
    char message[kLogLineSize];
    va_list args;
    va_start(args, format);
    FormatTextV(message, sizeof message, format, args);
    va_end(args);
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize];
    FormatText(text, sizeof text, "%s[%d][%s]%s[%s:%d]%.*s", stamp, g_ProcessId, LevelWord(level), DeviceName,
               function != nullptr ? function : "", line, static_cast<int>(kMessageLimit), message);
    AppendLogLine("VorlinqLogERR_Other", text, std::strlen(text));
}

void VorlinqLogERR_SGIO(const char* format, ...) {
    if (g_LogBusy) return;
    LogBusyScope busy;
    char message[kLogLineSize];
    va_list args;
    va_start(args, format);
    FormatTextV(message, sizeof message, format, args);
    va_end(args);
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize];
    FormatText(text, sizeof text, "%s[%d][ERR]%s:%.*s", stamp, g_ProcessId, DeviceName,
               static_cast<int>(kMessageLimit), message);
    AppendLogLine("VorlinqLogERR_SGIO", text, std::strlen(text));
}

int VorlinqLogCMD(int argc, char** argv) {
    if (argv == nullptr) argc = 0;
    for (int i = 0; i + 1 < argc; ++i) {
        if (argv[i] == nullptr || std::strcmp(argv[i], "-D") != 0) continue;
        if (!ApplyEarlyLogDirectory(argv[i + 1])) {
            ConsolePrint("parameter error, %s is not directory, failed.\n", argv[i + 1] != nullptr ? argv[i + 1] : "");
            return 1;
        }
        break;
    }
    if (g_LogBusy) return 0;
    LogBusyScope busy;
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize + 1];
    FormatText(text, kLogLineSize, "%s[%d][CMD]%s", stamp, g_ProcessId,
               argc > 0 && argv[0] != nullptr ? argv[0] : "");
    for (int i = 1; i < argc; ++i) AppendText(text, kLogLineSize, " %s", argv[i] != nullptr ? argv[i] : "");
    std::size_t length = std::strlen(text);
    text[length++] = '\n';
    text[length] = '\0';
    return AppendLogLine("VorlinqLogCMD", text, length);
}
