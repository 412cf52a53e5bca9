/*
 * Identifies an opened disk from its standard INQUIRY data and turns that into an interface kind,
 * a vendor, a code and the descriptor fields. In GetDiskBaseInfo a bridge signature or an "ATA"
 * vendor field leads to an IDENTIFY block decoded by FillFromIdentify; other disks are read
 * through INQUIRY, VPD and READ CAPACITY in ReadSasIdentity. The same call sets the global
 * IsFataDisk, which scsiGetDiskType consults when it picks its source of IDENTIFY data. The model
 * and vendor code kept at the end are process-wide values, separate from the descriptor.
 */
#include "device/disk_info.h"

#include <cctype>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"

namespace {

// The bridge signature occupies bytes 96 to 117, so the request must cover at least 118 bytes; the
// 100-byte inquiries further down cannot show it.
constexpr int kInquiryLength = 128;

// Room for 41 characters and the terminator, the limit SetDiskModel cuts to.
char g_currentDiskModel[42] = {};
std::uint32_t g_currentVendorCode = kVendorOther;

// The length is the size of the buffer, not the number of bytes the disk returned. Callers zero
// the buffer first, so a short answer fails the comparison.
bool HasBridgeSignature(const std::uint8_t* inquiry, std::size_t length) {
    if (length < kFataSignatureOffset + kFataSignatureLength) return false;
    return std::memcmp(inquiry + kFataSignatureOffset, kFataBridgeSignature, kFataSignatureLength) == 0;
}

// Bytes 8 to 39 hold vendor, product and revision, which are later matched and copied as text. The
// signature at byte 96 lies outside, so blanking does not affect its comparison.
void BlankUnprintable(std::uint8_t* inquiry) {
    for (int i = 8; i < 40; ++i)
        if (!std::isprint(inquiry[i])) inquiry[i] = ' ';
}

// The vendor number is the same for both transports, while the code tells them apart: Hitachi is
// vendor kVendorHitachi with code 8 in the SATA table and code 7 in the SCSI table.
struct VendorRule {
    const char* prefix;
    std::uint32_t vendor;
    std::uint32_t code;
};

// By the ATA model carried in the INQUIRY product field.
constexpr VendorRule kSataVendors[] = {
    {"WD", kVendorWd, 6},        {"HDS", kVendorHitachi, 8}, {"Hitachi", kVendorHitachi, 8},
    {"HGST", kVendorHitachi, 8}, {"TOSHIBA", kVendorToshiba, 10}, {"ZEMO", kVendorOwn, 12},
};

// By the INQUIRY vendor field.
constexpr VendorRule kScsiVendors[] = {
    {"SEAGATE", kVendorSeagate, 3}, {"WD", kVendorWd, 5},          {"HITACHI", kVendorHitachi, 7},
    {"HGST", kVendorHitachi, 7},    {"TOSHIBA", kVendorToshiba, 9}, {"VARNO", kVendorOwn, 11},
    {"TOLVAN", kVendorOwn, 11},
};

// Expects at least 32 bytes of INQUIRY data. Behind an "ATA" vendor field the maker shows only in
// the product field, so that is matched instead; the first matching prefix wins. With no match the
// vendor is kVendorOther, with code 2 for ATA and 1 for the rest, so both outputs are set on every
// path.
void ClassifyVendor(const std::uint8_t* inquiry, bool withToshibaSata, std::uint32_t* vendor, std::uint32_t* code) {
    std::span<const std::uint8_t> vendorField(inquiry + 8, 8);
    std::span<const std::uint8_t> productField(inquiry + 16, 16);
    if (StartsWith(vendorField, "ATA")) {
        // STEC solid-state disks report models beginning "ST" too.
        if (StartsWith(productField, "ST") && !StartsWith(productField, "STEC")) {
            *vendor = kVendorSeagate;
            *code = 4;
            return;
        }
        for (const VendorRule& rule : kSataVendors) {
            // With the flag off, an ATA disk whose model begins "TOSHIBA" matches no rule and ends
            // with code 2; with it on, it gets code 10.
            if (!withToshibaSata && rule.vendor == kVendorToshiba) continue;
            if (StartsWith(productField, rule.prefix)) {
                *vendor = rule.vendor;
                *code = rule.code;
                return;
            }
        }
        *vendor = kVendorOther;
        *code = 2;
        return;
    }
    for (const VendorRule& rule : kScsiVendors) {
        if (StartsWith(vendorField, rule.prefix)) {
            *vendor = rule.vendor;
            *code = rule.code;
            return;
        }
    }
    *vendor = kVendorOther;
    *code = 1;
}

// Takes a 512-byte IDENTIFY DEVICE block. ATA stores text with the two bytes of each word
// exchanged, so each string is swapped before it is copied: serial from word 10, firmware from
// word 23, model from word 27.
void FillFromIdentify(const std::uint8_t* identify, DiskBaseInfo* info) {
    std::uint8_t swapped[40];
    AtaSwapWordBytes(identify + 54, swapped, 40);
    trim_add(info->ModelNumber, swapped, 40, sizeof info->ModelNumber);
    AtaSwapWordBytes(identify + 20, swapped, 20);
    trim_add(info->SerialNumber, swapped, 20, sizeof info->SerialNumber);
    AtaSwapWordBytes(identify + 46, swapped, 8);
    trim_add(info->FirmwareRevision, swapped, 8, sizeof info->FirmwareRevision);
    AtaCapacity(identify, &info->BlockCount, &info->CapacityBytes);
    // The block size is derived, for example 512000 bytes over 1000 blocks gives 512; a count of
    // zero yields 0 instead of a division by zero.
    info->BlockSize = info->BlockCount == 0 ? 0 : static_cast<std::uint32_t>(info->CapacityBytes / info->BlockCount);
}

// Needs the caller's blanked INQUIRY data for model and revision. A failure returns 1 and leaves
// the fields filled so far in place, so the descriptor counts only when 0 comes back.
int ReadSasIdentity(int fd, const std::uint8_t* inquiry, DiskBaseInfo* info) {
    trim_add(info->ModelNumber, inquiry + 16, 16, sizeof info->ModelNumber);
    trim_add(info->FirmwareRevision, inquiry + 32, 4, sizeof info->FirmwareRevision);

    std::uint8_t vpd[100] = {};
    if (scsiInquiryVpd(fd, 0x80, vpd, sizeof vpd) != 0) {
        ConsolePrint("[Get disk base info]  scsiInquiryVpd for SN failed!\n");
        return 1;
    }
    // Byte 3 is the page length the disk claims. The cap of 20 keeps the copy within both the
    // 100-byte page and the 22-byte serial field.
    std::size_t serialLength = vpd[3];
    if (serialLength > 20) serialLength = 20;
    trim_add(info->SerialNumber, vpd + 4, serialLength, sizeof info->SerialNumber);

    std::uint8_t capacity[32] = {};
    int received = 0;
    // Last LBA and block length must both have arrived; zeros never sent are no capacity.
    if (scsiStdGetCapacity10(fd, capacity, sizeof capacity, &received) != 0 || received < 8) {
        ConsolePrint("[Get disk base info] GetCapacity10 failed!\n");
        return 1;
    }
    // This view covers the array itself, so it also shows the data of the second command, which
    // reuses the same buffer.
    std::span<const std::uint8_t> cap(capacity);
    std::uint32_t lastLba = bytes::GetBe32(cap, 0);
    // READ CAPACITY(10) answers 0xffffffff when the last LBA does not fit 32 bits, and only then
    // is the 16-byte form sent. The disk reports the last address, so a last LBA of 999 means 1000
    // blocks.
    if (lastLba < 0xffffffffu) {
        info->BlockCount = std::uint64_t{lastLba} + 1;
        info->BlockSize = bytes::GetBe32(cap, 4);
    } else {
        std::memset(capacity, 0, sizeof capacity);
        if (scsiStdGetCapacity16(fd, capacity, sizeof capacity, &received) != 0 || received < 12) {
            ConsolePrint("[Get disk base info] scsiStdGetCapacity16 failed!\n");
            return 1;
        }
        info->BlockCount = bytes::GetBe64(cap, 0) + 1;
        info->BlockSize = bytes::GetBe32(cap, 8);
    }
    info->CapacityBytes = info->BlockCount * info->BlockSize;
    return 0;
}

}  // namespace

