/*
 * Walks the sweep names, opens each node it can and runs four checks on it. A check reads its
 * pages from the disk and hands them to a section writer, which writes the findings and judges
 * them in the same pass. One nonzero result marks the disk bad, yet the remaining checks still
 * run. DeviceName is shared state: it must be set before the open, and the file heading and
 * console verdict print it. One append-mode file stays open for the whole sweep.
 */
#include "ata/quality_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ata/attribute_names.h"
#include "ata/defects_events.h"
#include "ata/identify_smart.h"
#include "ata/logs.h"
#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "device/os_interface.h"
#include "output/console.h"
#include "output/oplog.h"
#include "output/result_files.h"
#include "output/safe_file.h"

bool QualitySweepName(int index, char* name, std::size_t nameSize) {
    if (name == nullptr || nameSize == 0) return false;
    name[0] = '\0';
    if (index < 0 || index >= kQualitySweepNames) return false;
    bool ok;
    // Indexes 0 to 25 give sda to sdz. The - 1 below accounts for that one-letter run: 26 gives
    // letters 0 and 0, so sdaa, and the last index, 103, gives 2 and 25, so sdcz.
    if (index < 26)
        ok = FormatText(name, nameSize, "/dev/sd%c", 'a' + index);
    else
        ok = FormatText(name, nameSize, "/dev/sd%c%c", 'a' + (index / 26 - 1), 'a' + index % 26);
    // A name cut short could be another disk's node, as /dev/sdaa cut to /dev/sda, so none is left
    // behind.
    if (!ok) name[0] = '\0';
    return ok;
}

namespace {

constexpr const char kPotHeading[] = "\t POT        LBA      RTZ\n\t-----  --------  ------------\n";
constexpr const char kLbaHeading[] = "\t       LBA             RTZ\n\t---------------  ------------\n";
constexpr const char kPendingPotHeading[] = "\t POT      LBA         RTZ\n\t-----  --------  ------------\n";
constexpr const char kPendingLbaHeading[] = "\t    LBA             RTZ\n\t--------------  ------------\n";

// Lists of version 0 and 1 mark the end with an entry whose power-on stamp is 0. From version
// 2 on those bytes are the high LBA bits, which are 0 on most disks, so an entry there ends
// the list only when it holds nothing at all.
bool EndsQualityList(const DefectEntry& e, bool lbaLayout) {
    if (!lbaLayout) return e.word10 == 0;
    return e.radius == 0 && e.theta == 0 && e.head == 0 && e.lbaLow == 0 && e.word10 == 0;
}

void WriteDefectLine(const DefectEntry& e, bool lbaLayout, std::FILE* file) {
    char line[kDefectLineSize];
    FormatDefectLine(e, lbaLayout, line, sizeof line);
    std::fputs(line, file);
}

}  // namespace

int WriteGrownDefectSection(std::span<const std::uint8_t> log, std::FILE* file) {
    // The version byte picks the layout for both the end test and the columns; an empty log falls
    // back to the old one.
    bool lbaLayout = !log.empty() && log[0] > 1;
    DefectEntry first;
    // The first entry is tested before the heading is written, so a list without entries, or a log
    // too short to hold one, gets the single line below and counts as good.
    if (!ReadDefectEntry(log, kDefectFirstEntry, &first) || EndsQualityList(first, lbaLayout)) {
        std::fputs("Grown Defect List is empty...\n", file);
        return 0;
    }
    std::fprintf(file, "Grown Defect Entries\n%s", lbaLayout ? kLbaHeading : kPotHeading);
    // Each group: its head entry, then up to 29 more from 16 bytes after it.
    constexpr int kMoreEntries = 29;
    for (std::size_t group = 0;; ++group) {
        // Each group starts a full stride after the last one, not right after its entries: 30
        // entries of 16 bytes fill 480 of the 544, and the rest is skipped.
        std::size_t head = kDefectFirstEntry + kGrownGroupStride * group;
        for (int n = 0; n <= kMoreEntries; ++n) {
            DefectEntry e;
            // This is the loop's only way out: an end entry, or a read that fails. At least one
            // defect has been written by then, hence 1.
            if (!ReadDefectEntry(log, head + kDefectEntrySize * static_cast<std::size_t>(n), &e) ||
                EndsQualityList(e, lbaLayout))
                return 1;
            WriteDefectLine(e, lbaLayout, file);
        }
    }
}

