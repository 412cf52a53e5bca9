/*
 * Prints the health reports of a SAS disk on the console and boils its failure signs down to a
 * one-line verdict. A typical report reads the INQUIRY, turns a SATA disk away with a short notice
 * and hands a log page code to scsiLogPageShow; the grown defect list is read and decoded here.
 * The verdict looks for a predicted failure first and counts grown defects second. For Seagate
 * disks the exception comes from REQUEST SENSE while a mode page is changed for a moment, so that
 * path has to write the old setting back.
 */
#include "scsi/log_reports.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/disk_info.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"
#include "scsi/log_pages.h"
#include "scsi/mode_pages.h"

namespace {

constexpr const char kSataDisk[] = "This is SATA HDD!\n";
constexpr const char kInfoExceptFailed[] = "scsi Get InfoExcept Log failed\n";
constexpr const char kGrownListFailed[] = "scsi Get Grown List failed!\n";
constexpr const char kRule26[] = "--------------------------";
constexpr const char kRule50[] = "--------------------------------------------------";
// Counts entries, not bytes: at 8 bytes an entry the limit is reached by a list of 8192 bytes.
constexpr std::uint64_t kPreFailureDefects = 1024;
constexpr int kInfoExceptionsControlPage = 0x1c;
constexpr std::uint8_t kReportOnRequest = 6;
// The ASC that means a predicted failure. It is looked for in byte 12 of sense data and in byte 4
// of a page 2Fh parameter.
constexpr std::uint8_t kFailurePredicted = 0x5d;

constexpr const char* kZemoSasModels[] = {"ZEMO-K8330AM0200", "ZEMO-K833XAM0200", "ZEMO-K833XAM0400",
                                          "ZEMO-K833XAM0600", "ZEMO-K833ZAM1400", "ZEMO-K833ZAM1600",
                                          "ZEMO-K844ZAM1400", "ZEMO-K844ZAM1600"};
constexpr const char* kZemoNoGlistFirmware[] = {"1613", "1802", "2002", "2210", "2401",
                                                "2601", "2806", "5001", "5202"};

// Standard INQUIRY data keeps the vendor in bytes 8 to 15 and the product in bytes 16 to 31, so
// the pointer must reach at least 32 bytes. The fields are padded with blanks and carry no
// terminating zero, hence spans and prefix tests instead of string functions.
std::span<const std::uint8_t> Vendor(const std::uint8_t* inquiry) { return {inquiry + 8, 8}; }
std::span<const std::uint8_t> Product(const std::uint8_t* inquiry) { return {inquiry + 16, 16}; }

// The INQUIRY the reports begin with; a failure leaves the data cleared, so no vendor matches.
void ReportInquiry(int fd, std::uint8_t* inquiry100) {
    std::memset(inquiry100, 0, 100);
    if (scsiStdInquiry(fd, inquiry100, 100) != 0) std::memset(inquiry100, 0, 100);
}

// A failure ends here as a text on the console and is not returned, so a report goes on with its
// next page and still gives 0.
void ShowPage(int fd, int page, const char* failed) {
    if (scsiLogPageShow(fd, page) != 0) ConsolePrint("%s", failed);
}

// A target ID other than 0 names the disk by that number, otherwise the device name is used. The
// first format must therefore take a string and the second an int.
void PrintVerdictName(const char* deviceFormat, const char* targetFormat) {
    if (RaidTargetId != 0) ConsolePrint(targetFormat, static_cast<int>(RaidTargetId));
    else ConsolePrint(deviceFormat, DeviceName);
}

void PrintFailurePredicted() {
    PrintVerdictName("%s:Failure!", "%d:failure!");
    // 93 is 0x5d, the same value as kFailurePredicted, so the line ends in "(IE asc:0x5d)".
    ConsolePrint("(IE asc:0x%02x)\n", 93);
}

// Whole strings are compared, case included, so even one trailing blank in the disk's text makes
// the entry miss.
bool OneOf(const char* text, std::span<const char* const> list) {
    for (const char* item : list)
        if (std::strcmp(text, item) == 0) return true;
    return false;
}

// The Seagate way to the informational exception: MRIE 6 makes the disk report it on REQUEST
// SENSE. Once MRIE was changed it is always put back, whatever failed after. 0 with the sense
// data read, else the first failure (its text printed).
int SeagateExceptionOnRequest(int fd, const char* function, std::uint8_t* sense18, bool* senseRead) {
    *senseRead = false;
    // The last LBA is needed only because ReadModePage10 is asked for the long LBA form of the
    // command below.
    std::uint64_t lastLba = 0;
    int status = scsiGetMaxLba(fd, &lastLba);
    if (status != 0) {
        ConsolePrint("Get max lba failed!\n");
        VorlinqLogERR_Other(1, function, __LINE__, "Get max lba failed!\n");
        return status;
    }
    ModePageData data;
    ModeReadStep step = ModeReadStep::kNone;
    status = ReadModePage10(fd, kInfoExceptionsControlPage, true, lastLba, &data, &step);
    if (status != 0) {
        // Only the allocation failure has a text of its own here; for the other steps the callers
        // print theirs from the returned status.
        if (step == ModeReadStep::kAllocation) ConsolePrint("Alloc a new buffer failed!\n");
        return status;
    }
    // The field end of 4 guarantees that byte 3, which holds MRIE, was received. The whole page
    // must be there too, because the same buffer is sent back to the disk.
    int offset = LocateModePage(data.bytes.get(), data.available, 10, kInfoExceptionsControlPage, -1, 4, true);
    if (offset < 0) return kSimpleSanityFailed;
    std::uint8_t* mrie = data.bytes.get() + offset + 3;
    // The entire byte is kept, not just the MRIE bits, since the assignment below overwrites all
    // eight of them.
    std::uint8_t saved = *mrie;
    *mrie = kReportOnRequest;
    status = scsiModePageWrite10(fd, 0, data.bytes.get(), data.available);
    if (status != 0) return status;

    // Cleared first, so a short answer leaves zeros instead of stack contents behind the bytes
    // that came.
    std::memset(sense18, 0, 18);
    int received = 0;
    int requestStatus = scsiRequestSenseRaw(fd, sense18, 18, &received);
    // ASC, ASCQ and FRU are bytes 12 to 14: sense data that stops before them tells nothing,
    // and a disk must not pass for healthy on bytes it never sent.
    if (requestStatus == 0 && received < 15) requestStatus = kSimpleSanityFailed;
    *senseRead = requestStatus == 0;
    *mrie = saved;
    // Sent even when REQUEST SENSE failed, or the disk would stay on report on request. The buffer
    // differs from the first select only in the byte put back.
    int restoreStatus = scsiModePageWrite10(fd, 0, data.bytes.get(), data.available);
    // The earlier failure wins. When only the restore fails, senseRead stays true, so a caller can
    // get usable sense data together with a non-zero status.
    return requestStatus != 0 ? requestStatus : restoreStatus;
}

}  // namespace

