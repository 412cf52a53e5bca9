// The operation log "vorlinq_log" in the log directory: command lines, errors and warnings,
// and the records of failed SCSI commands. It is packed into "vorlinq_log.zip" and emptied
// when it grows past 5 MiB.
#pragma once

#include <cstdint>

// level 0 INFO, 1 ERR, 2 WARN, other DEBUG.
void VorlinqLogERR_Other(int level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A failed-command record line (used with the format "%s").
void VorlinqLogERR_SGIO(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Applies an early -D and records the command line; 1 when the run must stop.
int VorlinqLogCMD(int argc, char** argv);

// The size check before every write: 0 = the log may be written, non-zero = skip the line.
// Packs and empties a log above the limit.
int VorlinqLogCheck();

constexpr std::int64_t kOperationLogLimit = 5 * 1024 * 1024;

// Error lines name the reporting function and its source line.
#define LOG_ERR(...) VorlinqLogERR_Other(1, __func__, __LINE__, __VA_ARGS__)
