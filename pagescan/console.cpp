#include "pagescan/console.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace pagescan {

namespace {
constexpr std::size_t kLineMax = 512;
}

void Say(std::string_view text)
{
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.put('\n');
}

void SayValue(std::string_view text, std::uint64_t value)
{
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    WriteDecimal(std::cout, value);
    std::cout.put('\n');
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
    const std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    Say(std::string_view(line, len));
}

void WriteDecimal(std::ostream& out, std::uint64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.write(digits, result.ptr - digits);
}

}  // namespace pagescan
