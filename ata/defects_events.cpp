/*
 * Reads and prints the vendor logs of Seagate disks: grown defects, pending sectors and critical
 * events. A getter identifies the disk, classifies its model string and, for other makers, prints
 * a text and returns 0 without reading the log. Otherwise it reads the log into a zeroed buffer
 * and passes it to a Print function. The defect printers share ReadDefectEntry, the end-of-list
 * rule for zero entries and FormatDefectLine; the event printers share a legend but have different
 * entry layouts. A getter's return of 1 means that the read or an allocation failed.
 */
#include "ata/defects_events.h"

#include <cstring>
#include <memory>
#include <new>

#include "ata/identify_smart.h"
#include "ata/logs.h"
#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "output/console.h"

// Decides the maker from the start of the model string. A null or unknown model gives kOther,
// which the getters treat as not supported.
AtaModelMaker ClassifyAtaModel(const char* model) {
    if (model == nullptr) return AtaModelMaker::kOther;
    // STEC solid-state disks carry "ST" models too.
    if (StartsWith(model, "ST") && !StartsWith(model, "STEC")) return AtaModelMaker::kSeagate;
    if (StartsWith(model, "WD")) return AtaModelMaker::kWd;
    if (StartsWith(model, "Hi") || StartsWith(model, "HD") || StartsWith(model, "HG")) return AtaModelMaker::kHitachi;
    return AtaModelMaker::kOther;
}

bool ReadDefectEntry(std::span<const std::uint8_t> log, std::size_t offset, DefectEntry* entry) {
    // The first test keeps the unsigned subtraction from wrapping when offset lies past the end.
    // On false the entry is left untouched, so callers must not use it.
    if (offset > log.size() || log.size() - offset < kDefectEntrySize) return false;
    entry->radius = bytes::GetLe16(log, offset);
    entry->theta = bytes::GetLe16(log, offset + 2);
    entry->head = bytes::GetLe16(log, offset + 4);
    entry->lbaLow = bytes::GetLe32(log, offset + 6);
    entry->word10 = bytes::GetLe16(log, offset + 10);
    return true;
}

// The field word10 has two uses. With lbaLayout it is the upper 16 bits of a 48-bit LBA, so word10
// = 1 and lbaLow = 0x10 print 0x000100000010; otherwise it is printed in decimal under the POT
// heading.
void FormatDefectLine(const DefectEntry& e, bool lbaLayout, char* line, std::size_t lineSize) {
    if (lbaLayout)
        FormatText(line, lineSize, "\t0x%04x%08x  %04x-%04x-%02x\n", e.word10, e.lbaLow, e.radius, e.theta, e.head);
    else
        FormatText(line, lineSize, "\t%5d  %08x  %04x-%04x-%02x\n", e.word10, e.lbaLow, e.radius, e.theta, e.head);
}

namespace {

// A list ends at the first head number no disk of these families has.
constexpr std::uint16_t kHighestHead = 9;

bool IsAllZero(const DefectEntry& e) {
    return e.radius == 0 && e.theta == 0 && e.head == 0 && e.lbaLow == 0 && e.word10 == 0;
}

// Bytes that were not read count as zero: a short read holds no entries there.
bool AllZero(std::span<const std::uint8_t> log, std::size_t from, std::size_t count) {
    // Comparing i - from, and not from + count, means a large count cannot overflow. A from at or
    // past the end skips the loop and gives true.
    for (std::size_t i = from; i < log.size() && i - from < count; ++i)
        if (log[i] != 0) return false;
    return true;
}

// An all-zero entry is a hole in the list unless it is the list's end: the last slot, or a
// next entry that is itself an end mark or lies outside the data.
bool ZeroEntryEndsList(std::span<const std::uint8_t> log, std::size_t nextOffset, bool lastSlot) {
    if (lastSlot) return true;
    DefectEntry next;
    if (!ReadDefectEntry(log, nextOffset, &next)) return true;
    // Just the low LBA and the head of the next entry are looked at, so a next entry with other
    // fields set but lbaLow 0 still ends the list.
    return next.lbaLow == 0 || next.head > kHighestHead;
}

void PrintDefectLine(const DefectEntry& e, bool lbaLayout) {
    char line[kDefectLineSize];
    FormatDefectLine(e, lbaLayout, line, sizeof line);
    ConsolePrint("%s", line);
}

}  // namespace