// Works as the grown list does, except that the entries follow one another without group gaps.
int WritePendingSection(std::span<const std::uint8_t> log, std::FILE* file) {
    bool lbaLayout = !log.empty() && log[0] > 1;
    DefectEntry first;
    if (!ReadDefectEntry(log, kDefectFirstEntry, &first) || EndsQualityList(first, lbaLayout)) {
        std::fputs("Pending Sector Table is empty...\n", file);
        return 0;
    }
    std::fprintf(file, "Pending Sector Table Entries\n%s", lbaLayout ? kPendingLbaHeading : kPendingPotHeading);
    for (std::size_t at = kDefectFirstEntry;; at += kDefectEntrySize) {
        DefectEntry e;
        if (!ReadDefectEntry(log, at, &e) || EndsQualityList(e, lbaLayout)) return 1;
        WriteDefectLine(e, lbaLayout, file);
    }
}

// Reads the leading number and ignores what follows it, so "35 (Min 20)" gives 35. Text without a
// leading number gives 0.
long long SmartRawTextNumber(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ') ++text;
    bool negative = *text == '-';
    if (negative) ++text;
    // The base is fixed rather than detected, so a leading 0 does not mean octal: "010" is 10,
    // while "0x1f" is 31.
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, base);
    // A number too big for the type is certainly not below any limit.
    if (errno == ERANGE || value > static_cast<unsigned long long>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
    // The value is at most INT64_MAX here, so neither the cast nor the negation can overflow.
    long long signedValue = static_cast<long long>(value);
    return negative ? -signedValue : signedValue;
}

bool SmartRawRuleTrips(std::uint8_t id, const char* rawText) {
    long long value = SmartRawTextNumber(rawText);
    switch (id) {
        // Each limit is the first value that trips: 14 passes and 15 does not.
        case 4:
            return value >= 15;
        case 9:
            return value >= 169;
        case 194:
            return value >= 41;
        case 5:
        case 197:
        case 198:
        case 199:
            // No count is tolerated for these four; a negative number trips too.
            return value != 0;
        default:
            return false;
    }
}

int WriteSmartSection(const std::uint8_t* data, const std::uint8_t* thresholds, std::uint32_t diskCode,
                      std::FILE* file) {
    std::fprintf(file, "SMART Attributes Data Structure revision number: %d\n", data[0] | (data[1] << 8));
    std::fputs("Vendor Specific SMART Attributes with Thresholds:\n", file);
    std::fputs("ID# ATTRIBUTE_NAME          FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n",
               file);
    // One slot is enough to set this and nothing clears it again. A value or worst that equals its
    // threshold already counts: 36 against 36 is bad.
    int bad = 0;
    for (int slot = 0; slot < kSmartAttributeSlots; ++slot) {
        SmartSlot s = SmartReadSlot(data, thresholds, slot);
        // An id of 0 is an unused slot. Used ones may still follow, so the loop goes on.
        if (s.id == 0) continue;
        char label[kSmartLabelSize];
        SmartAttributeLabel(s.id, diskCode, label, sizeof label);
        char values[kSmartSlotValuesSize];
        FormatSmartSlotValues(s, values, sizeof values);
        char raw[kSmartRawTextSize];
        // The text is kept because the raw rules judge the number as printed, not the raw bytes.
        SmartRawText(s.id, s.raw, raw, sizeof raw);
        std::fprintf(file, "%-28s%s%s\n", label, values, raw);
        // A mismatch is only reported. It does not make the disk bad by itself, and the slot is
        // still judged against this threshold.
        if (s.thresholdId != s.id) {
            char other[kSmartLabelSize];
            SmartAttributeLabel(s.thresholdId, diskCode, other, sizeof other);
            std::fprintf(file, "%-28s<== Data Page      |  WARNING: PREVIOUS ATTRIBUTE HAS TWO\n", label);
            std::fprintf(file, "%-28s<== Threshold Page |  INCONSISTENT IDENTITIES IN THE DATA\n", other);
        }
        // Here temperatures count like any attribute: a disk run too hot is not fit for an array.
        if (s.value <= s.threshold || s.worst <= s.threshold || SmartRawRuleTrips(s.id, raw)) bad = 1;
    }
    std::fputs("\n", file);
    return bad;
}

void PrintCheckCErrorLog(const std::uint8_t* log, std::FILE* file) {
    // The report goes out through fputs, so a percent sign in it is not taken as a format.
    std::string report;
    ataFormatCErrorLog(log, kQualityErrorLogPages, &report);
    std::fputs(report.c_str(), file);
}

int WriteErrorLogSection(std::span<const std::uint8_t> log, std::FILE* file) {
    // Byte 1 is 0 while no error has been logged. Anything else makes the disk bad, however old
    // the error is.
    if (log.size() < kQualityErrorLogPages * kAtaLogPageSize || log[1] == 0) {
        std::fputs("SMART Errors Log is empty... \n\n", file);
        return 0;
    }
    PrintCheckCErrorLog(log.data(), file);
    return 1;
}

