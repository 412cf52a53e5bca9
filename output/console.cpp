#include "output/console.h"

#include <cstdarg>

#include "common/globals.h"

void ConsolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void DebugPrint(const char* format, ...) {
    if (DetailLevel == 0) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void Print_DiskInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

std::uint32_t GetDetailLevel() { return DetailLevel; }

void HexDumpToFile(const std::uint8_t* data, long length, int noChars, std::FILE* stream) {
    if (data == nullptr || length < 1) return;
    for (long offset = 0; offset < length; offset += 16) {
        char line[81];
        for (char& c : line) c = ' ';
        line[80] = '\0';
        int n = std::snprintf(line, sizeof line, "%.2lx", static_cast<unsigned long>(offset));
        if (n > 0 && n < 80) line[n] = ' ';
        for (long i = 0; i < 16 && offset + i < length; ++i) {
            std::uint8_t b = data[offset + i];
            int col = 7 + static_cast<int>(i) * 3 + (i >= 8 ? 1 : 0);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%.2x", b);
            line[col] = hex[0];
            line[col + 1] = hex[1];
            if (noChars == 0) line[59 + i] = (b >= 0x20 && b <= 0x7e) ? static_cast<char>(b) : '.';
        }
        std::fprintf(stream, "%s\n", line);
    }
    std::fflush(stream);
}

void HexDump(const std::uint8_t* data, long length, int noChars) { HexDumpToFile(data, length, noChars, stdout); }