// Prints the list group by group and returns the number of lines printed, 0 for an empty list.
// Groups start kGrownGroupStride bytes apart and hold up to kGrownGroupEntries entries.
int PrintGrownDefectList(std::span<const std::uint8_t> log) {
    // Looks at the whole first entry and at radius, theta and head of the second, so a list with a
    // zero first entry is still printed if the second has a position.
    if (AllZero(log, kDefectFirstEntry, 12) && AllZero(log, kDefectFirstEntry + kDefectEntrySize, 6)) {
        ConsolePrint("Grown Defect List is empty...\n");
        return 0;
    }
    // The byte exists here: an empty span passes both AllZero tests and has already returned.
    std::uint8_t version = log[0];
    bool lbaLayout = version > 1;
    ConsolePrint("Grown List Version: %u\n", version);
    if (lbaLayout)
        ConsolePrint("Grown Defect Entries\n\t       LBA             RTZ\n\t---------------  ------------\n");
    else
        ConsolePrint("Grown Defect Entries\n\t POT        LBA      RTZ\n\t-----  --------  ------------\n");

    int printed = 0;
    bool ended = false;
    // A break leaves the slot loop alone, so ended is set beside it to stop the groups as well.
    for (std::size_t group = 0; !ended; ++group) {
        std::size_t groupStart = kDefectFirstEntry + kGrownGroupStride * group;
        if (groupStart >= log.size()) break;
        for (int slot = 0; slot < kGrownGroupEntries; ++slot) {
            std::size_t offset = groupStart + kDefectEntrySize * static_cast<std::size_t>(slot);
            DefectEntry e;
            if (!ReadDefectEntry(log, offset, &e)) {
                ended = true;
                break;
            }
            // A set LBA, word10 or head marks a used entry, and then a head above 9 ends the list.
            // An entry with just radius or theta set goes to the other branch, is not all zero,
            // and is printed.
            if (e.lbaLow != 0 || e.word10 != 0 || e.head != 0) {
                if (e.head > kHighestHead) {
                    ended = true;
                    break;
                }
            } else if (IsAllZero(e) &&
                       ZeroEntryEndsList(log, offset + kDefectEntrySize, slot == kGrownGroupEntries - 1)) {
                // A zero entry in the last slot of a group ends the whole list; later groups are
                // not looked at.
                ended = true;
                break;
            }
            // Zero entries judged to be holes get here too: they are printed and counted, so the
            // total includes them.
            PrintDefectLine(e, lbaLayout);
            ++printed;
        }
    }
    ConsolePrint("Glist Entries=%d\n", printed);
    return printed;
}

// Works on one run of slots, not on groups. Unlike the grown list, it does not test the head of an
// entry before printing it; the head matters just in the entry after a zero one.
void PrintPendingList(std::span<const std::uint8_t> log) {
    if (AllZero(log, kDefectFirstEntry, 12) && AllZero(log, kDefectFirstEntry + kDefectEntrySize, 6)) {
        ConsolePrint("Pending Sector Table is empty...\n");
        return;
    }
    std::uint8_t version = log[0];
    bool lbaLayout = version > 1;
    ConsolePrint("Pending List Version: %u\n", version);
    if (lbaLayout)
        ConsolePrint("Pending Sector Table Entries\n\t    LBA             RTZ\n\t--------------  ------------\n");
    else
        ConsolePrint("Pending Sector Table Entries\n\t POT      LBA         RTZ\n\t-----  --------  ------------\n");
    for (int slot = 0; slot < kPendingEntries; ++slot) {
        std::size_t offset = kDefectFirstEntry + kDefectEntrySize * static_cast<std::size_t>(slot);
        DefectEntry e;
        if (!ReadDefectEntry(log, offset, &e)) break;
        if (IsAllZero(e) && ZeroEntryEndsList(log, offset + kDefectEntrySize, slot == kPendingEntries - 1)) break;
        PrintDefectLine(e, lbaLayout);
    }
}

