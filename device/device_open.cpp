/*
 * Opens a disk by device path and works out what kind it is. On the RAID route the disk's own node
 * merely supplies the host number, and the descriptor handed back belongs to the controller's
 * management node. ApplyRaidSelector has to run before OpenDevice, because g_RaidFlag picks the
 * route; GetDiskType then works on an open descriptor.
 */
#include "device/device_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "common/text.h"
#include "device/os_interface.h"
#include "output/console.h"
#include "output/number_text.h"
#include "output/oplog.h"

namespace {

int OpenScsiNode(const char* path) {
    int fd = Os().Open(path, O_RDWR | O_NONBLOCK);
    // Falls back to read-only just for a read-only file system; other errors go back to the
    // caller.
    if (fd < 0 && errno == EROFS) fd = Os().Open(path, O_RDONLY | O_NONBLOCK);
    return fd;
}

// Creates the management node named in "/proc/devices" (first match that can be created).
void CreateManagementNode() {
    std::string text;
    if (!Os().ReadProcDevices(text)) return;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Lines are read 128 characters at a time.
        std::string line = text.substr(pos, std::min<std::size_t>(end - pos, 127));
        pos = end + 1;
        int major = 0;
        // %n is stored only once the whole name has matched, while sscanf returns 1 as soon as the
        // number is read. A 3-wide number, a space and the 18-character name make 22; for megadev
        // it is 3 + 1 + 7 = 11.
        int matched = 0;
        // The name must follow the major number exactly as the kernel prints it ("%3d %s").
        if (std::sscanf(line.c_str(), "%d megaraid_sas_ioctl%n", &major, &matched) == 1 && matched == 22) {
            if (Os().Mknod(kMegasasNode, S_IFCHR | 0600, makedev(static_cast<unsigned>(major), 0)) == 0) return;
            continue;
        }
        // Cleared so that a position left by the first pattern cannot count for this one.
        matched = 0;
        if (std::sscanf(line.c_str(), "%d megadev%n", &major, &matched) == 1 && matched == 11) {
            if (Os().Mknod(kMegadevNode, S_IFCHR | 0600, makedev(static_cast<unsigned>(major), 0)) == 0) return;
        }
    }
}

int PrepareRaidRoute(const char* path) {
    int fd = OpenScsiNode(path);
    if (fd < 0) {
        ConsolePrint("Get RAID fd failed!\n");
        return -1;
    }
    int idLun[2] = {0, 0};
    int status = Os().Ioctl(fd, kScsiIoctlGetIdLun, idLun);
    if (status != 0) {
        ConsolePrint("get m_hba failed!Error = %d\n", status);
        Os().Close(fd);
        return -1;
    }
    // The top byte of the first word is the host number: 0x02000005 gives 2. The cast keeps a set
    // top bit from being spread by the shift.
    RaidHostNo = (static_cast<std::uint32_t>(idLun[0]) >> 24) & 0xffu;
    Os().Close(fd);

    // Creating no node is not final: one that already exists can still be opened below.
    CreateManagementNode();
    MegaRaidRoute = 0;
    int raidFd = Os().Open(kMegasasNode, O_RDWR);
    if (raidFd < 0) {
        raidFd = Os().Open(kMegadevNode, O_RDWR);
        if (raidFd >= 0) MegaRaidRoute = 1;
    }
    if (raidFd < 0) {
        ConsolePrint("cannot open /dev/megaraid_sas_ioctl_node or /dev/megadev0\n");
        return -1;
    }
    return raidFd;
}

}  // namespace

int OpenDevice(const char* path, const char* interfaceWord) {
    if (path == nullptr || interfaceWord == nullptr) return -1;
    if (std::strcmp(interfaceWord, "SCSI") == 0) {
        if (g_RaidFlag != 0) return PrepareRaidRoute(path);
        return OpenScsiNode(path);
    }
    if (std::strcmp(interfaceWord, "ATA") == 0) return Os().Open(path, O_RDONLY | O_NONBLOCK);
    return -1;
}

int IoctlGetDiskType(int fd, int flag, int* type, unsigned detailLevel) {
    if (flag != 0) return -1;
    std::int32_t value = *type;
    int status = Os().Ioctl(fd, kPrivateIoctlDiskType, &value);
    // ConsolePrint may change errno, and GetDiskType reads it after the return, so it is saved
    // here and put back.
    int err = errno;
    if (status == 0) *type = value;
    if (detailLevel != 0)
        ConsolePrint("IoctlGetDiskType: Status = %d, DevFD = %d, PRIVATE_IOCTL_DISK_TYPE = %d, DiskType = %d.\n", status,
                     fd, static_cast<int>(kPrivateIoctlDiskType), *type);
    errno = err;
    return status;
}

int GetDiskType(int fd, const char* path, int* diskType) {
    int type = 0;
    int status = IoctlGetDiskType(fd, 0, &type, DetailLevel);
    if (status == 0) {
        *diskType = type;
        return 0;
    }
    int err = errno;
    LOG_ERR("IoctlGetDiskType: Call function ioctl failed, errno = %d [%s]!\n", err, std::strerror(err));
    LOG_ERR("Status = %d, DevFD = %d, PRIVATE_IOCTL_DISK_TYPE = %d, DiskType = %d.\n", status, fd,
            static_cast<int>(kPrivateIoctlDiskType), type);
    // When the ioctl fails, the path decides: /dev/sda and /dev/sg0 give 0, /dev/nvme0 gives 1,
    // others -1.
    if (StartsWith(path, "/dev/s")) {
        *diskType = 0;
        return 0;
    }
    if (StartsWith(path, "/dev/nvme")) {
        *diskType = 1;
        return 0;
    }
    *diskType = -1;
    ConsolePrint("Get disk type failed!\n");
    LOG_ERR("Get disk type failed!\n");
    return -1;
}

// "2_5" selects the management route with target 5: sg_io_state 1, RaidTargetId 5, g_RaidFlag 1.
// The work is done on a copy because the underscore is overwritten to split the two numbers.
void ApplyRaidSelector(const char* selector) {
    char text[kDeviceNameSize];
    CopyText(text, sizeof text, selector);
    char* underscore = std::strchr(text, '_');
    const char* target = nullptr;
    if (underscore != nullptr) {
        *underscore = '\0';
        target = underscore + 1;
    }
    std::uint64_t mode = 0;
    if (validpara(text, &mode) != 0) {
        ConsolePrint("Invalid mode!\n");
        return;
    }
    if (mode > 3) {
        ConsolePrint("Invalid mode(0,1,2)!\n");
        return;
    }
    if (mode != 2) {
        sg_io_state = 0;
        return;
    }
    std::uint64_t targetId = 0;
    if (target == nullptr || validpara(target, &targetId) != 0) {
        // The disk is then opened directly, so its commands must keep the direct route.
        ConsolePrint("error Target!\n");
        return;
    }
    // Set together and after both numbers have been checked, so a bad target leaves the route
    // settings as they were.
    sg_io_state = 1;
    RaidTargetId = static_cast<std::uint32_t>(targetId);
    g_RaidFlag = 1;
}
