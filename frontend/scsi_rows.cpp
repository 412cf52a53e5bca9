/*
 * Adapts the SCSI and SAS operations to the common handler signature, so one table can call them
 * all with the open descriptor and the parsed option record. A row keeps no state: it supplies the
 * fixed argument that tells paired letters apart and hands the work to the scsi layer. Rows that
 * switch or show a setting mostly drop the operation's status and return 0, while the report rows
 * pass that status on as the result of the run.
 */
#include "frontend/scsi_rows.h"

#include "common/globals.h"
#include "mediatest/smart_alarm.h"
#include "output/console.h"
#include "scsi/core_ops.h"
#include "scsi/log_reports.h"

int ProcessFunc_f_e(int fd, int, char**, CmdLineOptions*) {
    scsiSwitchWriteCache(fd, 1);
    return 0;
}

int ProcessFunc_f_d(int fd, int, char**, CmdLineOptions*) {
    scsiSwitchWriteCache(fd, 0);
    return 0;
}

int ProcessFunc_f_o(int fd, int, char**, CmdLineOptions*) {
    scsiShowWriteCache(fd);
    return 0;
}

int ProcessFunc_f_b(int fd, int, char**, CmdLineOptions*) {
    scsiShowWriteSameSupport(fd);
    return 0;
}

// A failed switch is told on the console only; the row returns 0 either way, as does its
// counterpart, which passes 1.
int ProcessFunc_f_l(int fd, int, char**, CmdLineOptions*) {
    if (scsiSwitchReadyLed(fd, 0) != 0) ConsolePrint("Can not open Ready Led !\n");
    return 0;
}

int ProcessFunc_f_c(int fd, int, char**, CmdLineOptions*) {
    if (scsiSwitchReadyLed(fd, 1) != 0) ConsolePrint("Can not close Ready Led  !\n");
    return 0;
}

int ProcessFunc_f_i(int fd, int, char**, CmdLineOptions*) {
    // An NVMe node has a report of its own in the NVMe subsystem.
    if (DiskType != 0) return 0;
    return scsiPrintBasicInfo(fd);
}

// Shares scsiSpinUnit with the row below; only the second argument, 0 here and 1 there, selects
// the direction.
int ProcessFunc_f_S(int fd, int, char**, CmdLineOptions*) {
    scsiSpinUnit(fd, 0);
    return 0;
}

int ProcessFunc_f_R(int fd, int, char**, CmdLineOptions*) {
    scsiSpinUnit(fd, 1);
    return 0;
}

int ProcessFunc_f_C(int fd, int, char**, CmdLineOptions*) {
    scsiShowBlockSize(fd);
    return 0;
}

// Acts on the last word of the command line and leaves fd unused, so that word must be the
// operation's target and argc must be at least 1.
int ProcessFunc_S_E(int, int argc, char** argv, CmdLineOptions*) { return scsiSwitchPreScan(argv[argc - 1], 1); }

int ProcessFunc_S_D(int, int argc, char** argv, CmdLineOptions*) { return scsiSwitchPreScan(argv[argc - 1], 0); }

int ProcessFunc_A_l(int fd, int, char**, CmdLineOptions*) { return scsiShowSupportedPages(fd); }
int ProcessFunc_A_e(int fd, int, char**, CmdLineOptions*) { return scsiShowErrorCounters(fd); }
int ProcessFunc_A_t(int fd, int, char**, CmdLineOptions*) { return scsiShowTemperature(fd); }
int ProcessFunc_A_b(int fd, int, char**, CmdLineOptions*) { return scsiShowBackgroundScan(fd); }
int ProcessFunc_A_s(int fd, int, char**, CmdLineOptions*) { return scsiShowInformationalExceptions(fd); }
int ProcessFunc_A_g(int fd, int, char**, CmdLineOptions*) { return scsiShowGrownDefects(fd); }
int ProcessFunc_A_c(int fd, int, char**, CmdLineOptions*) { return scsiShowStartStopCycles(fd); }
int ProcessFunc_A_d(int fd, int, char**, CmdLineOptions*) { return scsiShowSelfTests(fd); }

// The new setting is taken from the record's value field, so the options must be parsed before
// this row runs.
int ProcessFunc_A_S(int fd, int, char**, CmdLineOptions* o) {
    scsiChangeMRIE(fd, o->value);
    return 0;
}

int ProcessFunc_A_G(int fd, int, char**, CmdLineOptions*) {
    scsiShowMRIE(fd);
    return 0;
}

// Hands over the whole record, since this operation takes its settings from the options itself.
int ProcessFunc_A_M(int fd, int, char**, CmdLineOptions* o) { return scsiErrorRecoverySettings(fd, o); }

int ProcessFunc_T_s(int fd, int, char**, CmdLineOptions*) { return CheckSmartAlarm(fd); }
