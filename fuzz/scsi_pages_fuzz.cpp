// Drives the SCSI log page printers and the mode page locator over arbitrary bytes taken as the
// data a disk returned. The bytes get a heap block of exactly their length, so a read past the
// received data shows as a heap overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/globals.h"
#include "common/text.h"
#include "device/disk_info.h"
#include "device/scsi_commands.h"
#include "scsi/log_pages.h"
#include "scsi/mode_pages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The printers talk a lot, and the operation log must not grow in a shared directory.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    char dir[] = "/tmp/vorlinq-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    CopyText(LogDirectory, sizeof LogDirectory, dir);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(LogDirectory, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) return 0;
    // The first byte chooses how the rest is read; the rest is the disk's answer.
    std::uint8_t how = data[0];
    std::size_t length = size - 1;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[length ? length : 1]);
    std::memcpy(exact.get(), data + 1, length);
    int n = static_cast<int>(length);
    switch (how % 6) {
        case 0: scsiLogPagePrint(exact.get(), n); break;
        case 1:
            SetDiskVendorCode(8);
            PrintInfomationExceptionsPage(exact.get(), n);
            SetDiskVendorCode(kVendorOther);
            break;
        case 2: PrintVendorInfomationExceptions(exact.get(), n, (how & 0x80) ? 24 : 12); break;
        case 3: scsiPrintSelfTestPageFata(exact.get(), n); break;
        case 4: {
            int form = (how & 0x80) ? 10 : 6;
            int page = length > 0 ? (exact[0] & 0x3f) : 0;
            int subpage = (how & 0x40) ? 1 : -1;
            int fieldEnd = (how >> 3) & 0x07;
            int available = ModeDataAvailable(exact.get(), n, n, form);
            int offset = LocateModePage(exact.get(), available, form, page, subpage, fieldEnd, (how & 0x20) != 0);
            // What the locator accepts, the caller reads: the field must lie inside the data.
            if (offset >= 0 && fieldEnd > 0) {
                volatile std::uint8_t last = exact[static_cast<std::size_t>(offset + fieldEnd - 1)];
                (void)last;
            }
            break;
        }
        default: scsiModePageOffset(exact.get(), n, (how & 0x80) ? 10 : 6); break;
    }
    return 0;
}
