/*
 * Carries out single disk operations on an open SCSI descriptor and reports the outcome as console
 * text. Where the answer depends on the kind of disk, an INQUIRY is read first and its vendor
 * field tells a translated SATA disk from a native SCSI one; two operations consult the global
 * IsFataDisk even before that. SATA disks are then refused or sent through the ATA calls, the
 * others through SCSI commands. The identity block works differently: it gathers the replies of
 * several commands in local buffers and prints its lines only after the last one has succeeded.
 * Descriptors are borrowed from the caller, except in the pre-scan switch, which opens its own.
 */
#include "scsi/core_ops.h"

#include <cstring>
#include <span>

#include "ata/identify_smart.h"
#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "device/disk_info.h"
#include "device/os_interface.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"
#include "scsi/mode_pages.h"

namespace {

constexpr std::size_t kMaxPreScanPath = 49;
constexpr std::uint64_t kMaxMrie = 6;
constexpr std::uint64_t kMaxRecoveryTimeLimit = 0xffff;

// Bytes 8 to 15 of standard INQUIRY data are the vendor field, and a SCSI/ATA translator fills it
// with "ATA" and blanks. The caller's buffer must therefore hold at least 16 bytes.
bool IsAtaVendor(const std::uint8_t* inquiry) {
    return StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA");
}

// The 100-byte INQUIRY the SAS-only operations begin with: 0 for a SCSI disk, 1 for a SATA
// disk or a failed INQUIRY (each after its own text).
int RequireScsiVendor(int fd, const char* inquiryFailed, const char* sataText) {
    // Zeroed, so a reply that stops before the vendor field compares as "not ATA" instead of
    // comparing leftover stack bytes.
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("%s", inquiryFailed);
        return 1;
    }
    if (IsAtaVendor(inquiry)) {
        ConsolePrint("%s", sataText);
        return 1;
    }
    return 0;
}

// The vendor, product and revision fields as text: what is not printable becomes a blank.
void BlankUnprintableIdentity(std::uint8_t* inquiry) {
    // The range ends at byte 39, so the buffer must have at least 40 bytes. Zero bytes are blanked
    // too, which means the fields hold no terminator afterwards.
    for (int i = 8; i < 40; ++i)
        if (inquiry[i] < 0x20 || inquiry[i] > 0x7e) inquiry[i] = ' ';
}

void ShowScsiWriteCache(int fd) {
    int enabled = 0;
    if (scsiGetWriteCacheState(fd, &enabled) == 0)
        ConsolePrint(enabled != 0 ? "Write Cache enable!\n" : "Write Cache disable!\n");
    else
        ConsolePrint("Get write cache failed!\n");
}

}  // namespace

void scsiShowBlockSize(int fd) {
    std::uint32_t blockLength = 0;
    // A command that succeeds but reports a length of 0 counts as a failure, because no disk has
    // blocks of zero bytes.
    if (scsiGetBlockSize(fd, &blockLength) == 0 && blockLength > 0)
        ConsolePrint("Get the block size,  success. Size=%d. \n", static_cast<int>(blockLength));
    else
        ConsolePrint("Get the block size, failure. \n");
}

void scsiSpinUnit(int fd, int start) {
    if (scsiStartStopCmd(fd, start) == 0)
        ConsolePrint(start != 0 ? "Start Unit Successfully! \n" : "Stop Unit Successfully! \n");
    else
        ConsolePrint(start != 0 ? "Failed to Start Unit! \n" : "Failed to Stop Unit! \n");
}

