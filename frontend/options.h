// The option loop of an ordinary run: every option letter has one handler that stores or
// checks its argument. Function letters only store their text; the dispatch picks the
// operation afterwards.
#pragma once

#include "common/cmdline_options.h"

// An option handler's "go on with the next option".
constexpr int kOptionContinue = 5;

using OptionHandler = int (*)(int fd, int argc, char** argv, CmdLineOptions* options);

struct OptionRow {
    char letter;
    OptionHandler handler;
};

// The letters getopt knows. "e", "E" and "j" have no handler and end the run as unknown.
extern const char kOptionString[];

// First row for letter with a handler, or nullptr.
OptionHandler FindOptionHandler(int letter);

// Parses the whole argument vector from its start (getopt is re-initialised, so a process
// may parse several command lines). Returns kOptionContinue when every option was accepted,
// otherwise the status of the handler that refused one (0 for an unknown letter).
int ProcessFunc_GetOpt(int fd, int argc, char** argv, CmdLineOptions* options);