// Reports through isFata only and leaves the global IsFataDisk alone. When the INQUIRY fails it
// returns 1 and isFata is not written.
int DetectFataDisk(int fd, int* isFata) {
    std::uint8_t inquiry[kInquiryLength] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) return 1;
    if (HasBridgeSignature(inquiry, sizeof inquiry)) {
        *isFata = 1;
        DebugPrint("[Debug]this is Fata disk\n");
    } else {
        *isFata = 0;
        DebugPrint("[Debug]this is not Fata disk\n");
    }
    return 0;
}

// Reads the log page in two steps, the header for the length and then the whole page. identify512
// must have room for 512 bytes and is untouched when a read fails.
int ReadFataIdentify(int fd, std::uint8_t* identify512) {
    // The bridge's identify page: a 4-byte log page header, then the IDENTIFY DEVICE block.
    std::uint8_t page[4 + 512 + 1] = {};
    std::uint8_t header[4] = {};
    int status = scsiLogPageRead(fd, kFataIdentifyLogPage, header, sizeof header, sizeof header);
    if (status != 0) return status;
    int pageLength = bytes::GetBe16(std::span<const std::uint8_t>(header), 2);
    if (pageLength == 0) return kSimpleSanityFailed;
    int total = pageLength + 4;
    // The transfer length is kept even: a page length of 511 gives 515, raised to 516. A longer
    // page is cut to 516, the header plus one full IDENTIFY block, because the 517-byte buffer is
    // odd.
    if (total % 2 != 0) ++total;
    if (total > static_cast<int>(sizeof page)) total = static_cast<int>(sizeof page) - 1;
    int received = 0;
    status = scsiLogPageRead(fd, kFataIdentifyLogPage, page, static_cast<int>(sizeof page), total, &received);
    if (status != 0) return status;
    std::memset(identify512, 0, 512);
    // Only what the bridge really returned is identify data; the rest stays zero.
    std::size_t arrived = static_cast<std::size_t>(received < total ? received : total);
    // An answer of four bytes or fewer carries only header, and subtracting without this test
    // would wrap the unsigned count.
    std::size_t available = arrived > 4 ? arrived - 4 : 0;
    std::memcpy(identify512, page + 4, available < 512 ? available : 512);
    return 0;
}

