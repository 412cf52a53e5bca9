// Bounded text handling. The program keeps its texts in fixed buffers (paths 256, device
// names 20, log lines 512); every copy and format cuts at the buffer size, and these are the
// only places that know how.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kPathSize = 256;
constexpr std::size_t kDeviceNameSize = 20;
constexpr std::size_t kLogLineSize = 512;

// Copies at most dstSize-1 characters of src and always terminates. Returns true when the
// whole of src fitted.
bool CopyText(char* dst, std::size_t dstSize, const char* src);

// snprintf into a bounded buffer; returns true when the text was not cut.
bool FormatText(char* dst, std::size_t dstSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatTextV(char* dst, std::size_t dstSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Appends to a NUL-terminated text in a buffer of dstSize; cuts at the buffer end.
bool AppendText(char* dst, std::size_t dstSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// True when text begins with prefix (a prefix comparison of the prefix's own length).
bool StartsWith(const char* text, const char* prefix);
bool StartsWith(std::span<const std::uint8_t> field, const char* prefix);

// Copies a fixed-length field without its leading and trailing white space, terminated and
// bounded by dstSize.
void TrimField(char* dst, std::size_t dstSize, const std::uint8_t* src, std::size_t srcLength);
