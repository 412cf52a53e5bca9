/*
 * Copies, formats, compares and trims text in fixed buffers without writing past their end. The
 * writers refuse a null or zero-sized destination and, apart from TrimField, report whether the
 * text fitted. FormatText and AppendText hand their arguments to FormatTextV, which holds the
 * length check.
 */
#include "common/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool CopyText(char* dst, std::size_t dstSize, const char* src) {
    if (dst == nullptr || dstSize == 0) return false;
    if (src == nullptr) {
        dst[0] = '\0';
        return false;
    }
    std::size_t n = std::strlen(src);
    bool fits = n < dstSize;
    // With a 20-byte buffer, a 20-character source keeps 19 characters and yields false.
    if (!fits) n = dstSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return fits;
}

bool FormatTextV(char* dst, std::size_t dstSize, const char* format, va_list args) {
    if (dst == nullptr || dstSize == 0) return false;
    int n = std::vsnprintf(dst, dstSize, format, args);
    if (n < 0) {
        dst[0] = '\0';
        return false;
    }
    // vsnprintf returns the length the whole text would need, so a value of dstSize or more means
    // it was cut.
    return static_cast<std::size_t>(n) < dstSize;
}

bool FormatText(char* dst, std::size_t dstSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool fits = FormatTextV(dst, dstSize, format, args);
    va_end(args);
    return fits;
}

bool AppendText(char* dst, std::size_t dstSize, const char* format, ...) {
    if (dst == nullptr || dstSize == 0) return false;
    std::size_t used = strnlen(dst, dstSize);
    // Either the buffer is full or it holds no NUL; both cases end with a NUL in the last byte and
    // nothing added.
    if (used >= dstSize - 1) {
        dst[dstSize - 1] = '\0';
        return false;
    }
    va_list args;
    va_start(args, format);
    bool fits = FormatTextV(dst + used, dstSize - used, format, args);
    va_end(args);
    return fits;
}

bool StartsWith(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) return false;
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool StartsWith(std::span<const std::uint8_t> field, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    // The field may lack a NUL, so its length is tested before memcmp can read past it.
    if (n > field.size()) return false;
    return std::memcmp(field.data(), prefix, n) == 0;
}

void TrimField(char* dst, std::size_t dstSize, const std::uint8_t* src, std::size_t srcLength) {
    if (dst == nullptr || dstSize == 0) return;
    dst[0] = '\0';
    if (src == nullptr) return;
    std::size_t begin = 0;
    std::size_t end = srcLength;
    // A NUL ends the field early: disks pad with NULs as well as blanks.
    for (std::size_t i = 0; i < srcLength; ++i) {
        if (src[i] == 0) {
            end = i;
            break;
        }
    }
    while (begin < end && std::isspace(src[begin])) ++begin;
    while (end > begin && std::isspace(src[end - 1])) --end;
    std::size_t n = end - begin;
    // The cut comes after trimming, so leading blanks use up no room.
    if (n >= dstSize) n = dstSize - 1;
    std::memcpy(dst, src + begin, n);
    dst[n] = '\0';
}
