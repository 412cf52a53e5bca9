/*
 * Routes device and clock calls through one replaceable object: Os() returns whatever g_os points
 * to, which starts as the built-in g_realOs. InstallOs swaps that pointer without any locking or
 * ownership.
 */
#include "device/os_interface.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// Thin forwarding to the system calls, with O_CLOEXEC added on open so that descriptors do not
// leak into executed programs.
class RealOs final : public OsInterface {
public:
    int Open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    int Mknod(const char* path, mode_t mode, dev_t dev) override { return ::mknod(path, mode, dev); }
    bool ReadProcDevices(std::string& text) override {
        std::ifstream in("/proc/devices");
        if (!in) {
            // Callers rely on errno after false, and a stream need not set it, so a zero is
            // replaced.
            if (errno == 0) errno = ENOENT;
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    }
    std::time_t WallClock() override { return std::time(nullptr); }
    std::uint64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    }
    void SleepSeconds(unsigned seconds) override { ::sleep(seconds); }
};

RealOs g_realOs;
OsInterface* g_os = &g_realOs;

}  // namespace

OsInterface& Os() { return *g_os; }

void InstallOs(OsInterface* os) { g_os = os != nullptr ? os : &g_realOs; }

// A free function because DeviceFd takes its closer as a template argument; it uses the system
// installed at closing time.
int CloseDeviceFd(int fd) { return Os().Close(fd); }