// The sum is taken in 64 bits because a length of 0xffffffff plus 8 would wrap to 7 in 32 bits. A
// list of 80 bytes gives 88, and anything above 8 MiB gives the cap of 8388616 bytes, which is
// room for 1048576 entries.
std::uint64_t GrownDefectAllocation(std::uint32_t listLength) {
    std::uint64_t whole = std::uint64_t{listLength} + 8;
    return whole < kMaxGrownDefectResponse ? whole : kMaxGrownDefectResponse;
}

int scsiShowSupportedPages(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    ShowPage(fd, 0x00, "scsi Get Log Number failed!\n");
    return 0;
}

int scsiShowErrorCounters(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    // One step of the report: the log page code, the text for a page that cannot be shown, and
    // whether a line of dashes follows. The last page has none, as nothing comes after it.
    struct Page {
        int code;
        const char* failed;
        bool rule;
    };
    static constexpr Page kPages[] = {
        {0x03, "scsi Get Read Errer Count Log failed!\n", true},
        {0x02, "scsi Get Write Error Count Log failed!\n", true},
        {0x05, "scsi Get Verify Error Count Log failed!\n", true},
        {0x06, "scsi Get NonMedia Error Count Log failed!\n", true},
        {0x18, "scsi Get SAS Error Count Log failed!\n", false},
    };
    for (const Page& page : kPages) {
        ShowPage(fd, page.code, page.failed);
        if (page.rule) ConsolePrint("%s\n", kRule50);
    }
    return 0;
}

int scsiShowTemperature(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    ShowPage(fd, 0x0d, "scsi Get Temperature Log failed!\n");
    return 0;
}

int scsiShowBackgroundScan(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    ShowPage(fd, 0x15, "scsi Get BMS Log failed!\n");
    return 0;
}

int scsiShowSelfTests(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    ShowPage(fd, 0x10, "scsi Get SelfTest Log failed!\n");
    return 0;
}

int scsiShowStartStopCycles(int fd) {
    // ReportInquiry is not used here, because an INQUIRY that fails must not count as another
    // vendor: the page is then asked for all the same, and only a vendor that was really read is
    // turned away.
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) == 0 && !StartsWith(Vendor(inquiry), "HITACHI") &&
        !StartsWith(Vendor(inquiry), "HGST")) {
        ConsolePrint("This disk is not HGST SAS/FC!!\n");
        return 1;
    }
    ShowPage(fd, 0x0e, "scsi Get Start Count Log failed!\n");
    return 0;
}

