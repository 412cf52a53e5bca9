// The function tables: a function letter (-f, -S, -A, -T, -N) names one row of its table;
// some rows lead on to a word table chosen by the -z text. Tables are searched from their
// first row and the first match wins.
#pragma once

#include <span>

#include "common/cmdline_options.h"

using FunctionHandler = int (*)(int fd, int argc, char** argv, CmdLineOptions* options);

struct LetterRow {
    char key;
    FunctionHandler handler;
};

struct WordRow {
    const char* key;
    FunctionHandler handler;
};

// The handler of the first row whose key is the first character of text, or nullptr.
FunctionHandler FindLetterRow(std::span<const LetterRow> table, const char* text);
// The handler of the first row whose key equals word exactly, or nullptr.
FunctionHandler FindWordRow(std::span<const WordRow> table, const char* word);

// One entry per function letter: look the letter's text up and run the row (or the table's
// miss). The result is the run's result.
int ProcessFunc_f(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_T(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_N(int fd, int argc, char** argv, CmdLineOptions* options);

// The rows that lead to a word table.
int ProcessFunc_S_x(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_t(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_o(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_N(int fd, int argc, char** argv, CmdLineOptions* options);

// Rows of the SATA table.
int ProcessFunc_S_e(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_m(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_d(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_w(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_s(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_I(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_o(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_n(int fd, int argc, char** argv, CmdLineOptions* options);
