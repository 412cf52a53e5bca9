/*
 * Parses the command line and hands the run to one function family. ProcessFunc_GetOpt fills the
 * options first; any status but kOptionContinue ends the run with that status. Otherwise the first
 * filled field wins, so -f together with -S runs just the -f entry.
 */
#include "frontend/dispatch.h"

#include "common/cmdline_options.h"
#include "frontend/function_tables.h"
#include "frontend/options.h"
#include "output/console.h"

int DispatchCommand(int fd, int argc, char** argv) {
    CmdLineOptions options;
    int status = ProcessFunc_GetOpt(fd, argc, argv, &options);
    if (status != kOptionContinue) return status;

    // The first function field given decides, in this fixed order.
    if (options.functionF != nullptr) return ProcessFunc_f(fd, argc, argv, &options);
    if (options.textQ != nullptr || options.textW != nullptr) {
        ConsolePrint("parameter is error.\n");
        return 0;
    }
    if (options.functionS != nullptr) return ProcessFunc_S(fd, argc, argv, &options);
    if (options.functionA != nullptr) return ProcessFunc_A(fd, argc, argv, &options);
    if (options.functionT != nullptr) return ProcessFunc_T(fd, argc, argv, &options);
    if (options.functionN != nullptr) return ProcessFunc_N(fd, argc, argv, &options);
    if (options.textP != nullptr) {
        ConsolePrint("parameter is error.\n");
        return 0;
    }
    // Nothing was chosen, so the run ends quietly with 0.
    return 0;
}