// Resets the descriptor first, so a failure never leaves values of an earlier disk. Returns 0 or
// 1; the interface, vendor and code are already set if a later identification step fails.
int GetDiskBaseInfo(int fd, DiskBaseInfo* info) {
    *info = DiskBaseInfo{};
    std::uint8_t inquiry[kInquiryLength] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("[Get disk base info] Inquriy disk information failed!\n");
        return 1;
    }
    BlankUnprintable(inquiry);
    IsFataDisk = 0;
    // Tested before the "ATA" vendor field, so a disk showing both counts as FATA and is
    // identified through the bridge's log page.
    if (HasBridgeSignature(inquiry, sizeof inquiry)) {
        info->InterfaceType = kInterfaceFata;
        IsFataDisk = 1;
        DebugPrint("[Debug]this is Fata disk\n");
    } else if (StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA")) {
        info->InterfaceType = kInterfaceSata;
        DebugPrint("[Debug]this is Sata disk\n");
    } else {
        info->InterfaceType = kInterfaceSas;
    }
    ClassifyVendor(inquiry, true, &info->VendorId, &info->DiskCode);

    if (info->InterfaceType == kInterfaceFata) {
        std::uint8_t identify[512];
        if (ReadFataIdentify(fd, identify) != 0) {
            ConsolePrint("[Get disk base info] Get fata indentify info failed!\n");
            return 1;
        }
        FillFromIdentify(identify, info);
        return 0;
    }
    if (info->InterfaceType == kInterfaceSas) return ReadSasIdentity(fd, inquiry, info);

    std::uint8_t identify[512] = {};
    if (AtaSendIdentify(fd, identify, 0, 0) != 0) {
        ConsolePrint("[Get disk base info] Get sata indentify info failed!\n");
        return 1;
    }
    FillFromIdentify(identify, info);
    return 0;
}

// Writes the code only when the INQUIRY succeeds, and drops the vendor number.
int GetDiskVendorCode(int fd, std::uint32_t* code) {
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquriy disk information failed!");
        return 1;
    }
    std::uint32_t vendor = kVendorOther;
    ClassifyVendor(inquiry, false, &vendor, code);
    return 0;
}

// The return value repeats the kind, so 0 means ATA here and 1 is a valid answer; only 5 signals
// failure.
int GetDiskInterface(int fd, int* kind) {
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Can not inquiry this disk, failed!\n");
        *kind = 5;
        return 5;
    }
    *kind = StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA") ? 0 : 1;
    return *kind;
}

// Copies the text, so the caller's string need not outlive the call. A null pointer returns -1 and
// keeps the previous model.
int SetDiskModel(const char* text) {
    if (text == nullptr) {
        ConsolePrint("strncpy_s failed!\n");
        LOG_ERR("strncpy_s failed!\n");
        return -1;
    }
    std::size_t n = strnlen(text, 41);
    std::memcpy(g_currentDiskModel, text, n);
    g_currentDiskModel[n] = '\0';
    return 0;
}

const char* GetDiskModel() { return g_currentDiskModel; }
void SetDiskVendorCode(std::uint32_t code) { g_currentVendorCode = code; }
std::uint32_t GetCurrentVendorCode() { return g_currentVendorCode; }