void scsiSwitchWriteCache(int fd, int enable) {
    // A FATA disk is switched with the SCSI command straight away and returns here, so neither the
    // INQUIRY nor the vendor test below applies to it.
    if (IsFataDisk == 1) {
        DebugPrint("This is FATA disk\n");
        bool ok = scsiEnableWriteCache(fd, enable) == 0;
        if (enable != 0)
            ConsolePrint(ok ? "SCSI enable FATA write cache successfully!\n" : "SCSI enable FATA write cache failed!\n");
        else
            ConsolePrint(ok ? "SCSI disable FATA write cache successfully!\n"
                            : "SCSI disable FATA write cache failed!\n");
        return;
    }
    std::uint8_t inquiry[50] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquriy disk information failed!\n");
        return;
    }
    // Runs before the vendor test but cannot change its result, as the letters of "ATA" are
    // printable and stay as they are.
    BlankUnprintableIdentity(inquiry);
    // Chosen once because the ATA and the SCSI branch share the same failure text; only their
    // success texts differ.
    const char* failed = enable != 0 ? "Enable write cache failed!\n" : "Disable write cache failed!\n";
    if (IsAtaVendor(inquiry)) {
        if (AtaSetWriteCache(fd, enable) == 0)
            ConsolePrint(enable != 0 ? "ATA enable write cache successfully!\n" : "ATA disable write cache successfully!\n");
        else
            ConsolePrint("%s", failed);
        return;
    }
    if (scsiEnableWriteCache(fd, enable) == 0)
        ConsolePrint(enable != 0 ? "SCSI enable write cache successfully!\n" : "SCSI disable write cache successfully!\n");
    else
        ConsolePrint("%s", failed);
}

void scsiShowWriteCache(int fd) {
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Get write cache, INQUIRY failed!\n");
        return;
    }
    if (IsAtaVendor(inquiry)) {
        int state = 0;
        // The call's return tells whether the identify data could be had, and state carries the
        // answer: 1 is on, 2 is off, and another value, such as the initial 0, is reported as a
        // failure.
        if (AtaGetWriteCache(fd, &state) == 0) {
            if (state == 1) ConsolePrint("Write Cache enable!\n");
            else if (state == 2) ConsolePrint("Write Cache disable!\n");
            else ConsolePrint("Get write cache failed!\n");
            return;
        }
        // Without the identify data the translator's caching page may still tell.
        ShowScsiWriteCache(fd);
        ConsolePrint("Get write cache failed!\n");
        return;
    }
    ShowScsiWriteCache(fd);
}

int scsiSwitchReadyLed(int fd, int set) { return scsiSetReadyLedMeaning(fd, set); }

int scsiSwitchPreScan(const char* path, int enable) {
    if (path == nullptr || path[0] == '\0') {
        ConsolePrint("Block name is not exist!\n");
        return 1;
    }
    // Both path checks come before the global name is touched or a device is opened. A path of 49
    // characters passes, one of 50 is refused.
    if (std::strlen(path) > kMaxPreScanPath) {
        LOG_ERR("error!!Content is too long\n");
        return 1;
    }
    // The global name is replaced before the open and keeps the new path afterwards, even when the
    // open fails.
    CopyText(DeviceName, sizeof DeviceName, path);
    // Starts as a failure, so a device that cannot be opened ends in the same "failed" text as a
    // command that was rejected.
    int status = 1;
    {
        // The inner block ends the lifetime of the DeviceFd before the result is printed.
        DeviceFd device(OpenDevice(path, "SCSI"));
        if (device.valid()) status = scsiSetPreScan(device.get(), enable);
    }
    if (enable != 0)
        ConsolePrint(status == 0 ? "\tEnabling %s Pre-scan function is OK!\n"
                                 : "\tEnabling %s Pre-scan function is failed!\n",
                     path);
    else
        ConsolePrint(status == 0 ? "\tDisabling %s Pre-scan function is OK!!\n"
                                 : "\tDisabling %s Pre-scan function is failed!!\n",
                     path);
    // The return value covers only the path checks above: a failed open or command is visible in
    // the printed text and still gives 0.
    return 0;
}

void scsiShowMRIE(int fd) {
    if (RequireScsiVendor(fd, "inquiry command failed.\n", "fail: This is SATA HDD.\n") != 0) return;
    std::uint32_t mrie = 0;
    if (scsiGetIELogMRIE(fd, &mrie) == 0)
        ConsolePrint("get MRIE success, value=%u.\n", mrie);
    else
        ConsolePrint("get MRIE failed.\n");
}

