/*
 * Resolves paths, writes binary results and moves dumps into zip archives. A result runs from
 * WriteBinInfoToSpecifyFile through WriteBinFile, which makes the path canonical, opens it with
 * SafeOpenFile and writes through that one descriptor. A dump runs from bin2zip or binAddToZip
 * through PackInto, which leaves the work to a zip child. Both routes end by setting mode 0440,
 * and a failure of that last step is only logged.
 */
#include "output/result_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "common/text.h"
#include "output/console.h"
#include "output/oplog.h"
#include "output/safe_file.h"
#include "output/zip_child.h"

// Resolves the directory alone, so the file need not exist yet and a link in the last component is
// left for the opening code to refuse. With /data a link to /mnt/d, "/data/x.bin" becomes
// "/mnt/d/x.bin".
char* GetCanonicalPath(const char* src, char* dst, std::size_t dstSize) {
    if (src == nullptr || dst == nullptr || dstSize == 0) return nullptr;
    const char* slash = std::strrchr(src, '/');
    if (slash == nullptr) {
        ConsolePrint("src path error, not found '/'.\n");
        return nullptr;
    }
    if (slash[1] == '\0') {
        ConsolePrint("not found filename in src path.\n");
        return nullptr;
    }
    std::size_t dirLength = static_cast<std::size_t>(slash - src);
    char dir[PATH_MAX];
    if (dirLength >= sizeof dir) {
        ConsolePrint("realpath error, errno:%d.\n", ENAMETOOLONG);
        return nullptr;
    }
    std::memcpy(dir, src, dirLength);
    dir[dirLength] = '\0';
    char resolved[PATH_MAX];
    if (realpath(dir, resolved) == nullptr) {
        ConsolePrint("realpath error, errno:%d.\n", errno);
        return nullptr;
    }
    // A cut path would name another file: refuse it instead.
    if (!FormatText(dst, dstSize, "%s/%s", resolved, slash + 1)) {
        dst[0] = '\0';
        return nullptr;
    }
    return dst;
}

int ChangeFileMode(const char* path, mode_t mode) {
    UniqueFd fd(SafeOpenFile(path, SafeOpenMode::kRead));
    if (!fd.valid()) return 1;
    return fchmod(fd.get(), mode) == 0 ? 0 : 1;
}

int WriteBinFile(const char* path, const void* data, std::size_t length, const char* mode) {
    if (path == nullptr) {
        LOG_ERR("WriteBinFile: USER_ERR_FILE_NOT_EXIST\n");
        return 1;
    }
    if (data == nullptr) {
        LOG_ERR("WriteBinFile: USER_ERR_PTR_ILLEGAL\n");
        return 1;
    }
    SafeOpenMode openMode;
    if (mode != nullptr && (std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0)) {
        // Replacing removes the old name first, so a file left at 0440 by an earlier write does
        // not stand in the way.
        openMode = SafeOpenMode::kReplace;
    } else if (mode != nullptr && (std::strcmp(mode, "ab") == 0 || std::strcmp(mode, "a") == 0)) {
        openMode = SafeOpenMode::kAppend;
    } else {
        LOG_ERR("WriteBinFile: USER_ERR_PARAM_ILLEGAL\n");
        return 1;
    }
    char canonical[kPathSize];
    // Both forms must fit kPathSize, since the resolved path can be longer than the text given.
    if (std::strlen(path) >= kPathSize || GetCanonicalPath(path, canonical, sizeof canonical) == nullptr) {
        LOG_ERR("The file path is error!\n");
        return 1;
    }
    UniqueFd fd(SafeOpenFile(canonical, openMode));
    if (!fd.valid()) {
        LOG_ERR("WriteBinFile: USER_ERR_FILE_OPEN_ERROR\n");
        return 1;
    }
    // Bytes written before a failure stay in the file, and its mode is not changed.
    if (!WriteAll(fd.get(), data, length)) {
        LOG_ERR("WriteBinFile: USER_ERR_FILE_WRITE_ERROR\n");
        return 1;
    }
    if (fchmod(fd.get(), 0440) != 0) LOG_ERR("change file mode failed.\n");
    return 0;
}

