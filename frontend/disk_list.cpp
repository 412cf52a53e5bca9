#include "frontend/disk_list.h"

#include <cstring>
#include <span>

#include "common/disk_slots.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "device/device_open.h"
#include "device/os_interface.h"
#include "device/scsi_commands.h"
#include "output/console.h"

namespace {

constexpr const char kHeader[] =
    "Device           Type             Vendor    Product                                   Rev\n";

constexpr int kInquiryLength = 50;
constexpr std::size_t kIdentifySize = 512;

// Fields of the standard INQUIRY data and of IDENTIFY DEVICE.
constexpr std::size_t kInquiryTextBegin = 8;
constexpr std::size_t kInquiryTextEnd = 40;
constexpr std::size_t kVendorOffset = 8, kVendorLength = 8;
constexpr std::size_t kProductOffset = 16, kProductLength = 16;
constexpr std::size_t kRevisionOffset = 32, kRevisionLength = 4;
constexpr std::size_t kAtaRevisionOffset = 46, kAtaRevisionLength = 8;
constexpr std::size_t kAtaModelOffset = 54, kAtaModelLength = 40;

constexpr std::uint8_t kTypeDisk = 0x00;
constexpr std::uint8_t kTypeHostManagedZoned = 0x14;

struct TypeName {
    std::uint8_t type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {0x00, "Disk"},    {0x01, "Tape"},    {0x02, "Printer"}, {0x03, "Processor"}, {0x04, "WriteOnce"},
    {0x05, "CDROM"},   {0x06, "Scanner"}, {0x07, "Optical"}, {0x08, "Jukebox"},   {0x09, "Comm"},
    {0x0C, "RAIDArray"}, {0x0D, "EnclServ"}, {0x14, "HMZoneBlock"}, {0x1F, ""},
};

bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7f; }

// A text field of fixed length for the table, with every byte that could not be shown (or
// would steer the terminal) as a blank.
void ShowableField(char* dst, const std::uint8_t* src, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) dst[i] = Printable(src[i]) ? static_cast<char>(src[i]) : ' ';
    dst[length] = '\0';
}

// Steps shared by the list and the single disk: INQUIRY, the ATA identity for SATA disks,
// and the line when the device is a disk. False when the INQUIRY failed.
bool PrintDiskLine(int fd, const char* path) {
    std::uint8_t inquiry[kInquiryLength] = {};
    if (scsiStdInquiry(fd, inquiry, kInquiryLength) != 0) return false;
    for (std::size_t i = kInquiryTextBegin; i < kInquiryTextEnd; ++i)
        if (!Printable(inquiry[i])) inquiry[i] = ' ';

    char vendor[kVendorLength + 1];
    ShowableField(vendor, inquiry + kVendorOffset, kVendorLength);
    char product[kAtaModelLength + 1];
    char revision[kAtaRevisionLength + 1];
    bool fromIdentify = false;
    // A translated SATA disk reports "ATA" and a shortened model; its own identity is fuller.
    if (StartsWith(std::span<const std::uint8_t>(inquiry + kVendorOffset, kVendorLength), "ATA")) {
        std::uint8_t identify[kIdentifySize] = {};
        if (AtaSendIdentify(fd, identify, 0, 0) == 0) {
            std::uint8_t swapped[kAtaModelLength];
            AtaSwapWordBytes(identify + kAtaRevisionOffset, swapped, kAtaRevisionLength);
            ShowableField(revision, swapped, kAtaRevisionLength);
            AtaSwapWordBytes(identify + kAtaModelOffset, swapped, kAtaModelLength);
            ShowableField(product, swapped, kAtaModelLength);
            fromIdentify = true;
        }
    }
    if (!fromIdentify) {
        ShowableField(revision, inquiry + kRevisionOffset, kRevisionLength);
        ShowableField(product, inquiry + kProductOffset, kProductLength);
    }

    // The whole byte: a qualifier other than 0 means no disk is attached at this node.
    if (inquiry[0] != kTypeDisk && inquiry[0] != kTypeHostManagedZoned) return true;
    char typeBuffer[8];
    ConsolePrint("%-15.15s  %-15s  %-8.8s  %-40.40s  %-8.8s\n", path,
                 PeripheralTypeName(inquiry[0], typeBuffer, sizeof typeBuffer), vendor, product, revision);
    return true;
}

}  // namespace

const char* PeripheralTypeName(std::uint8_t byte0, char* buffer, std::size_t bufferSize) {
    std::uint8_t type = byte0 & 0x1f;
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    FormatText(buffer, bufferSize, "%02Xh", static_cast<unsigned>(type));
    return buffer;
}

void ScanDiskList() {
    ConsolePrint("%s", kHeader);
    // The walk names each node in DeviceName for the log lines of its commands; the run's own
    // device (when -s follows a function option) is named again afterwards.
    char ownDevice[kDeviceNameSize];
    CopyText(ownDevice, sizeof ownDevice, DeviceName);
    char path[kDiskSlotPathSize];
    for (std::uint32_t slot = 0; slot < kDiskSlotCount; ++slot) {
        if (!DiskSlotPath(slot, path, sizeof path)) continue;
        CopyText(DeviceName, sizeof DeviceName, path);
        DeviceFd device(OpenDevice(path, "SCSI"));
        if (!device.valid()) continue;
        PrintDiskLine(device.get(), path);
    }
    CopyText(DeviceName, sizeof DeviceName, ownDevice);
}

int ShowSingleDisk(int fd, const char* path) {
    if (fd < 0) return 1;
    ConsolePrint("%s", kHeader);
    if (!PrintDiskLine(fd, path != nullptr ? path : "")) ConsolePrint("Inquriy disk information failed!\n");
    return 0;
}
