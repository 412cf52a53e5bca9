/*
 * Collects what one disk, or each disk in the slot scheme, can tell about itself and prints it.
 * Both paths split three ways: a FATA disk is recognised by the global IsFataDisk, and the others
 * by the vendor field of their INQUIRY answer, where "ATA" means SATA and other text means SAS.
 * IsFataDisk must therefore describe the open disk before either path starts. Failures are printed
 * and end the report of that disk, but the public functions still return 0.
 */
#include "mediatest/disk_collection.h"

#include <cstdint>
#include <span>

#include "ata/collection.h"
#include "ata/identify_smart.h"
#include "common/disk_slots.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "device/device_open.h"
#include "device/disk_info.h"
#include "device/os_interface.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"
#include "scsi/core_ops.h"
#include "scsi/log_reports.h"

namespace {

// Must reach at least byte 16, because the vendor tests read bytes 8 to 15 of the answer.
constexpr int kCollectionInquiryLength = 50;
constexpr std::uint8_t kVendorCodeSamsung = 8;
// Passed to ConsolePrint as the format itself, so it must not contain a percent sign.
constexpr const char kDiskEnd[] = "*********************************************\n\n";

// SATA disks behind a SCSI translation layer carry "ATA" in the eight-byte vendor field, which has
// no terminator; the span keeps the comparison inside it.
bool IsAtaVendor(const std::uint8_t* inquiry) {
    return StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA");
}

// The SAS side of -f a: the identity block, then the log page reports of a disk recorded as
// the current one (the informational exceptions report reads its model and vendor code).
void ReadUsefulInfoSas(int fd, const std::uint8_t* inquiry) {
    // A disk that does not give its identity block gets no further reports.
    if (scsiPrintIdentityBlock(fd) != 0) {
        ConsolePrint("Inquriy device failed !\n");
        return;
    }
    DiskBaseInfo info;
    GetDiskBaseInfo(fd, &info);
    if (SetDiskModel(info.ModelNumber) != 0) {
        LOG_ERR("Set disk model failed!\n");
        return;
    }
    // The vendor text takes precedence over the vendor id found by GetDiskBaseInfo. Both the model
    // and this code have to be set before scsiPrintSasDetails, which depends on them.
    bool samsung = StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "SAMSUNG");
    SetDiskVendorCode(samsung ? kVendorCodeSamsung : info.VendorId);
    scsiPrintSasDetails(fd);
}

}  // namespace

// The FATA test comes first, so such a disk is identified through its own call and no INQUIRY is
// sent from here.
int ReadUsefulInfo(int fd) {
    std::uint8_t identify[512] = {};
    if (IsFataDisk == 1) {
        DebugPrint("This is FATA disk\n");
        if (ReadFataIdentify(fd, identify) != 0) {
            ConsolePrint("FATA, identify device failed !\n");
            return 0;
        }
        AtaPrintIdentifySummary(identify, false);
        AtaCollectFataInfo(fd);
        return 0;
    }
    std::uint8_t inquiry[kCollectionInquiryLength] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquriy disk information failed!\n");
        return 0;
    }
    if (!IsAtaVendor(inquiry)) {
        ReadUsefulInfoSas(fd, inquiry);
        return 0;
    }
    if (AtaIdentifyDevice(fd, identify) != 0) {
        ConsolePrint("Identify device failed !\n");
        return 0;
    }
    AtaPrintIdentifySummary(identify, false);
    AtaCollectSataInfo(fd);
    return 0;
}

namespace {

// One disk of the all-disk collection, open and with its bridge detected.
void CollectOneDisk(int fd, const char* name) {
    // The device line is printed only after the disk has identified itself, so a silent disk
    // leaves one failure message and no empty frame.
    if (IsFataDisk == 1) {
        std::uint8_t identify[512] = {};
        if (ReadFataIdentify(fd, identify) != 0) {
            ConsolePrint("Identify device %s failed\n", name);
            return;
        }
        ConsolePrint("System Device:    %s\n", name);
        AtaCollectFataInfo(fd);
        ConsolePrint(kDiskEnd);
        return;
    }
    std::uint8_t inquiry[kCollectionInquiryLength] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquriy device %s failed!\n", name);
        return;
    }
    if (IsAtaVendor(inquiry)) {
        if (AtaIdentifySummary(fd, false) != 0) {
            ConsolePrint("Identify device %s failed\n", name);
            return;
        }
        ConsolePrint("System Device:    %s\n", name);
        AtaCollectSataInfo(fd);
        ConsolePrint(kDiskEnd);
        return;
    }
    // Here the device line comes before the identity block, so a failure message also stands
    // between that line and the stars.
    ConsolePrint("System Device:    %s\n", name);
    if (scsiPrintIdentityBlock(fd) != 0)
        ConsolePrint("Inquriy device %s failed\n", name);
    else
        scsiPrintSasDetails(fd);
    ConsolePrint(kDiskEnd);
}

}  // namespace

// A slot that has no path, does not open or fails detection is skipped, and the walk continues
// with the next one. The last two cases are told through DebugPrint, so they stay hidden at detail
// level 0.
int CollectAllDisksInfo() {
    PrintLocalTime();
    for (std::uint32_t slot = 0; slot < kDiskSlotCount; ++slot) {
        char name[kDiskSlotPathSize];
        if (!DiskSlotPath(slot, name, sizeof name)) continue;
        // The global name follows the walk and keeps the last slot tried after the function
        // returns.
        CopyText(DeviceName, sizeof DeviceName, name);
        DeviceFd disk(OpenDevice(DeviceName, "SCSI"));
        if (!disk.valid()) {
            DebugPrint("Fail to open %s\n", name);
            continue;
        }
        // Refreshes IsFataDisk for this disk; without it CollectOneDisk would branch on the value
        // left by the previous one.
        if (DetectFataDisk(disk.get(), &IsFataDisk) != 0) {
            DebugPrint("Get %s inquiry data failed\n", name);
            continue;
        }
        CollectOneDisk(disk.get(), name);
    }
    return 0;
}