int scsiShowInformationalExceptions(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    // The vendor field decides here, whereas diagnoseScsiSmart goes by the product name.
    if (StartsWith(Vendor(inquiry), "SEAGATE")) return SeagateGetInfoExceptLog(fd);
    ShowPage(fd, 0x2f, kInfoExceptFailed);
    return 0;
}

int SeagateGetInfoExceptLog(int fd) {
    std::uint8_t sense[18];
    bool senseRead = false;
    int status = SeagateExceptionOnRequest(fd, "SeagateGetInfoExceptLog", sense, &senseRead);
    // Printed before the status is looked at, since the sense data also holds when only the
    // restore of MRIE failed.
    if (senseRead) scsiPrintIeSenseData(sense);
    if (status != 0) ConsolePrint("%s", kInfoExceptFailed);
    return 0;
}

// Both the model and the firmware must be listed. An identity that cannot be read gives 1 as well,
// so scsiShowGrownDefects then does not ask for the list.
int isDefectZemo(int fd) {
    DiskBaseInfo info;
    if (GetDiskBaseInfo(fd, &info) != 0) {
        ConsolePrint("GetDiskBaseInfo failed!\n");
        LOG_ERR("GetDiskBaseInfo failed!\n");
        return 1;
    }
    return OneOf(info.ModelNumber, kZemoSasModels) && OneOf(info.FirmwareRevision, kZemoNoGlistFirmware) ? 1 : 0;
}

// An unread identity gives 0, so diagnoseScsiSmart then goes on to check the grown defects.
int JudgeZEMO(int fd) {
    DiskBaseInfo info;
    if (GetDiskBaseInfo(fd, &info) != 0) {
        ConsolePrint("Get disk base info failed!\n");
        LOG_ERR("Get disk base info failed!\n");
        return 0;
    }
    return info.VendorId == kVendorOwn ? 1 : 0;
}

int scsiShowGrownDefects(int fd) {
    if (isDefectZemo(fd) == 1) {
        ConsolePrint("The disk don't support collect grown defect list!\n");
        return 0;
    }
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 0;
    }
    // The first read fetches just the 8-byte header, whose bytes 4 to 7 tell how long the list is.
    std::uint8_t header[8] = {};
    int received = 0;
    if (scsiReadDefectData12(fd, header, sizeof header, &received) != 0 || received < 8) {
        ConsolePrint("%s", kGrownListFailed);
        return 0;
    }
    std::uint32_t listLength = bytes::GetBe32(std::span<const std::uint8_t>(header), 4);
    if (listLength == 0) {
        ConsolePrint("Grown Defect List is empty...\n");
        return 0;
    }
    std::uint64_t allocation = GrownDefectAllocation(listLength);
    std::unique_ptr<std::uint8_t[]> list(new (std::nothrow) std::uint8_t[allocation]());
    if (!list) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return 0;
    }
    if (scsiReadDefectData12(fd, list.get(), static_cast<std::uint32_t>(allocation), &received) != 0 ||
        received < 8) {
        ConsolePrint("%s", kGrownListFailed);
        return 0;
    }
    // Entries as many as the list length of this answer says, but only those that came whole.
    std::uint64_t bytes = bytes::GetBe32(std::span<const std::uint8_t>(list.get(), 8), 4);
    // The header is taken off what came; the check above keeps this from going below zero.
    std::uint64_t got = static_cast<std::uint64_t>(received) - 8;
    if (bytes > got) bytes = got;
    ConsolePrint("Grown Defect Entries\n");
    ConsolePrint("Cylinder-Head--Sector\n");
    ConsolePrint("%s\n", kRule26);
    // A tail shorter than 8 bytes is left out: with 20 list bytes the entries at 8 and 16 are
    // printed and the loop stops at 24.
    for (std::uint64_t at = 8; at + 8 <= 8 + bytes; at += 8) {
        const std::uint8_t* e = list.get() + at;
        // An entry holds the cylinder in bytes 0 to 2, the head in byte 3 and the sector in bytes
        // 4 to 7, so 00 12 34 05 00 00 00 0A prints as 0x001234-05-0000000A.
        unsigned cylinder = (unsigned{e[0]} << 16) | (unsigned{e[1]} << 8) | e[2];
        ConsolePrint("0x%06X-%02X-%08X\n", cylinder, e[3], bytes::GetBe32(std::span<const std::uint8_t>(e, 8), 4));
    }
    return 0;
}