void scsiChangeMRIE(int fd, std::uint64_t value) {
    int shown = static_cast<int>(value);
    // The whole 64-bit value is compared, and before any command is sent. That makes the later
    // cast to 32 bits lossless, since only 0 to 6 get past this line.
    if (value > kMaxMrie) {
        ConsolePrint("parameter(%d) is out of range(0-6).\n", shown);
        return;
    }
    if (RequireScsiVendor(fd, "inquiry command failed.\n", "fail: This is SATA HDD.\n") != 0) return;
    if (scsiSetIELogMRIE(fd, static_cast<std::uint32_t>(value)) == 0)
        ConsolePrint(" set MRIE success, value=%d.\n", shown);
    else
        ConsolePrint("set MRIE failed, value=%d.\n", shown);
}

// The word after -z selects the action. A disk of the wrong kind, a missing word and an unknown
// word all print a message and return 0; the result 1 is kept for a value that is absent or too
// large.
int scsiErrorRecoverySettings(int fd, const CmdLineOptions* o) {
    if (RequireScsiVendor(fd, "scsiStdInquiry failed!\n", "Error, this is ATA disk!\n") != 0) return 0;
    const char* word = o->subCommand;
    if (word == nullptr) {
        ConsolePrint("please input the parameter(z).\n");
        return 0;
    }
    if (std::strcmp(word, "setERC") == 0) {
        // Presence is tracked apart from the number itself, so an omitted -V is not confused with
        // an explicit value of 0.
        if (o->given.value == 0) {
            ConsolePrint("please input the value of ERC.\n");
            return 1;
        }
        // The recovery time limit is a two-byte field of the error recovery mode page, so 65535 is
        // the largest number that fits.
        if (o->value > kMaxRecoveryTimeLimit) {
            ConsolePrint("Wrong timer value!Only 0 < value < 65536\n");
            return 1;
        }
        scsiReadWriteErrRecoveryERC(fd, static_cast<std::uint32_t>(o->value));
        return 0;
    }
    if (std::strcmp(word, "getERC") == 0) {
        std::uint32_t limit = 0;
        if (scsiGetRecoveryTimeLimit(fd, &limit) == 0)
            ConsolePrint("Get the ERC register successfully, value = %d\n", static_cast<int>(limit));
        return 0;
    }
    // The three switches differ only in their bit number within byte 2 of the error recovery page
    // and in the text for a missing value. "setARRE", for example, matches the second row and acts
    // on bit 6. A further switch of that byte needs just another row.
    struct BitWord {
        const char* word;
        int bit;
        const char* missing;
    };
    static constexpr BitWord kBitWords[] = {
        {"setAWRE", 7, "please input the value of AWRE.\n"},
        {"setARRE", 6, "please input the value of ARRE.\n"},
        {"setPER", 2, "please input the value of PER.\n"},
    };
    for (const BitWord& row : kBitWords) {
        if (std::strcmp(word, row.word) != 0) continue;
        if (o->given.value == 0) {
            ConsolePrint("%s", row.missing);
            return 1;
        }
        scsiReadWriteErrRecoveryByte2(fd, row.bit, static_cast<std::uint16_t>(o->value));
        return 0;
    }
    ConsolePrint("parameter is error, please check it.\n");
    return 0;
}

int scsiPrintBasicInfo(int fd) {
    DiskBaseInfo info;
    if (GetDiskBaseInfo(fd, &info) != 0) return 1;
    ConsolePrint("%-17s %s\n", "Device Model:", info.ModelNumber);
    ConsolePrint("%-17s %s\n", "Serial Number:", info.SerialNumber);
    ConsolePrint("%-17s %s\n", "Firmware Version:", info.FirmwareRevision);
    ConsolePrint("%-17s %llu bytes / 0x%llx sectors\n", "User Capacity:",
                 static_cast<unsigned long long>(info.CapacityBytes), static_cast<unsigned long long>(info.BlockCount));
    return 0;
}