int WriteBinInfoToSpecifyFile(const void* data, std::size_t length, const char* mode) {
    // Built wider than a path so that an over-long name is refused, not cut.
    char path[2 * kPathSize];
    FormatText(path, sizeof path, "%s/%s", LogDirectory, LogFileName);
    if (WriteBinFile(path, data, length, mode) == 0) {
        ConsolePrint("Write info to BinFile successfully!\n");
        return 0;
    }
    ConsolePrint("Write info to BinFile failed!\n");
    LOG_ERR("Write info to BinFile failed!\n");
    return 1;
}

namespace {

// The archive may be absent; if present it must be ours like the file packed into it.
bool ArchiveAcceptable(const char* archivePath) {
    struct stat st;
    // An error other than a missing name counts as a refusal, because nothing is then known about
    // the archive.
    if (lstat(archivePath, &st) != 0) return errno == ENOENT;
    return IsOwnSingleRegularPath(archivePath);
}

// With -m zip deletes filePath once it is archived, which turns both callers into a move; -j
// stores the bare file name without its directories.
int PackInto(const char* archivePath, const char* filePath) {
    const char* args[] = {"-9", "-m", "-q", "-j", archivePath, filePath, nullptr};
    switch (RunZip(args, false)) {
        case ZipOutcome::kNoChild:
            ConsolePrint("fork error\n");
            return kZipNoChild;
        case ZipOutcome::kFailed:
            return kZipFailed;
        case ZipOutcome::kPacked:
            break;
    }
    return kZipDone;
}

}  // namespace

int bin2zip(const char* dumpPath, const char* archivePath) {
    // The tests run left to right: the old archive is deleted only after the dump has been
    // accepted, so a bad dump path does not cost the previous archive.
    if (dumpPath == nullptr || archivePath == nullptr || !IsOwnSingleRegularPath(dumpPath) ||
        SafeRemoveFile(archivePath) != 0) {
        LOG_ERR("The file path is error!\n");
        return kZipFailed;
    }
    int result = PackInto(archivePath, dumpPath);
    // A failed packing keeps the dump: it holds the only copy of the collected data.
    if (result != kZipDone) return result;
    if (ChangeFileMode(archivePath, 0440) != 0) LOG_ERR("change file mode failed.\n");
    return kZipDone;
}

// The prefix is joined without a separator and must bring its own '/': "/var/log/" and "a.bin"
// give "/var/log/a.bin".
int binAddToZip(const char* prefix, const char* archivePath, const char* fileName) {
    char path[kPathSize];
    if (prefix == nullptr || archivePath == nullptr || fileName == nullptr ||
        !FormatText(path, sizeof path, "%s%s", prefix, fileName) || !IsOwnSingleRegularPath(path) ||
        !ArchiveAcceptable(archivePath)) {
        LOG_ERR("The file path is error!\n");
        ConsolePrint("zip fail.\n");
        return kZipFailed;
    }
    int result = PackInto(archivePath, path);
    // PackInto has already printed "fork error" for kZipNoChild, so only kZipFailed needs a
    // message here.
    if (result == kZipFailed) ConsolePrint("zip fail.\n");
    if (result != kZipDone) return result;
    if (ChangeFileMode(archivePath, 0440) != 0) LOG_ERR("change file mode failed.\n");
    return kZipDone;
}

void RemoveResultFile() {
    char path[2 * kPathSize];
    // The length limit is the one WriteBinFile applies, so a path skipped here could not have been
    // written by it either.
    if (!FormatText(path, sizeof path, "%s/%s", LogDirectory, LogFileName) || std::strlen(path) >= kPathSize) return;
    // A name that is not a file of ours stays; the writers refuse it later.
    SafeRemoveFile(path);
}