namespace {

// Padded to the width of the texts in OldCriticalEventDescription, because the old table prints
// them with a bare %s and relies on the padding for its columns.
constexpr const char kUnknownEvent[] = "Unknow                    ";

// The low byte repeats across families in many rows: 0x005, 0x105 and 0x205 are the reallocated
// event plain, under BGMS and under RAW. The longest text has 37 characters, the width
// PrintNewCriticalEventLog gives the column, so a longer one would push the rest of its line to
// the right.
constexpr CriticalEventType kSeagateCriticalEventTypes[] = {
    {0x000, "recovered write"},
    {0x001, "IOEDC Error"},
    {0x002, "SMART trip    "},
    {0x003, "marked as BBM   "},
    {0x004, "data scrubbed   "},
    {0x005, "reallocated   "},
    {0x006, "wedge reallocated   "},
    {0x007, "reallocation failed  "},
    {0x008, "write BBM data scrubbed  "},
    {0x009, "write BBM reallocated"},
    {0x00a, "write BBM wedge reallocated"},
    {0x00b, "write BBM reallocation failed"},
    {0x00c, "reset during command"},
    {0x00d, "lube mitigation failure"},
    {0x00e, "fast flush fail"},
    {0x00f, "rewrite"},
    {0x010, "rewrite HC decreased"},
    {0x011, "rewrite HC increased"},
    {0x012, "virgin rewrite"},
    {0x013, "freefall unload"},
    {0x014, "freefall sensor status change"},
    {0x015, "ovly load fail"},
    {0x016, "ovly incompatible"},
    {0x017, "DCO capacity change"},
    {0x018, "SetMax capacity change"},
    {0x019, "reallocation write-verify failed"},
    {0x01a, "long seek event"},
    {0x024, "Bad read, recovered       "},
    {0x025, "Bad read, unrecovered     "},
    {0x103, "BGMS marked as BBM   "},
    {0x104, "BGMS data scrubbed"},
    {0x105, "BGMS reallocated"},
    {0x106, "BGMS wedge reallocated"},
    {0x107, "BGMS reallocation failed"},
    {0x108, "BGMS write BBM data scrubbed"},
    {0x109, "BGMS write BBM reallocated"},
    {0x10a, "BGMS write BBM wedge reallocated"},
    {0x10b, "BGMS write BBM reallocation failed"},
    {0x10f, "BGMS rewrite"},
    {0x119, "BGMS reallocation write-verify failed"},
    {0x11b, "BGMS dos rewrite"},
    {0x204, "RAW data scrubbed   "},
    {0x205, "RAW reallocated   "},
    {0x206, "RAW wedge reallocated"},
    {0x207, "RAW reallocation failed   "},
    {0x208, "RAW write BBM data scrubbed"},
    {0x209, "RAW write BBM reallocated"},
    {0x20a, "RAW write BBM wedge reallocated"},
    {0x20b, "RAW write BBM reallocation failed"},
    {0x20f, "RAW rewrite   "},
    {0x219, "RAW reallocation write-verify failed"},
};
static_assert(std::size(kSeagateCriticalEventTypes) == 51);

// Leaves out the RTZ line, which the printers add themselves because the newer one continues it
// with CMD.
constexpr const char kCriticalEventConventions[] =
    "Critical Event Conventions:\n"
    "  TYPE - Critical Event Type (Hex)       POT - Power On Time (Hours)\n"
    "  TS - Time Stamp (Ticks) (Hex)          EC - Error Code (Hex)\n"
    "  RT - Raw Temperature (Hex)             LBA - Block (Hex)\n";

}  // namespace

std::span<const CriticalEventType> SeagateCriticalEventTypes() { return kSeagateCriticalEventTypes; }

const char* SeagateCriticalEventDescription(std::uint16_t type) {
    for (const CriticalEventType& row : kSeagateCriticalEventTypes)
        if (row.type == type) return row.description;
    return kUnknownEvent;
}