void scsiShowWriteSameSupport(int fd) {
    if (IsFataDisk == 1) {
        DebugPrint("This is FATA disk\n");
        std::uint8_t page[1024] = {};
        // Only the success of the read matters: the disk is judged by whether it answers for this
        // log page, and the bytes returned are not looked at.
        if (scsiLogPageRead(fd, kFataIdentifyLogPage, page, sizeof page, 0) == 0)
            ConsolePrint("Disktype:SAS/FC/FATA,Support\n");
        else
            ConsolePrint("Disktype:Unknown\n");
        return;
    }
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquriy disk information failed!\n");
        return;
    }
    if (IsAtaVendor(inquiry)) {
        if (AtaIdentifySummary(fd, true) != 0) ConsolePrint("Identify the ATA disk info failed.\n");
        return;
    }
    if (scsiPrintBasicInfo(fd) == 0)
        ConsolePrint("Disktype:SAS/FC/FATA,Support\n");
    else
        ConsolePrint("Disktype:Unknown\n");
}

// Any failing step returns 1 before the first identity line is printed, so the output never holds
// half a block. The order matters too: the disk type has to be known before the capacity command
// can be chosen.
int scsiPrintIdentityBlock(int fd) {
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("scsiStdInquiry failed!\n");
        return 1;
    }
    char product[17] = {};
    char revision[5] = {};
    // Product is at bytes 16 to 31 and revision at 32 to 35 of the INQUIRY data. Each target array
    // has one byte more than its field.
    trim_add(product, inquiry + 16, 16, sizeof product);
    trim_add(revision, inquiry + 32, 4, sizeof revision);
    std::uint8_t needLongLba = 0;
    if (scsiGetDiskType(fd, &needLongLba) != 0) return 1;

    std::uint8_t vpd[100] = {};
    if (scsiInquiryVpd(fd, 0x80, vpd, sizeof vpd) != 0) {
        ConsolePrint("scsiInquiryVpd failed!\n");
        return 1;
    }
    // The serial number is as long as the page says, but never longer than what was read.
    std::size_t serialLength = vpd[3];
    // Byte 3 can claim up to 255 characters, while only 96 fit behind the 4-byte page header. A
    // claim of 200 is cut to 96, and serial has 97 bytes.
    if (serialLength > sizeof vpd - 4) serialLength = sizeof vpd - 4;
    char serial[sizeof vpd - 4 + 1] = {};
    trim_add(serial, vpd + 4, serialLength, sizeof serial);

    std::uint8_t capacity[32] = {};
    std::span<const std::uint8_t> cap(capacity);
    std::uint64_t lastLba = 0;
    std::uint32_t blockLength = 0;
    int groups = 0;
    int received = 0;
    // Last LBA and block length must both have arrived; zeros never sent are no capacity.
    if (needLongLba != 0) {
        // Twelve bytes are the 8-byte last LBA plus the 4-byte block length; the short form below
        // needs 4 plus 4.
        if (scsiStdGetCapacity16(fd, capacity, sizeof capacity, &received) != 0 || received < 12) {
            ConsolePrint("scsiStdGetCapacity16 failed!\n");
            return 1;
        }
        lastLba = bytes::GetBe64(cap, 0);
        blockLength = bytes::GetBe32(cap, 8);
        groups = 3;
    } else {
        if (scsiStdGetCapacity10(fd, capacity, sizeof capacity, &received) != 0 || received < 8) {
            ConsolePrint("scsiStdGetCapacity10 failed!\n");
            return 1;
        }
        lastLba = bytes::GetBe32(cap, 0);
        blockLength = bytes::GetBe32(cap, 4);
        groups = 2;
    }
    // READ CAPACITY returns the address of the last block, so the count is one more. A last LBA of
    // 976773167 gives 976773168 blocks, or 500107862016 bytes with 512-byte blocks.
    std::uint64_t blocks = lastLba + 1;
    ConsolePrint("%-17s %s\n", "Device Model:", product);
    ConsolePrint("%-17s %s\n", "Serial Number:", serial);
    ConsolePrint("%-17s %s\n", "Firmware Version:", revision);
    ConsolePrint("%-17s %llu bytes / 0x", "User Capacity:", static_cast<unsigned long long>(blocks * blockLength));
    // Prints the count from the highest 16-bit group down, each padded to four digits. With two
    // groups, 976773168 appears as 3a38 followed by 6030; the long form always has twelve digits.
    for (int group = groups - 1; group >= 0; --group)
        ConsolePrint("%04x", static_cast<unsigned>((blocks >> (16 * group)) & 0xffff));
    ConsolePrint(" sectors\n");
    return 0;
}
