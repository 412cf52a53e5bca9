#include "output/result_files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "common/text.h"

char* GetCanonicalPath(const char* src, char* dst, std::size_t dstSize) {
    if (src == nullptr || dst == nullptr || dstSize == 0) return nullptr;
    const char* slash = std::strrchr(src, '/');
    if (slash == nullptr || slash[1] == '\0') return nullptr;
    char dir[kPathSize];
    std::size_t dirLength = static_cast<std::size_t>(slash - src);
    if (dirLength >= sizeof dir) return nullptr;
    std::memcpy(dir, src, dirLength);
    dir[dirLength] = '\0';
    char resolved[PATH_MAX];
    if (realpath(dir, resolved) == nullptr) return nullptr;
    if (!FormatText(dst, dstSize, "%s/%s", resolved, slash + 1)) return nullptr;
    return dst;
}

void RemoveResultFile() {
    char path[kPathSize];
    if (!FormatText(path, sizeof path, "%s/%s", LogDirectory, LogFileName)) return;
    std::remove(path);
}
