#include "frontend/entry.h"

#include <unistd.h>

#include "common/globals.h"
#include "frontend/dispatch.h"
#include "output/oplog.h"

int VorlinqMain(int argc, char** argv) {
    g_ProcessId = static_cast<int>(getpid());
    if (VorlinqLogCMD(argc, argv) != 0) return 1;
    DetailLevel = 0;
    return main_process(argc, argv);
}

int main_process(int argc, char** argv) { return DispatchCommand(-1, argc, argv); }
