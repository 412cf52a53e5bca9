// Function-table rows of the SCSI command set and the SAS reports.
#pragma once

#include "common/cmdline_options.h"

// Declares handlers that share one signature, so a function table can hold them side by side and
// call whichever the option letters select. The caller passes the disk's descriptor, the command
// line and the parsed record, and gets an int back as the outcome. Many rows return 0 even when
// the operation failed, so 0 alone does not prove success.
int ProcessFunc_f_e(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_d(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_o(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_b(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_l(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_c(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_i(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_S(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_R(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_f_C(int fd, int argc, char** argv, CmdLineOptions* options);

// This pair reads its target from the last element of argv, not from fd, so the caller must pass
// the unmodified command line.
int ProcessFunc_S_E(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_S_D(int fd, int argc, char** argv, CmdLineOptions* options);

int ProcessFunc_A_l(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_e(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_t(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_b(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_s(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_g(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_c(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_d(int fd, int argc, char** argv, CmdLineOptions* options);
// Needs options to be a valid record, because the value to set is read from it.
int ProcessFunc_A_S(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_G(int fd, int argc, char** argv, CmdLineOptions* options);
int ProcessFunc_A_M(int fd, int argc, char** argv, CmdLineOptions* options);

int ProcessFunc_T_s(int fd, int argc, char** argv, CmdLineOptions* options);