// Some codes share a text: 0x04 and 0x24 are a recovered read, 0x05 and 0x25 an unrecovered one.
// The meanings differ from the newer table, where 0x005 is "reallocated", so the log's layout has
// to be known before choosing this lookup.
const char* OldCriticalEventDescription(std::uint16_t type) {
    switch (type) {
        case 0x00:
        case 0x01:
            return "Bad write, recovered      ";
        case 0x03:
            return "Bad write, ID not found   ";
        case 0x04:
        case 0x24:
            return "Bad read, recovered       ";
        case 0x05:
        case 0x25:
            return "Bad read, unrecovered     ";
        case 0x07:
            return "SMART threshold exceeded  ";
        default:
            return kUnknownEvent;
    }
}

void PrintOldCriticalEventLog(std::span<const std::uint8_t> log) {
    // The size test comes first and also keeps the later subtraction for fitting from wrapping.
    if (log.size() < kOldCriticalEventFirstEntry + 4 || bytes::GetLe16(log, 34) == 0) {
        ConsolePrint("Critical Event Log is empty...\n");
        return;
    }
    std::uint32_t lastIndex = bytes::GetLe32(log, 0);
    ConsolePrint("Last critical event time stamp: %d\n", static_cast<int>(bytes::GetLe32(log, 4)));
    ConsolePrint("Last entry index number: %d\n", static_cast<int>(lastIndex));
    ConsolePrint("%s  RTZ - Location (Radius-Theta-Z) (Hex)\n\n", kCriticalEventConventions);
    ConsolePrint("Critical Event Log entries:\n"
                 "TYPE  Description                 POT    TS                EC  RT  LBA       RTZ\n"
                 "----  --------------------------  -----  ----------------  --  --  --------  ------------\n");
    // The header's index may name more entries than were read; only those inside are shown.
    std::size_t fitting = (log.size() - kOldCriticalEventFirstEntry) / kCriticalEventEntrySize;
    // The index is inclusive: a lastIndex of 2 shows entries 0, 1 and 2, and 0 still shows one.
    for (std::size_t i = 0; i < fitting && i <= lastIndex; ++i) {
        std::size_t at = kOldCriticalEventFirstEntry + i * kCriticalEventEntrySize;
        std::uint16_t type = bytes::GetLe16(log, at);
        char duration[kDurationTextSize];
        FormatDuration(bytes::GetLe32(log, at + 4), duration, sizeof duration);
        ConsolePrint("%4x  %s  %5d  %s  %02x  %02d  %08x  %04x-%04x-%02x\n", type, OldCriticalEventDescription(type),
                     bytes::GetLe16(log, at + 2), duration, log[at + 12], log[at + 13], bytes::GetLe32(log, at + 8),
                     bytes::GetLe16(log, at + 16), bytes::GetLe16(log, at + 18), bytes::GetLe16(log, at + 20));
    }
}

void PrintNewCriticalEventLog(std::span<const std::uint8_t> log) {
    ConsolePrint("%s  RTZ - Location (Radius-Theta-Z) (Hex)   CMD - ATA Command(Hex)\n\n"
                 "Critical Event Log entries:\n",
                 kCriticalEventConventions);
    ConsolePrint("TYPE Description                           POT   TS           LBA      CHS              EC       RT "
                 "CMD Index\n"
                 "---- ------------------------------        ----- ------------ -------- ---------------- -------- -- "
                 "--- ---- \n");
    // Entries start at offset 0, with no header before them. The at <= log.size() test guards the
    // unsigned subtraction, and a tail shorter than an entry is dropped.
    for (std::size_t at = 0; at <= log.size() && log.size() - at >= kCriticalEventEntrySize;
         at += kCriticalEventEntrySize) {
        std::uint16_t index = bytes::GetLe16(log, at + 28);
        // Index 0 marks a slot to leave out. It is skipped rather than taken as the end, so
        // entries after it are still shown.
        if (index == 0) continue;
        std::uint16_t type = bytes::GetLe16(log, at);
        char duration[kDurationTextSize];
        FormatDuration(bytes::GetLe32(log, at + 4), duration, sizeof duration);
        // The CHS group takes the word at 26 before the one at 24. EC is a full 32-bit value here,
        // against one byte in the old layout.
        ConsolePrint("%4x %-37s %-5d %s %08x %08x-%04x-%02x %08x %02d %02x %04x\n", type,
                     SeagateCriticalEventDescription(type), bytes::GetLe16(log, at + 2), duration,
                     bytes::GetLe32(log, at + 8), bytes::GetLe32(log, at + 20), bytes::GetLe16(log, at + 26),
                     bytes::GetLe16(log, at + 24), bytes::GetLe32(log, at + 12), log[at + 16], log[at + 19], index);
    }
}

