/*
 * Formats and emits the program's text, either to standard output or, for report text, to a file.
 * Print_DiskInfo chooses between the two by g_ReportFileSwitch, and PrintField goes through it, so
 * trimmed fields follow the report. ConsolePrint and DebugPrint ignore that switch and write to
 * standard output. These prints flush after each call, so their text is out before the next disk
 * command starts.
 */
#include "output/console.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "output/oplog.h"
#include "output/result_files.h"
#include "output/safe_file.h"

namespace {

// The text of one report print, however long it is.
std::vector<char> FormatWhole(const char* format, va_list args) {
    // The arguments are walked twice, once to measure and once to write. A va_list cannot be
    // reused after vsnprintf, so the measuring pass works on a copy.
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) return {};
    // The extra byte is for the terminator, which is dropped again below: "abc" measures 3, is
    // written into 4 bytes and leaves a vector of 3.
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

// With -t the report file is opened, written and closed on every call so that a crash
// never leaves report text unwritten. Failures are logged under the name of the print.
#define LOG_REPORT_ERR(text) VorlinqLogERR_Other(1, "Print_DiskInfo", __LINE__, text)

void AppendToReportFile(const char* format, va_list args) {
    // Forces an end on the global directory text before it is read as a string.
    LogDirectory[kPathSize - 1] = '\0';
    char path[2 * kPathSize];
    // The buffer is twice the permitted size so that a joined path can be measured in full; one of
    // kPathSize characters or more is refused.
    if (!FormatText(path, sizeof path, "%s/%s", LogDirectory, LogFileName) || std::strlen(path) >= kPathSize) {
        LOG_REPORT_ERR("The file path is error!\n");
        return;
    }
    char canonical[kPathSize];
    if (GetCanonicalPath(path, canonical, sizeof canonical) == nullptr) {
        LOG_REPORT_ERR("The file path is error!\n");
        return;
    }
    UniqueFd fd(SafeOpenFile(canonical, SafeOpenMode::kAppend));
    if (!fd.valid()) {
        // Goes to the console because the report file, where this text was bound, is not
        // available.
        ConsolePrint("\tCann't open log file!\n");
        return;
    }
    std::vector<char> text = FormatWhole(format, args);
    WriteAll(fd.get(), text.data(), text.size());
    // Leaves the file readable by owner and group and writable by nobody through its mode bits.
    if (fchmod(fd.get(), 0440) != 0) LOG_REPORT_ERR("change file mode failed.\n");
}

}  // namespace

void ConsolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Returns before touching the arguments when the detail level is 0.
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
    if (g_ReportFileSwitch != 0) {
        AppendToReportFile(format, args);
    } else {
        std::vprintf(format, args);
        std::fflush(stdout);
    }
    va_end(args);
}

std::uint32_t GetDetailLevel() { return DetailLevel; }

// Prints 16 bytes a row as offset, hex digits and, when noChars is 0, the characters. Null data, a
// null stream or a length below 1 prints nothing.
void HexDumpToFile(const std::uint8_t* data, long length, int noChars, std::FILE* stream) {
    if (data == nullptr || length < 1 || stream == nullptr) return;
    constexpr int kWidth = 80;
    constexpr int kFirstByteColumn = 7;   // zero-based: column 8
    constexpr int kFirstCharColumn = 59;  // zero-based: column 60
    for (long offset = 0; offset < length; offset += 16) {
        char line[kWidth + 1];
        std::memset(line, ' ', kWidth);
        line[kWidth] = '\0';
        char number[24];
        int n = std::snprintf(number, sizeof number, "%.2lx", static_cast<unsigned long>(offset));
        if (n > 0) std::memcpy(line, number, static_cast<std::size_t>(n < kWidth ? n : kWidth));
        for (long i = 0; i < 16 && offset + i < length; ++i) {
            std::uint8_t b = data[offset + i];
            // Each byte takes three columns, with one more blank after the eighth. Byte 0 lands in
            // column 7, byte 8 in 7 + 24 + 1 = 32 and byte 15 in 53, which keeps clear of the
            // characters at 59 to 74.
            int column = kFirstByteColumn + static_cast<int>(i) * 3 + (i >= 8 ? 1 : 0);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%.2x", b);
            // Only the two digits are copied, since the terminator from snprintf would cut the row
            // short.
            line[column] = hex[0];
            line[column + 1] = hex[1];
            if (noChars == 0)
                line[kFirstCharColumn + i] = (b >= 0x20 && b <= 0x7e) ? static_cast<char>(b) : '.';
        }
        std::fprintf(stream, "%s\n", line);
    }
    std::fflush(stream);
}

void HexDump(const std::uint8_t* data, long length, int noChars) { HexDumpToFile(data, length, noChars, stdout); }

void trim_add(char* dst, const std::uint8_t* src, std::size_t length, std::size_t dstSize) {
    // Emptied before the source is checked, so a null source leaves an empty string and not old
    // text.
    if (dst != nullptr && dstSize > 0) dst[0] = '\0';
    if (src == nullptr) {
        LOG_ERR("The variable in is nullptr!\n");
        return;
    }
    TrimField(dst, dstSize, src, length);
}

void trim_add(char* dst, const char* src, std::size_t length, std::size_t dstSize) {
    trim_add(dst, reinterpret_cast<const std::uint8_t*>(src), length, dstSize);
}

// dst is the work buffer and still holds the trimmed text afterwards. A null source ends up empty
// and prints the same line as a blank field.
void PrintField(char* dst, const std::uint8_t* src, std::size_t length, std::size_t dstSize) {
    if (dst == nullptr || dstSize == 0) return;
    trim_add(dst, src, length, dstSize);
    if (dst[0] == '\0')
        Print_DiskInfo("[No Information Found]\n");
    else
        Print_DiskInfo("%s\n", dst);
}

void PrintField(char* dst, const char* src, std::size_t length, std::size_t dstSize) {
    PrintField(dst, reinterpret_cast<const std::uint8_t*>(src), length, dstSize);
}

void PrintLocalTime() {
    std::time_t now = std::time(nullptr);
    struct tm local;
    // asctime_r needs at least 26 bytes. Its text ends in a newline already, so the print below
    // leaves a blank line after the time.
    char text[64];
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) {
        LOG_ERR("Transfer time error!\n");
        return;
    }
    ConsolePrint("Local time: %s\n", text);
}

// The day part appears only from 86400000 ms on. For 90061001 ms it is " 1+", the rest is 3661001
// ms, and the result reads " 1+01:01:01.001".
void FormatDuration(std::uint64_t milliseconds, char* buffer, std::size_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return;
    constexpr std::uint64_t kMsPerDay = 86400000;
    // AppendText adds to what is there, so the buffer must start empty when no day part is
    // written.
    buffer[0] = '\0';
    if (milliseconds >= kMsPerDay)
        FormatText(buffer, bufferSize, "%2llud+", static_cast<unsigned long long>(milliseconds / kMsPerDay));
    std::uint64_t rest = milliseconds % kMsPerDay;
    AppendText(buffer, bufferSize, "%02d:%02d:%02d.%03d", static_cast<int>(rest / 3600000),
               static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
}
