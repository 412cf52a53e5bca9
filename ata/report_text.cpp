/*
 * Appends printf-style text to a string by measuring it first, then formatting straight into the
 * grown string.
 */
#include "ata/report_text.h"

#include <cstdarg>
#include <cstdio>

void AppendReport(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n > 0) {
        std::size_t at = out->size();
        // The extra byte takes vsnprintf's terminator and is trimmed off below.
        out->resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out->data() + at, static_cast<std::size_t>(n) + 1, format, args);
        out->resize(at + static_cast<std::size_t>(n));
    }
    va_end(args);
}
