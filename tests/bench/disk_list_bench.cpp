// What the disk list (-s) costs: the walk over all 67536 node names against a plain loop of
// opens of the same names in the same process, on this machine's system (when none of the
// names exists here) and on simulated systems with no disk and with 256 disks.
//   vorlinq_bench_disk_list [runs]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/disk_slots.h"
#include "device/os_interface.h"
#include "frontend/disk_list.h"
#include "tests/sim/sim.h"

namespace {

// The table the walk prints goes nowhere while it is timed.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_;
};

std::vector<std::string> SlotNames() {
    std::vector<std::string> names;
    char path[kDiskSlotPathSize];
    for (std::uint32_t slot = 0; slot < kDiskSlotCount; ++slot)
        if (DiskSlotPath(slot, path, sizeof path)) names.emplace_back(path);
    return names;
}

template <typename Fn>
double Milliseconds(Fn fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

struct Figures {
    double bare = 0;
    double walk = 0;
};

// Best of `runs` for each, taken in turns so that both see the same state of the machine.
Figures Measure(const std::vector<std::string>& names, int runs, sim::SimOs* simulated) {
    Figures best{1e300, 1e300};
    for (int run = 0; run < runs; ++run) {
        if (simulated != nullptr) simulated->openLog.clear();
        double bare = Milliseconds([&] {
            for (const std::string& name : names) {
                int fd = Os().Open(name.c_str(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) Os().Close(fd);
            }
        });
        if (simulated != nullptr) simulated->openLog.clear();
        double walk = Milliseconds([] {
            QuietStdout quiet;
            ScanDiskList();
        });
        best.bare = std::min(best.bare, bare);
        best.walk = std::min(best.walk, walk);
    }
    return best;
}

void PrintRow(const char* system, const Figures& f, std::size_t names) {
    double perNameNs = (f.walk - f.bare) * 1e6 / static_cast<double>(names);
    std::printf("%-24s %12.2f ms %12.2f ms %10.2f %12.0f ns\n", system, f.bare, f.walk, f.walk / f.bare, perNameNs);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 1) runs = 1;
    std::vector<std::string> names = SlotNames();
    std::printf("disk list walk over %zu node names, best of %d runs\n", names.size(), runs);
    std::printf("%-24s %15s %15s %10s %15s\n", "system", "bare opens", "walk", "walk/bare", "extra per name");

    // The real system only when no name exists: the benchmark must not send commands to disks.
    std::size_t present = 0;
    struct stat st {};
    for (const std::string& name : names)
        if (stat(name.c_str(), &st) == 0) ++present;
    if (present == 0)
        PrintRow("this machine, no disk", Measure(names, runs, nullptr), names.size());
    else
        std::printf("%-24s skipped: %zu of the names exist on this machine\n", "this machine, no disk", present);

    std::unique_ptr<sim::SimOs> empty = sim::BuildSet("empty");
    InstallOs(empty.get());
    PrintRow("simulated, no disk", Measure(names, runs, empty.get()), names.size());

    std::unique_ptr<sim::SimOs> array = sim::BuildSet("array256");
    InstallOs(array.get());
    PrintRow("simulated, 256 disks", Measure(names, runs, array.get()), names.size());
    InstallOs(nullptr);

    // A simulated open costs a map lookup, so there the walk's own work (naming each slot)
    // shows as the extra time per name rather than as a ratio.
    std::printf("target: walk/bare at most 1.5 on the system's failed opens with no disk present\n");
    return 0;
}