int diagnoseInfoExceptLog(int fd) {
    std::uint8_t sense[18];
    bool senseRead = false;
    int status = SeagateExceptionOnRequest(fd, "diagnoseInfoExceptLog", sense, &senseRead);
    // The sense buffer is filled only on some paths, so senseRead has to be tested before byte 12.
    bool predicted = senseRead && sense[12] == kFailurePredicted;
    if (status != 0) ConsolePrint("%s", kInfoExceptFailed);
    if (predicted) PrintFailurePredicted();
    // Either reason gives 1, which makes diagnoseScsiSmart stop without a "Normal" line.
    return status != 0 || predicted ? 1 : 0;
}

int scsiCheckInfoExceptions(int fd) {
    std::unique_ptr<std::uint8_t[]> page;
    int length = 0;
    if (scsiLogPageFetch(fd, 0x2f, &page, &length) != 0) return 1;
    if (length < 8) {
        ConsolePrint("badly formed Informational Exceptions log page\n");
        return -1;
    }
    // Parameters start behind the 4-byte page header, and each has a 4-byte header whose last byte
    // is the length of its value.
    int at = 4;
    while (at < length) {
        if (length - at < 4) {
            ConsolePrint("short Informational Exceptions log page\n");
            return -1;
        }
        const std::uint8_t* p = page.get() + at;
        // Between 4 and 259, so the walk moves on even for a parameter without a value.
        int size = p[3] + 4;
        if (at + size > length) {
            ConsolePrint("short Informational Exceptions log page\n");
            return -1;
        }
        // Only parameter code 0 counts, and at least two value bytes must be there before the
        // first of them, the ASC, is judged.
        if (bytes::GetBe16(std::span<const std::uint8_t>(p, 2), 0) == 0 && p[3] >= 2 && p[4] == kFailurePredicted) {
            PrintFailurePredicted();
            return -2;
        }
        at += size;
    }
    return 0;
}

int scsiCheckGrownDefects(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    if (StartsWith(Vendor(inquiry), "ATA")) {
        ConsolePrint("%s", kSataDisk);
        return 1;
    }
    std::uint8_t header[8] = {};
    int received = 0;
    int status = scsiReadDefectData12(fd, header, sizeof header, &received);
    if (status == 0 && received < 8) status = kSimpleSanityFailed;
    if (status != 0) {
        ConsolePrint("%s", kGrownListFailed);
        return status;
    }
    // The header alone is enough for the count: a list of 8184 bytes is 1023 entries and passes,
    // 8192 bytes are 1024 and give the pre-failure verdict.
    std::uint64_t entries = bytes::GetBe32(std::span<const std::uint8_t>(header), 4) / 8;
    if (entries >= kPreFailureDefects) {
        PrintVerdictName("%s:pre-failure!", "%d:pre-failure!");
        ConsolePrint("(G-List:%d)\n", static_cast<int>(entries));
        return -2;
    }
    return 0;
}

void diagnoseScsiSmart(int fd) {
    std::uint8_t inquiry[100];
    ReportInquiry(fd, inquiry);
    bool healthRead = true;
    // STEC products share the first two letters but take the log page way.
    if (StartsWith(Product(inquiry), "ST") && !StartsWith(Product(inquiry), "STEC")) {
        if (diagnoseInfoExceptLog(fd) == 1) return;
    } else {
        int status = scsiCheckInfoExceptions(fd);
        if (status == -2) return;
        // Only a failed read still needs its text; for a malformed page (-1)
        // scsiCheckInfoExceptions has printed one.
        if (status > 0) ConsolePrint("%s", kInfoExceptFailed);
        // A disk whose informational exceptions could not be read has no "Normal" verdict.
        if (status != 0) healthRead = false;
    }
    if (JudgeZEMO(fd) == 1) {
        LOG_ERR("Skip check Glist of ZEMO SAS disk!\n");
    } else if (scsiCheckGrownDefects(fd) != 0) {
        return;
    }
    // Tested only after the grown defects, so a disk with unreadable exceptions can still get a
    // pre-failure verdict.
    if (!healthRead) return;
    PrintVerdictName("%s:Normal!\n", "%d:Normal!\n");
}

// Each report sends its own INQUIRY and its result is ignored, so one that fails does not keep the
// next from running.
void scsiPrintSasDetails(int fd) {
    scsiShowInformationalExceptions(fd);
    scsiShowGrownDefects(fd);
    scsiShowErrorCounters(fd);
    scsiShowTemperature(fd);
    scsiShowSelfTests(fd);
    scsiShowBackgroundScan(fd);
    // The block of the maker's own SAS SSDs follows the background scan report here, once
    // their service commands exist.
}
