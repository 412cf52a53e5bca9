// Interim operation log: appends plain lines; the packing, locking and safe-file rules come
// with the full writer.
#include "output/oplog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "common/globals.h"
#include "common/text.h"

namespace {

const char* LevelWord(int level) {
    switch (level) {
        case 0: return "INFO";
        case 1: return "ERR";
        case 2: return "WARN";
        default: return "DEBUG";
    }
}

void AppendLine(const char* line) {
    char path[kPathSize];
    if (!FormatText(path, sizeof path, "%s/vorlinq_log", LogDirectory)) return;
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fputs(line, f);
    std::fclose(f);
}

void TimeStamp(char* out, std::size_t size) {
    std::time_t now = std::time(nullptr);
    char buf[64];
    out[0] = '\0';
    if (ctime_r(&now, buf) == nullptr) return;
    for (char* p = buf; *p; ++p)
        if (*p == '\n') *p = '\0';
    FormatText(out, size, "[%s]", buf);
}

}  // namespace

void VorlinqLogERR_Other(int level, const char* function, int line, const char* format, ...) {
    char message[257];
    va_list args;
    va_start(args, format);
    FormatTextV(message, sizeof message, format, args);
    va_end(args);
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize];
    FormatText(text, sizeof text, "%s[%d][%s]%s[%s:%d]%s", stamp, g_ProcessId, LevelWord(level), DeviceName,
               function, line, message);
    AppendLine(text);
}

void VorlinqLogERR_SGIO(const char* format, ...) {
    char message[257];
    va_list args;
    va_start(args, format);
    FormatTextV(message, sizeof message, format, args);
    va_end(args);
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize];
    FormatText(text, sizeof text, "%s[%d][ERR]%s:%s", stamp, g_ProcessId, DeviceName, message);
    AppendLine(text);
}

int VorlinqLogCMD(int argc, char** argv) {
    char stamp[80];
    TimeStamp(stamp, sizeof stamp);
    char text[kLogLineSize];
    FormatText(text, sizeof text, "%s[%d][CMD]%s", stamp, g_ProcessId, argc > 0 ? argv[0] : "");
    for (int i = 1; i < argc; ++i) AppendText(text, sizeof text, " %s", argv[i]);
    AppendText(text, sizeof text, "\n");
    AppendLine(text);
    return 0;
}
