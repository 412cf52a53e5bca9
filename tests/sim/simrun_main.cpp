// Runs one vorlinq command line against a named set of simulated disks:
//   vorlinq_simrun SET [vorlinq arguments...]
// With VORLINQ_SIM_LOG=FILE the devices' command logs are written to FILE at the end;
// VORLINQ_SIM_LOGDIR=DIR starts the run with DIR as its log directory instead of "/tmp".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "device/os_interface.h"
#include "frontend/entry.h"
#include "tests/sim/sim.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: %s SET [vorlinq arguments...]\nsets:", argv[0]);
        for (const std::string& name : sim::SetNames()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\nVORLINQ_SIM_LOG=FILE writes every command the disks received to FILE;\n"
                             "VORLINQ_SIM_LOGDIR=DIR makes DIR the log directory of the run.\n");
        return 2;
    }
    std::unique_ptr<sim::SimOs> os = sim::BuildSet(argv[1]);
    if (!os) {
        std::fprintf(stderr, "unknown set: %s\n", argv[1]);
        return 2;
    }
    InstallOs(os.get());
    if (const char* dir = std::getenv("VORLINQ_SIM_LOGDIR")) CopyText(LogDirectory, sizeof LogDirectory, dir);
    std::vector<char*> args;
    static char program[] = "vorlinq";
    args.push_back(program);
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int status = VorlinqMain(static_cast<int>(args.size()) - 1, args.data());
    if (const char* logPath = std::getenv("VORLINQ_SIM_LOG")) sim::WriteCommandLog(*os, logPath);
    InstallOs(nullptr);
    return status;
}
