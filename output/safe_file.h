// The one way this program opens, removes and re-moulds the files it keeps in the log
// directory. That directory is "/tmp" by default and the program runs as root, so any name
// in it may be a planted symlink, a hard link to a system file, a FIFO or a file of another
// user. Every writer goes through these functions:
//   - the last path component is never followed (O_NOFOLLOW);
//   - only a regular file owned by the effective user with exactly one link is accepted;
//   - a file that is deleted and re-created is created exclusively with mode 0600; the final
//     mode is set on the open descriptor.
// A refused name is left exactly as it was found.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/scoped_fd.h"

enum class SafeOpenMode {
    kAppend,   // write at the end; created (exclusively, 0600) when absent
    kReplace,  // delete the old file and create a new one exclusively (0600)
    kUpdate,   // read and write an existing file in place
    kRead,     // read an existing file that this program wrote
};

// A descriptor of an accepted file, or -1 with errno set: ELOOP for a symlink, EINVAL for
// anything that is not a regular file, EPERM for a file of another owner, EMLINK for a file
// with more than one link, or the errno of the failed system call.
int SafeOpenFile(const char* path, SafeOpenMode mode);

// The same checks on a descriptor already open.
bool IsOwnSingleRegularFile(int fd);

// True when path names (without following it) a regular file of the effective user with
// one link. Used for the paths handed to a child process such as zip.
bool IsOwnSingleRegularPath(const char* path);

// 0 when the name was removed or did not exist; -1 (errno set) when it was refused or could
// not be removed.
int SafeRemoveFile(const char* path);

// fopen-like front end: "a"/"ab" append, "w"/"wb" replace, "r+"/"r+b"/"rb+" update, "r"/"rb"
// read. Any other mode fails with EINVAL.
std::FILE* SafeFopen(const char* path, const char* mode);

// Writes all of data (retrying after interruptions) with as few write calls as the kernel
// allows; a regular file takes it in one. False on any failure or short write.
bool WriteAll(int fd, const void* data, std::size_t length);

namespace safe_file_detail {
inline int CloseFile(int fd) { return ::close(fd); }
}  // namespace safe_file_detail

// A descriptor of a plain file, closed when it goes out of scope.
using UniqueFd = ScopedFd<&safe_file_detail::CloseFile>;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Text from a disk (serial number, model, firmware revision) made fit for a file name: every
// byte outside [A-Za-z0-9._-] becomes '_'; an empty result, "." or ".." becomes "NotFindSN".
// The result is cut at dstSize - 1 characters.
void SanitizeFileNamePart(char* dst, std::size_t dstSize, const char* src);
// The same for a fixed-length field (stops at the first NUL).
void SanitizeFileNamePart(char* dst, std::size_t dstSize, const std::uint8_t* src, std::size_t srcLength);
