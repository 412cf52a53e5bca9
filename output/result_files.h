// The log directory, the result file and the packing of dumps into zip archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Canonical "<resolved directory>/<file name>" of src into dst; nullptr on failure.
char* GetCanonicalPath(const char* src, char* dst, std::size_t dstSize);

// Deletes LogDirectory/LogFileName (set by -u and -t).
void RemoveResultFile();
