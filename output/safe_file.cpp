/*
 * Opens and removes files only if they are regular, owned by the effective user and known under a
 * single name. RefusalOf holds that rule; it is applied to the descriptor after an open and to the
 * name before a removal. SafeFopen translates its mode text and goes through SafeOpenFile to
 * OpenChecked, so streams and plain descriptors meet the same test. Callers tell failures apart by
 * errno, which therefore has to survive the clean-up.
 */
#include "output/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// O_NOFOLLOW concerns the last component only; links among the directories before it are still
// followed. O_CLOEXEC keeps the descriptor out of programs started by exec.
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC;

// Why a file is refused, as an errno value; 0 when it is accepted.
int RefusalOf(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_uid != geteuid()) return EPERM;
    // With a second hard link, a write or mode change here would also alter the file seen under
    // the other name. A file already unlinked has a count of 0 and is refused too.
    if (st.st_nlink != 1) return EMLINK;
    return 0;
}

// Opens without following the last component and without blocking on a planted FIFO, then
// accepts only a file of our own; the descriptor is returned in blocking mode.
int OpenChecked(const char* path, int flags, mode_t createMode) {
    int fd = open(path, flags | kNoFollow | O_NONBLOCK, createMode);
    if (fd < 0) return -1;
    if (!IsOwnSingleRegularFile(fd)) {
        // close may overwrite errno, and SafeOpenFile decides by ENOENT and EEXIST whether to go
        // on.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    // The flags just read are written back minus one bit, because setting a bare 0 would also drop
    // O_APPEND.
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

bool IsOwnSingleRegularFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    int refusal = RefusalOf(st);
    if (refusal != 0) {
        errno = refusal;
        return false;
    }
    return true;
}

bool IsOwnSingleRegularPath(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    int refusal = RefusalOf(st);
    if (refusal != 0) {
        errno = refusal;
        return false;
    }
    return true;
}

int SafeRemoveFile(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    // A missing file counts as removed, so callers need not test for it first.
    if (lstat(path, &st) != 0) return errno == ENOENT ? 0 : -1;
    int refusal = RefusalOf(st);
    if (refusal != 0) {
        errno = refusal;
        return -1;
    }
    if (unlink(path) != 0 && errno != ENOENT) return -1;
    return 0;
}

int SafeOpenFile(const char* path, SafeOpenMode mode) {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    switch (mode) {
        case SafeOpenMode::kRead:
            return OpenChecked(path, O_RDONLY, 0);
        // Neither this mode nor kRead creates a file; VorlinqLogCheck relies on the ENOENT to
        // recognise a log that does not exist yet.
        case SafeOpenMode::kUpdate:
            return OpenChecked(path, O_RDWR, 0);
        case SafeOpenMode::kReplace:
            if (SafeRemoveFile(path) != 0) return -1;
            // Whoever recreates the name between the removal and here makes this fail
            // rather than hand us their file.
            return OpenChecked(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        case SafeOpenMode::kAppend:
            // Absent: create it exclusively. Created by another process meanwhile: open that.
            for (int attempt = 0; attempt < 2; ++attempt) {
                int fd = OpenChecked(path, O_WRONLY | O_APPEND, 0);
                // If the name is absent and another process creates it first, the exclusive create
                // fails with EEXIST and the second pass opens that file. Any error but these two
                // ends the loop at once.
                if (fd >= 0 || errno != ENOENT) return fd;
                fd = OpenChecked(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0600);
                if (fd >= 0 || errno != EEXIST) return fd;
            }
            return -1;
    }
    errno = EINVAL;
    return -1;
}

std::FILE* SafeFopen(const char* path, const char* mode) {
    struct ModeRow {
        const char* text;
        SafeOpenMode mode;
        const char* fdopenMode;
    };
    static constexpr ModeRow kModes[] = {
        {"a", SafeOpenMode::kAppend, "a"},    {"ab", SafeOpenMode::kAppend, "a"},
        {"w", SafeOpenMode::kReplace, "w"},   {"wb", SafeOpenMode::kReplace, "w"},
        {"r+", SafeOpenMode::kUpdate, "r+"},  {"r+b", SafeOpenMode::kUpdate, "r+"},
        {"rb+", SafeOpenMode::kUpdate, "r+"}, {"r", SafeOpenMode::kRead, "r"},
        {"rb", SafeOpenMode::kRead, "r"},
    };
    if (mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // The text must match a row exactly, so "w+" or "a+" ends in EINVAL.
    for (const ModeRow& row : kModes) {
        if (std::strcmp(row.text, mode) != 0) continue;
        UniqueFd fd(SafeOpenFile(path, row.mode));
        if (!fd.valid()) return nullptr;
        std::FILE* f = fdopen(fd.get(), row.fdopenMode);
        // From here fclose closes the descriptor; without the release it would be closed twice.
        if (f != nullptr) fd.release();
        return f;
    }
    errno = EINVAL;
    return nullptr;
}

// write may take only part of the data: if it accepts 4096 of 10000 bytes, the next round offers
// the remaining 5904. A length of 0 succeeds without a call.
bool WriteAll(int fd, const void* data, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress was made, and trying again could loop forever.
        if (n == 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

bool IsFileNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

void SanitizeBytes(char* dst, std::size_t dstSize, const unsigned char* src, std::size_t srcLength) {
    if (dst == nullptr || dstSize == 0) return;
    std::size_t n = 0;
    if (src != nullptr) {
        // Stops at a zero byte or when only the terminator still fits. "AB/1 2" becomes "AB_1_2";
        // blanks are replaced, not trimmed.
        for (std::size_t i = 0; i < srcLength && src[i] != 0 && n + 1 < dstSize; ++i)
            dst[n++] = IsFileNameByte(src[i]) ? static_cast<char>(src[i]) : '_';
    }
    dst[n] = '\0';
    // "." and ".." consist of permitted bytes but name directories, so they get the same
    // substitute as an empty result. The substitute is cut to fit: a dstSize of 5 leaves "NotF".
    if (n == 0 || std::strcmp(dst, ".") == 0 || std::strcmp(dst, "..") == 0) {
        constexpr char kMissing[] = "NotFindSN";
        std::size_t m = sizeof kMissing - 1;
        if (m >= dstSize) m = dstSize - 1;
        std::memcpy(dst, kMissing, m);
        dst[m] = '\0';
    }
}

}  // namespace

void SanitizeFileNamePart(char* dst, std::size_t dstSize, const char* src) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    SanitizeBytes(dst, dstSize, bytes, src == nullptr ? 0 : std::strlen(src));
}

// For fields that may lack a terminator: at most srcLength bytes are read.
void SanitizeFileNamePart(char* dst, std::size_t dstSize, const std::uint8_t* src, std::size_t srcLength) {
    SanitizeBytes(dst, dstSize, src, srcLength);
}
