/*
 * Holds the process-wide -w and -m settings and resets them together, so no text or mode leaks
 * into the next run.
 */
#include "common/cmdline_options.h"

#include <cstring>

char g_WriteText[kPathSize] = {};
const char* g_WriteTextPtr = nullptr;
std::uint32_t g_DownloadMode = kDefaultDownloadMode;

void ResetOptionSettings() {
    std::memset(g_WriteText, 0, sizeof g_WriteText);
    g_WriteTextPtr = nullptr;
    g_DownloadMode = kDefaultDownloadMode;
}
