#include "frontend/quality_rows.h"

#include "ata/defects_events.h"
#include "ata/quality_check.h"
#include "common/globals.h"
#include "mediatest/disk_collection.h"
#include "output/console.h"

// The bridge of a FATA disk does not pass the vendor logs on.
int ProcessFunc_S_c(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) {
        ConsolePrint("This is FATA disk!Don't support Critical Event Log\n");
        return 0;
    }
    ataGetCriticalEventLog(fd);
    return 0;
}

int ProcessFunc_S_C(int fd, int, char**, CmdLineOptions*) {
    ataGetCriticalEventLogExt(fd);
    return 0;
}

int ProcessFunc_S_g(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) {
        ConsolePrint("This is FATA disk!Don't support Glist\n");
        return 0;
    }
    ataGetGrownDefectList(fd);
    return 0;
}

int ProcessFunc_S_p(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) {
        ConsolePrint("This is FATA disk!Don't support Pending list\n");
        return 0;
    }
    ataGetPendingList(fd);
    return 0;
}

// An NVMe node has a collection of its own in the NVMe subsystem.
int ProcessFunc_f_a(int fd, int, char**, CmdLineOptions*) {
    if (DiskType != 0) return 0;
    return ReadUsefulInfo(fd);
}

// Walks the disk slots itself; no disk was opened for it.
int ProcessFunc_f_A(int, int, char**, CmdLineOptions*) { return CollectAllDisksInfo(); }

// Sweeps the kernel's disk nodes itself; no disk was opened for it.
int ProcessFunc_f_q(int, int, char**, CmdLineOptions*) { return CheckDiskQuality(); }
