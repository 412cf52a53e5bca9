/*
 * Builds console messages and decimal numbers in small stack buffers and hands each finished piece
 * to a stream buffer in one call. Say, SayValue and SayF all end in SayLine, which adds the digits
 * and the line end; SayLine and WriteDecimal share PutDecimal. Text that is too long is cut, and
 * the message still ends its line.
 */
#include "pagescan/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace pagescan {

namespace {
constexpr std::size_t kLineMax = 512;

// Text, optional digits and the line end go out in one write.
void SayLine(std::string_view text, const std::uint64_t* value)
{
    // The 24 spare bytes hold the 20 digits of the largest 64-bit value and the line end, so text
    // cut at 512 bytes still gets its number.
    char line[kLineMax + 24];
    const std::size_t len = text.size() < kLineMax ? text.size() : kLineMax;
    std::memcpy(line, text.data(), len);
    char* at = line + len;
    if (value != nullptr) {
        at = PutDecimal(at, *value);
    }
    *at++ = '\n';
    PutBytes(std::cout, line, static_cast<std::size_t>(at - line));
}
}  // namespace

void Say(std::string_view text)
{
    SayLine(text, nullptr);
}

void SayValue(std::string_view text, std::uint64_t value)
{
    SayLine(text, &value);
}

void SayF(const char* format, ...)
{
    char line[kLineMax];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length of the uncut text: a result of 600 means that 511 characters
    // and a NUL are in the buffer.
    const std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    Say(std::string_view(line, len));
}

void PutBytes(std::ostream& out, const char* bytes, std::size_t count)
{
    std::streambuf* buffer = out.rdbuf();
    const auto wanted = static_cast<std::streamsize>(count);
    if (buffer == nullptr || buffer->sputn(bytes, wanted) != wanted) {
        out.setstate(std::ios::badbit);
    }
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits per step from the right end: the result lines are most of what the walk writes.
template <typename Unsigned>
char* PutDigits(char* at, Unsigned value)
{
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
    // 12345 yields 45, then 23, and leaves 1 for the single-digit branch. Zero skips the loop and
    // is written as one '0'.
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (value >= 10) {
        const unsigned pair = static_cast<unsigned>(value) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    const auto count = static_cast<std::size_t>(end - p);
    std::memcpy(at, p, count);
    return at + count;
}

}  // namespace

char* PutDecimal(char* at, std::uint64_t value)
{
    // Values that fit 32 bits use the narrower divisions; the digits are the same either way.
    if (value <= UINT32_MAX) {
        return PutDigits(at, static_cast<std::uint32_t>(value));
    }
    return PutDigits(at, value);
}

void WriteDecimal(std::ostream& out, std::uint64_t value)
{
    char digits[20];
    PutBytes(out, digits, static_cast<std::size_t>(PutDecimal(digits, value) - digits));
}

}  // namespace pagescan
