// Reports of vorlinq that the real-kernel tests compare with smartctl but that no vorlinq
// command line reaches on the emulated SATA disk, run the way a command line runs them (the
// node opened and its kind detected as the entry does):
//   vorlinq_guest_probe selftest DEVICE   the self-test log a SATA disk of its size keeps
//   vorlinq_guest_probe errorlog DEVICE   the one-sector SMART error log of the bridge route
// Exit status: 0 when the report was printed, 1 when it failed, 2 for a bad command line.
#include <cstdio>
#include <cstring>

#include "ata/logs.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "device/disk_info.h"
#include "device/os_interface.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "selftest") != 0 && std::strcmp(argv[1], "errorlog") != 0)) {
        std::fprintf(stderr, "usage: %s selftest|errorlog DEVICE\n", argv[0]);
        return 2;
    }
    CopyText(DeviceName, sizeof DeviceName, argv[2]);
    DeviceFd fd(OpenDevice(argv[2], "SCSI"));
    if (!fd.valid()) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    DetectFataDisk(fd.get(), &IsFataDisk);
    if (std::strcmp(argv[1], "selftest") == 0) return ataShowSelfTestLogForSize(fd.get()) < 0 ? 1 : 0;
    return ataGetFataCErrorLog(fd.get()) == 0 ? 0 : 1;
}