namespace {

constexpr std::uint8_t kGrownDefectLog = 0xa8;
constexpr std::uint8_t kPendingLog = 0xa9;
constexpr std::uint8_t kCriticalEventLog = 0xa1;
constexpr std::uint16_t kCriticalEventDmaPages = 20;
constexpr std::uint16_t kVendorLogPages = 5;

// The disk's model, or an empty one when IDENTIFY fails: the reports then fall to the
// "don't support" texts instead of stopping.
void ReadModel(int fd, char* model, std::size_t modelSize) {
    std::uint8_t identify[512] = {};
    // Emptied before the command, so that model is a valid string even when IDENTIFY fails.
    model[0] = '\0';
    if (AtaIdentifyDevice(fd, identify) == 0)
        AtaIdentifyText(identify, kAtaModelOffset, kAtaModelLength, model, modelSize);
}

// Two early nearline models keep the critical event log in its old layout.
bool HasOldCriticalEventLog(const char* model) {
    return StartsWith(model, "ST3750640NS") || StartsWith(model, "ST3500630NS");
}

// The first Seagate nearline families keep their grown list behind a vendor page selector.
bool NeedsGrownListSelector(const char* model) {
    return StartsWith(model, "ST3750640NS") || StartsWith(model, "ST3500630NS") ||
           StartsWith(model, "ST31000340NS") || StartsWith(model, "ST3750330NS");
}

// What a list report tells the other makers, whose lists it cannot read.
struct NotSeagateTexts {
    const char* wd;
    const char* hitachi;
    const char* other;
};

// Only the Seagate vendor logs are read here; for any other disk the text for its maker is shown.
bool IsSeagateOrSay(const char* model, const NotSeagateTexts& texts) {
    switch (ClassifyAtaModel(model)) {
        case AtaModelMaker::kSeagate:
            return true;
        case AtaModelMaker::kWd:
            ConsolePrint("%s", texts.wd);
            return false;
        case AtaModelMaker::kHitachi:
            ConsolePrint("%s", texts.hitachi);
            return false;
        default:
            ConsolePrint("%s", texts.other);
            return false;
    }
}

}  // namespace

// A failed IDENTIFY leaves the model empty, so it ends in the text for other makers and 0, and a
// caller cannot tell it from an unsupported disk.
int ataGetGrownDefectList(int fd) {
    char model[kAtaModelLength + 1];
    ReadModel(fd, model, sizeof model);
    if (!IsSeagateOrSay(model, {"Please Use \"vorlinq -S G /dev/sd*\" to Get WestDigital Grown Defect List! \n",
                                "Hitachi disk don't support Grown Defect List!\n",
                                "this disk don't support G-list!\n"}))
        return 0;
    // The selector travels in the Features field, so the command is built here; the ataReadLogGPL
    // call used for critical events passes no such value.
    std::uint16_t features = NeedsGrownListSelector(model) ? 0xd500 : 0;
    AtaCmdFis fis = AtaCmdFis::Make(0x2f, features, kVendorLogPages, kGrownDefectLog, 0xa0);
    // Zeroed because PrintGrownDefectList takes zeros as no entry: bytes that were not delivered
    // do not show up as defects.
    std::uint8_t log[kVendorLogPages * 512] = {};
    if (AtaSendCommand(fd, &fis, log, sizeof log) != 0) {
        ConsolePrint("Get g-list Operations Failed!!\n");
        return 1;
    }
    PrintGrownDefectList(log);
    return 0;
}

