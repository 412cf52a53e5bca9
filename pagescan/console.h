// Every diagnostic of pagescan goes to standard output, one message per line. The stream is
// buffered: a line end is written, never a flush, so that a walk over a large file does not
// pay for one write per line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace pagescan {

void Say(std::string_view text);
// The value follows the text directly, in decimal (byte-wide values included).
void SayValue(std::string_view text, std::uint64_t value);
void SayF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the decimal digits of value to out.
void WriteDecimal(std::ostream& out, std::uint64_t value);

}  // namespace pagescan
