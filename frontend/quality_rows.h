// Function-table rows of the Seagate defect lists and critical event log, the disk quality
// check and the information collections.
#pragma once

#include "common/cmdline_options.h"

int ProcessFunc_S_c(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_C(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_g(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_p(int fd, int argc, char** argv, CmdLineOptions* options);

int ProcessFunc_f_a(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_A(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_q(int fd, int argc, char** argv, CmdLineOptions* options);
