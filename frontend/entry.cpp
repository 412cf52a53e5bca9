/*
 * Takes a run from its raw arguments to its exit status. VorlinqMain logs the command line,
 * answers the simple cases itself and applies a RAID selector; main_process then opens and
 * identifies the disk unless the command needs none. The findings go into the globals DeviceName,
 * DiskType and IsFataDisk before DispatchCommand runs, since handlers for -S read IsFataDisk.
 */
#include "frontend/entry.h"

#include <unistd.h>

#include <cstring>

#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "device/disk_info.h"
#include "device/os_interface.h"
#include "frontend/dispatch.h"
#include "frontend/help.h"
#include "output/console.h"
#include "output/oplog.h"

namespace {

constexpr const char kParameterError[] = "Parameter Error!Please use -h for help!\n";

// Option words are told apart by their first two characters ("-fa" counts as "-f").
bool IsOption(const char* arg, const char* option) { return std::strncmp(arg, option, 2) == 0; }

// Reads argv[1] unchecked, so argc must be at least 2; VorlinqMain has returned by then for a
// smaller count.
bool NeedsNoDevice(int argc, char** argv) {
    if (IsOption(argv[1], "-s") || IsOption(argv[1], "-h")) return true;
    if (IsOption(argv[1], "-f") && argc > 2) {
        char letter = argv[2][0];
        return letter == 'A' || letter == 'q' || letter == 'B';
    }
    return false;
}

// A path is taken only whole: a cut path could name another node than the one the user gave.
bool AcceptDevicePath(const char* path) {
    std::size_t length = std::strlen(path);
    // Equal length is refused too, because DeviceName also has to hold the closing zero.
    if (length >= kDeviceNameSize) return false;
    // The prefix alone names no disk: "/dev/nvme" has 9 characters, so "/dev/nvme0" with 10 is the
    // shortest accepted here.
    if (StartsWith(path, "/dev/nvme")) return length > 9;
    // "/dev/sd" with 7 is refused, "/dev/sda" with 8 passes.
    if (StartsWith(path, "/dev/s")) return length > 7;
    return false;
}

}  // namespace

int VorlinqMain(int argc, char** argv) {
    g_ProcessId = static_cast<int>(getpid());
    if (VorlinqLogCMD(argc, argv) != 0) return 1;
    DetailLevel = 0;
    if (argc <= 1) {
        ConsolePrint("Please add -h for help!\n");
        return 1;
    }
    if (argc == 2 && IsOption(argv[1], "-f")) {
        ConsolePrint(kParameterError);
        return 1;
    }
    if (argc == 2 && IsOption(argv[1], "-v")) {
        PrintVersion();
        return 1;
    }
    if (argc == 3 && IsOption(argv[1], "-v")) {
        QueryFirmwareVersionFromFile(argv[2]);
        return 1;
    }
    if (argc > 3 && IsOption(argv[1], "-f") && argv[2][0] == 'A') {
        // After -f A the third argument must be two characters long, such as "-t", or begin with
        // "-D".
        if (!(std::strlen(argv[3]) == 2 || IsOption(argv[3], "-D"))) {
            ConsolePrint(kParameterError);
            return 1;
        }
    }
    if ((IsOption(argv[1], "-s") || IsOption(argv[1], "-h")) && argc > 2) {
        ConsolePrint(kParameterError);
        return 1;
    }
    // The selector sits between -M and the device path at the end, and is applied before
    // main_process opens the device.
    if (argc > 3 && IsOption(argv[argc - 3], "-M")) {
        char selector[kDeviceNameSize];
        CopyText(selector, sizeof selector, argv[argc - 2]);
        ApplyRaidSelector(selector);
    }
    return main_process(argc, argv);
}

int main_process(int argc, char** argv) {
    DeviceFd device;
    if (!NeedsNoDevice(argc, argv)) {
        const char* path = argv[argc - 1];
        if (!AcceptDevicePath(path)) {
            ConsolePrint(kParameterError);
            LOG_ERR(kParameterError);
            return 1;
        }
        CopyText(DeviceName, sizeof DeviceName, path);
        device.reset(OpenDevice(DeviceName, "SCSI"));
        if (!device.valid()) {
            ConsolePrint("Open device: %s failed!\n", path);
            LOG_ERR("Open device: %s failed!\n", path);
            return 1;
        }
        if (GetDiskType(device.get(), DeviceName, &DiskType) != 0) {
            ConsolePrint("Get disk type failed!\n");
            LOG_ERR("Get disk type failed!\n");
            return 1;
        }
        // Just disks of type 0 are asked about FATA; for others IsFataDisk keeps its value.
        if (DiskType == 0 && DetectFataDisk(device.get(), &IsFataDisk) != 0) {
            ConsolePrint("Get %s inquiry data failed!\n", path);
            LOG_ERR("Get %s inquiry data failed!\n", path);
            return 1;
        }
    }
    int result = DispatchCommand(device.valid() ? device.get() : -1, argc, argv);
    device.reset();
    return result == 2 ? 0 : result;
}
