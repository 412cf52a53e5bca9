// The log directory, the result file, binary result files and the packing of dumps into zip
// archives. Every file is opened through output/safe_file.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Canonical "<resolved directory>/<file name>" of src into dst; nullptr (with a printed
// reason) when src has no '/', no file name, an unresolvable directory, or does not fit.
char* GetCanonicalPath(const char* src, char* dst, std::size_t dstSize);

// Sets the mode of a file this program wrote, on its open descriptor. 0, or 1 on failure.
int ChangeFileMode(const char* path, mode_t mode);

// Writes length bytes to path ("wb"/"w" replace the file, "ab"/"a" append) and makes it
// read-only (0440). 0, or 1 on failure (logged).
int WriteBinFile(const char* path, const void* data, std::size_t length, const char* mode);

// WriteBinFile on the result file LogDirectory/LogFileName, with the printed outcome.
int WriteBinInfoToSpecifyFile(const void* data, std::size_t length, const char* mode);

// Packing results.
constexpr int kZipDone = 0;
constexpr int kZipNoChild = 1;
constexpr int kZipFailed = 3;

// Moves dumpPath into a new archive (an old archive of that name is deleted first). On a
// failure the dump is kept.
int bin2zip(const char* dumpPath, const char* archivePath);

// Moves "<prefix><fileName>" into a new or existing archive; "zip fail.\n" and the file is
// kept on failure.
int binAddToZip(const char* prefix, const char* archivePath, const char* fileName);

// Deletes LogDirectory/LogFileName (set by -u and -t).
void RemoveResultFile();