int CheckSmartQuality(int fd, std::FILE* file) {
    std::uint8_t data[kAtaSectorBytes] = {};
    std::uint8_t thresholds[kAtaSectorBytes] = {};
    // Unreadable pages count as bad, and the file then gets no attribute section.
    if (AtaReadSmartPages(fd, data, thresholds) != 0) return 1;
    return WriteSmartSection(data, thresholds, SmartNameCode(fd), file);
}

int CheckGrownDefectQuality(int fd, std::FILE* file) {
    // 17 x 512 and 16 x 544 are both 8704 bytes, so whole pages end where whole groups do.
    std::uint8_t log[kQualityGrownPages * kAtaLogPageSize] = {};
    // A failed read is told on the console only; in the file the disk simply lacks this section.
    if (ataReadLogSL(fd, 0xa8, kQualityGrownPages, log) != 0) {
        ConsolePrint("Get g-list Operations Failed!!\n");
        return 1;
    }
    return WriteGrownDefectSection(log, file);
}

int CheckPendingQuality(int fd, std::FILE* file) {
    std::uint8_t log[kAtaLogPageSize] = {};
    if (ataReadLogSL(fd, 0xa9, 1, log) != 0) {
        ConsolePrint("Get pending-sector Operations Failed!!\n");
        return 1;
    }
    return WritePendingSection(log, file);
}

int CheckErrorLogQuality(int fd, std::FILE* file) {
    std::uint8_t log[kQualityErrorLogPages * kAtaLogPageSize] = {};
    if (ataReadLogSL(fd, kLogComprehensiveError, kQualityErrorLogPages, log) != 0) {
        ConsolePrint("Get CError log Operations Failed!!\n");
        return 1;
    }
    return WriteErrorLogSection(log, file);
}

namespace {

using QualityCheck = int (*)(int fd, std::FILE* file);
// The order here is the order of the sections in the file.
constexpr QualityCheck kQualityChecks[] = {CheckSmartQuality, CheckGrownDefectQuality, CheckPendingQuality,
                                           CheckErrorLogQuality};

// Judges one open disk into the file; true when every check found it good.
bool JudgeDisk(int fd, std::FILE* file) {
    std::fputs("========================================\n", file);
    std::fprintf(file, "Device : %s\n", DeviceName);
    bool good = true;
    // The loop does not stop at the first bad result, so the file shows everything wrong with the
    // disk.
    for (QualityCheck check : kQualityChecks)
        if (check(fd, file) != 0) good = false;
    return good;
}

}  // namespace

int CheckDiskQuality() {
    char path[kPathSize];
    char canonical[kPathSize];
    if (!FormatText(path, sizeof path, "%s/smartLog.txt", LogDirectory) ||
        GetCanonicalPath(path, canonical, sizeof canonical) == nullptr) {
        LOG_ERR("The file path is error!\n");
        return 0;
    }
    // Append mode keeps the findings of earlier runs.
    UniqueFile file(SafeFopen(canonical, "a"));
    if (!file) {
        ConsolePrint("Open failure for file smartLog.txt!\n");
        return 0;
    }
    for (int i = 0; i < kQualitySweepNames; ++i) {
        char name[kDeviceNameSize];
        if (!QualitySweepName(i, name, sizeof name)) continue;
        // The name must be in place before the open and the judging, which both use it. After the
        // sweep DeviceName still holds the last name tried.
        CopyText(DeviceName, sizeof DeviceName, name);
        DeviceFd disk(OpenDevice(DeviceName, "SCSI"));
        // A node that cannot be opened leaves no trace in the file and gets no verdict.
        if (!disk.valid()) continue;
        bool good = JudgeDisk(disk.get(), file.get());
        // The verdict follows the disk's findings into the file before the console shows it.
        std::fflush(file.get());
        ConsolePrint(good ? "Check %s SMART : OK!\n" : "Check %s SMART : fail!\n", DeviceName);
    }
    // A verdict file that lost lines must not pass for a complete one.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
        ConsolePrint("Write failure for file smartLog.txt!\n");
        LOG_ERR("Write failure for file smartLog.txt!\n");
    }
    // The mode is set through the open descriptor, so it reaches the file that was written even if
    // the path has changed. Owner and group may then only read it.
    if (fchmod(fileno(file.get()), 0440) != 0) LOG_ERR("change file mode failed.\n");
    return 0;
}