int ataGetPendingList(int fd) {
    char model[kAtaModelLength + 1];
    ReadModel(fd, model, sizeof model);
    if (!IsSeagateOrSay(model, {"Please Use \"vorlinq -S P /dev/sd*\" to Get WestDigital Plist! \n",
                                "Hitachi disk don't support Plist!\n", "this disk don't support P-list.\n"}))
        return 0;
    std::uint8_t log[kAtaLogPageSize] = {};
    if (ataReadLogSL(fd, kPendingLog, 1, log) != 0) {
        ConsolePrint("Get pending-sector Operations Failed!!\n");
        return 1;
    }
    PrintPendingList(log);
    return 0;
}

namespace {

// READ LOG EXT of the five pages both layouts of the log are read with.
int ShowCriticalEventLogPages(int fd, bool oldLayout) {
    std::uint8_t log[kVendorLogPages * kAtaLogPageSize] = {};
    if (ataReadLogGPL(fd, kCriticalEventLog, kVendorLogPages, log) != 0) {
        ConsolePrint("Get critical event log Operations Failed!!\n");
        return 1;
    }
    if (oldLayout)
        PrintOldCriticalEventLog(log);
    else
        PrintNewCriticalEventLog(log);
    return 0;
}

}  // namespace

int ataGetCriticalEventLog(int fd) {
    char model[kAtaModelLength + 1];
    ReadModel(fd, model, sizeof model);
    if (ClassifyAtaModel(model) != AtaModelMaker::kSeagate) {
        ConsolePrint("this disk don't support Critical Event Log!\n");
        return 0;
    }
    return ShowCriticalEventLogPages(fd, HasOldCriticalEventLog(model));
}

// Chooses among three reads: five pages for an old-layout disk, one page for such a disk behind a
// FATA bridge, and twenty pages by DMA for the newer layout.
int ataGetCriticalEventLogExt(int fd) {
    std::uint8_t identify[512] = {};
    char model[kAtaModelLength + 1] = "";
    if (AtaIdentifyDevice(fd, identify) == 0)
        AtaIdentifyText(identify, kAtaModelOffset, kAtaModelLength, model, sizeof model);
    if (model[0] == '\0' || ClassifyAtaModel(model) != AtaModelMaker::kSeagate) {
        ConsolePrint("this disk don't support Critical Event Log!\n");
        return 0;
    }
    if (HasOldCriticalEventLog(model)) {
        // IsFataDisk is a global that has to be set before this call; a value other than 1 takes
        // the five-page read.
        if (IsFataDisk != 1) return ShowCriticalEventLogPages(fd, true);
        // The bridge carries one page of it.
        std::uint8_t page[kAtaLogPageSize] = {};
        if (ataReadLogSL(fd, kCriticalEventLog, 1, page) != 0) {
            ConsolePrint("Get critical event log Operations Failed!!\n");
            return 1;
        }
        PrintOldCriticalEventLog(page);
        return 0;
    }
    constexpr std::size_t kLength = std::size_t{kCriticalEventDmaPages} * kAtaLogPageSize;
    // The trailing () zeroes the buffer, so an undelivered slot has index 0 and is skipped by the
    // printer. With nothrow a failed allocation becomes a null that is reported with 1, and
    // unique_ptr frees the memory on the early returns.
    std::unique_ptr<std::uint8_t[]> log(new (std::nothrow) std::uint8_t[kLength]());
    if (!log) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return 1;
    }
    // Command 0x47 is READ LOG DMA EXT. The page count and kLength come from the same constant and
    // must stay in step, since the length describes the buffer the pages land in.
    AtaCmdFis fis = AtaCmdFis::Make(0x47, 0, kCriticalEventDmaPages, kCriticalEventLog, 0xa0);
    if (AtaSendCommand(fd, &fis, log.get(), kLength) != 0) {
        ConsolePrint("Get critical event log Operations Failed!!\n");
        return 1;
    }
    PrintNewCriticalEventLog(std::span<const std::uint8_t>(log.get(), kLength));
    return 0;
}
