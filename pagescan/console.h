// Every diagnostic of pagescan goes to standard output, one message per line. The stream is
// buffered: a line end is written, never a flush, so that a walk over a large file does not
// pay for one write per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace pagescan {

void Say(std::string_view text);
// The value follows the text directly, in decimal (byte-wide values included).
void SayValue(std::string_view text, std::uint64_t value);
void SayF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes to the stream's buffer in one call; a write that does not take all bytes marks the
// stream bad, so that a full disk shows when the stream is checked.
void PutBytes(std::ostream& out, const char* bytes, std::size_t count);
// The decimal digits of value at `at`, which has room for 20; returns the end.
char* PutDecimal(char* at, std::uint64_t value);
void WriteDecimal(std::ostream& out, std::uint64_t value);

}  // namespace pagescan
