// The one seam between the program and the operating system for everything that touches a
// device: opening and closing device nodes, ioctl, mknod, "/proc/devices", the clock and
// sleeping. Production forwards to the system calls; tests install a simulated system.
// Calls follow the system-call convention: -1 with errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "common/scoped_fd.h"

class OsInterface {
public:
    virtual ~OsInterface() = default;

    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int Mknod(const char* path, mode_t mode, dev_t dev) = 0;
    // The whole text of "/proc/devices"; false with errno set when it cannot be read.
    virtual bool ReadProcDevices(std::string& text) = 0;

    virtual std::time_t WallClock() = 0;
    virtual std::uint64_t MonotonicMs() = 0;
    virtual void SleepSeconds(unsigned seconds) = 0;
};

// The system in use; the real one unless a test installed another.
OsInterface& Os();

// Installs another system (nullptr restores the real one). The caller keeps ownership.
void InstallOs(OsInterface* os);

// Closes a descriptor of the seam.
int CloseDeviceFd(int fd);

// A device descriptor of the seam, closed when it goes out of scope.
using DeviceFd = ScopedFd<&CloseDeviceFd>;
