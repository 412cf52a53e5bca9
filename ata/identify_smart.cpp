/*
 * Reads the identify sector and the two SMART pages of an ATA disk and turns them into printed
 * reports, a health verdict or single settings. Functions that take a descriptor fetch a page into
 * a zeroed local buffer and hand it to helpers that only decode memory, so the printing functions
 * also work on pages obtained elsewhere. The SMART paths join the data page and the threshold page
 * slot by slot, and both pages must be read before any slot is judged. The identify paths pick
 * bits out of numbered 16-bit words, often after testing another word that tells whether the field
 * is valid. The verdict also depends on the globals RaidTargetId and DeviceName, which choose how
 * the disk is named in its output.
 */
#include "ata/identify_smart.h"

#include <cstring>
#include <span>

#include "ata/attribute_names.h"
#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "device/disk_info.h"
#include "output/console.h"

namespace {

constexpr std::uint8_t kAtaSmart = 0xb0;
constexpr std::uint8_t kSmartReadData = 0xd0;
constexpr std::uint8_t kSmartReadThresholds = 0xd1;
constexpr std::uint8_t kSmartEnable = 0xd8;
constexpr std::uint8_t kSmartDisable = 0xd9;
// LBA mid 4Fh and LBA high C2h mark a SMART command.
constexpr std::uint64_t kSmartSignature = 0xc24f00;
constexpr std::uint8_t kAtaSetFeatures = 0xef;

// Identify fields are numbered by 16-bit word, so word 85 is read from bytes 170 and 171, low byte
// first. The pointer must cover a full sector, because the span is built with that size whatever
// the caller passed.
std::uint16_t Word(const std::uint8_t* identify, int word) {
    return bytes::GetLe16(std::span<const std::uint8_t>(identify, kAtaSectorBytes), static_cast<std::size_t>(word) * 2);
}

bool Bit(std::uint16_t value, int bit) { return (value >> bit) & 1u; }

// Both page reads differ only in the features code. The count of 1 asks for one sector, which is
// why page512 must hold kAtaSectorBytes.
int ReadSmartPage(int fd, std::uint8_t features, std::uint8_t* page512) {
    AtaCmdFis fis = AtaCmdFis::Make(kAtaSmart, features, 1, kSmartSignature | 0x01, 0xa0);
    return AtaSendCommand(fd, &fis, page512, kAtaSectorBytes);
}

// One attribute slot of the data page with its threshold entry.
struct SmartSlot {
    std::uint8_t id;
    std::uint16_t flags;
    std::uint8_t value;
    std::uint8_t worst;
    // Points into the data page instead of copying, so a slot must not outlive the buffer it was
    // read from.
    const std::uint8_t* raw;  // 6 bytes
    // Kept beside id because the two pages are matched by position alone; a difference between the
    // two ids shows that the pages disagree.
    std::uint8_t thresholdId;
    std::uint8_t threshold;
};

// The same offset is used in both pages, since their tables have the same start and entry size.
// The slot must lie in 0 to kSmartAttributeSlots - 1; nothing here checks it. Flags are
// little-endian: bytes 33h, 00h give 0x0033.
SmartSlot ReadSlot(const std::uint8_t* data, const std::uint8_t* thresholds, int slot) {
    std::size_t at = kSmartFirstEntry + static_cast<std::size_t>(slot) * kSmartEntrySize;
    SmartSlot s{};
    s.id = data[at];
    s.flags = static_cast<std::uint16_t>(data[at + 1] | (data[at + 2] << 8));
    s.value = data[at + 3];
    s.worst = data[at + 4];
    s.raw = data + at + 5;
    s.thresholdId = thresholds[at];
    s.threshold = thresholds[at + 1];
    return s;
}

// Reaching the threshold already counts as failed. The current value is tested first, so an
// attribute that is low now is not reported as past: with threshold 36, value 30 gives
// FAILING_NOW, while value 100 with worst 36 gives In_the_past.
const char* WhenFailed(const SmartSlot& s) {
    if (s.value <= s.threshold) return "FAILING_NOW";
    if (s.worst <= s.threshold) return "In_the_past";
    return "    -";
}

// Temperatures follow the room, not the disk's health.
bool IsTemperatureAttribute(std::uint8_t id) { return id == 190 || id == 194; }

std::uint32_t NameCode(int fd) {
    std::uint32_t code = kDiskCodeGenericSata;
    // The code is set again on failure, so whatever the lookup may have left in it is not used to
    // choose attribute names.
    if (GetDiskVendorCode(fd, &code) != 0) code = kDiskCodeGenericSata;
    return code;
}

}  // namespace

int AtaReadSmartData(int fd, std::uint8_t* page512) { return ReadSmartPage(fd, kSmartReadData, page512); }

int AtaReadSmartThresholds(int fd, std::uint8_t* page512) { return ReadSmartPage(fd, kSmartReadThresholds, page512); }

// Thresholds are requested only after the data page has arrived. On a return of 1 the caller must
// not use the pair, even though data512 may already be filled.
int AtaReadSmartPages(int fd, std::uint8_t* data512, std::uint8_t* thresholds512) {
    if (AtaReadSmartData(fd, data512) != 0) {
        ConsolePrint("Get Attributes Operations Failed!!\n");
        return 1;
    }
    if (AtaReadSmartThresholds(fd, thresholds512) != 0) {
        ConsolePrint("Get Thresholds Operations Failed!!\n");
        return 1;
    }
    return 0;
}

void AtaPrintSmartAttributes(const std::uint8_t* data, const std::uint8_t* thresholds, std::uint32_t diskCode) {
    // The headings wait for the first used slot, so a page whose slots all have id 0 prints
    // nothing at all, not even the closing blank line.
    bool any = false;
    for (int slot = 0; slot < kSmartAttributeSlots; ++slot) {
        SmartSlot s = ReadSlot(data, thresholds, slot);
        if (s.id == 0) continue;
        if (!any) {
            Print_DiskInfo("SMART Attributes Data Structure revision number: %d\n", data[0] | (data[1] << 8));
            Print_DiskInfo("Vendor Specific SMART Attributes with Thresholds:\n");
            Print_DiskInfo("ID# ATTRIBUTE_NAME               FLAG     VALUE WORST THRESH TYPE      UPDATED  "
                           "WHEN_FAILED RAW_VALUE\n");
            any = true;
        }
        char label[kSmartLabelSize];
        SmartAttributeLabel(s.id, diskCode, label, sizeof label);
        char raw[kSmartRawTextSize];
        SmartRawText(s.id, s.raw, raw, sizeof raw);
        Print_DiskInfo("%-33s", label);
        // Flag bit 0 selects the type and bit 1 the update mode: 0x0033 prints Pre-fail and
        // Always, 0x0032 prints Old_age and Always.
        Print_DiskInfo("0x%04x   %.3d   %.3d   %.3d    %-10s%-9s%-12s", s.flags, s.value, s.worst, s.threshold,
                       (s.flags & 0x01) ? "Pre-fail" : "Old_age", (s.flags & 0x02) ? "Always" : "Offline",
                       WhenFailed(s));
        Print_DiskInfo("%s\n", raw);
        // The row above was still computed with the threshold from the mismatched entry, so this
        // warning names both identities to show that its threshold and WHEN_FAILED columns may
        // belong to another attribute.
        if (s.thresholdId != s.id) {
            char other[kSmartLabelSize];
            SmartAttributeLabel(s.thresholdId, diskCode, other, sizeof other);
            Print_DiskInfo("%-33s<== Data Page      |  WARNING: PREVIOUS ATTRIBUTE HAS TWO\n", label);
            Print_DiskInfo("%-33s<== Threshold Page |  INCONSISTENT IDENTITIES IN THE DATA\n", other);
        }
    }
    if (any) Print_DiskInfo("\n");
}

int AtaSmartReport(int fd) {
    std::uint8_t data[kAtaSectorBytes] = {};
    std::uint8_t thresholds[kAtaSectorBytes] = {};
    if (AtaReadSmartPages(fd, data, thresholds) != 0) return 1;
    Print_DiskInfo("==========================================================================\n");
    AtaPrintSmartAttributes(data, thresholds, NameCode(fd));
    return 0;
}

// Scans the slots in page order and stops at the first one that decides the verdict, so one line
// is printed per disk. Normal is reported only after all slots have passed. When a page can't be
// read, the result is kSmartVerdictNotRead and no verdict line appears.
int AtaSmartHealthVerdict(int fd, int attribute5Limit) {
    std::uint8_t data[kAtaSectorBytes] = {};
    std::uint8_t thresholds[kAtaSectorBytes] = {};
    if (AtaReadSmartPages(fd, data, thresholds) != 0) return kSmartVerdictNotRead;
    int target = static_cast<int>(RaidTargetId);
    for (int slot = 0; slot < kSmartAttributeSlots; ++slot) {
        SmartSlot s = ReadSlot(data, thresholds, slot);
        if (s.id == 0) continue;
        // The verdict names attributes as the common table does; it has no disk code to ask.
        char label[kSmartLabelSize];
        SmartAttributeLabel(s.id, kDiskCodeGenericSata, label, sizeof label);
        // A past failure counts as much as a present one; the status text printed below tells them
        // apart.
        if (s.value <= s.threshold || s.worst <= s.threshold) {
            // The skip comes before any output, so a disk that once ran hot can still end as
            // Normal.
            if (IsTemperatureAttribute(s.id)) continue;
            if (RaidTargetId != 0)
                ConsolePrint("%d:Failure!", target);
            else
                ConsolePrint("%s:Failure!", DeviceName);
            ConsolePrint("(Name:%-28s status:%-12s)\n", label, s.value > s.threshold ? "In_the_past" : "FAILING_NOW");
            return kSmartVerdictFailure;
        }
        // Reached only when value and worst are both above the drive's own threshold, which makes
        // this the earlier warning. With threshold 36 and a limit of 97, attribute 5 at 90 is a
        // pre-failure, while at 36 it was already a failure.
        if (s.id == 5 && s.value <= attribute5Limit) {
            ConsolePrint("%d:Pre-failure!", target);
            ConsolePrint("(Name:%-28s  value:%d)\n", label, s.value);
            return kSmartVerdictPreFailure;
        }
    }
    if (RaidTargetId != 0)
        ConsolePrint("%d:Normal!\n", target);
    else
        ConsolePrint("%s:Normal!\n", DeviceName);
    return kSmartVerdictNormal;
}

// The identify sector is needed first because the limit for attribute 5 depends on the model text:
// names beginning with WD get their own limit. If identify fails, the SMART pages are not
// requested.
int AtaSmartVerdict(int fd) {
    std::uint8_t identify[kAtaSectorBytes] = {};
    if (AtaIdentifyDevice(fd, identify) != 0) return kSmartVerdictNotRead;
    char model[kAtaModelLength + 1];
    AtaIdentifyText(identify, kAtaModelOffset, kAtaModelLength, model, sizeof model);
    return AtaSmartHealthVerdict(fd, StartsWith(model, "WD") ? kAttribute5LimitWd : kAttribute5LimitOther);
}

// Takes the SMART data page and a self-test code. Codes with the high bit set run the same test in
// captive mode and share its time. The unit depends on the code: seconds for 0x00, minutes for the
// others. An unknown code gives 0.
std::uint32_t AtaSelfTestPollingTime(const std::uint8_t* data, int testType) {
    switch (testType) {
        case 0x00:
            return static_cast<std::uint32_t>(data[364] | (data[365] << 8));
        case 0x01:
        case 0x81:
            return data[372];
        case 0x02:
        case 0x82:
            // FFh in the one-byte field means the time is held in the 16-bit field instead. Bytes
            // 2Ch, 01h at 375 and 376 then give 300 minutes.
            if (data[373] == 0xff) return static_cast<std::uint32_t>(data[375] | (data[376] << 8));
            return data[373];
        case 0x03:
        case 0x83:
            return data[374];
        default:
            return 0;
    }
}

// Identify strings hold the first character of each pair in the high byte of a word, so the bytes
// are swapped before the text is searched or trimmed. Lengths beyond kAtaModelLength are cut to
// fit the local buffer.
void AtaIdentifyText(const std::uint8_t* identify, std::size_t offset, std::size_t length, char* text,
                     std::size_t textSize) {
    std::uint8_t swapped[kAtaModelLength];
    if (length > sizeof swapped) length = sizeof swapped;
    AtaSwapWordBytes(identify + offset, swapped, length);
    // The field ends at its first NUL, as a C string would.
    std::size_t used = 0;
    while (used < length && swapped[used] != 0) ++used;
    TrimField(text, textSize, swapped, used);
}

void AtaPrintIdentifySummary(const std::uint8_t* identify, bool sctLine) {
    struct Field {
        const char* label;
        std::size_t offset;
        std::size_t length;
    } const fields[] = {
        {"Device Model:     ", kAtaModelOffset, kAtaModelLength},
        {"Serial Number:    ", kAtaSerialOffset, kAtaSerialLength},
        {"Firmware Version: ", kAtaFirmwareOffset, kAtaFirmwareLength},
    };
    for (const Field& f : fields) {
        // Sized for the model, the longest of the three fields; a longer field added to the table
        // would overrun it, as the length is not capped in this loop.
        std::uint8_t swapped[kAtaModelLength];
        AtaSwapWordBytes(identify + f.offset, swapped, f.length);
        std::size_t used = 0;
        while (used < f.length && swapped[used] != 0) ++used;
        char text[kAtaModelLength + 1];
        Print_DiskInfo("%s", f.label);
        PrintField(text, swapped, used, sizeof text);
    }
    std::uint64_t sectors = 0;
    std::uint64_t capacity = 0;
    AtaCapacity(identify, &sectors, &capacity);
    Print_DiskInfo("User Capacity:    %llu bytes / 0x%llx sectors\n", static_cast<unsigned long long>(capacity),
                   static_cast<unsigned long long>(sectors));
    // The line needs both the caller's request and a disk not marked by IsFataDisk; otherwise it
    // is left out rather than printed as unsupported.
    if (sctLine && IsFataDisk != 1)
        Print_DiskInfo(Bit(Word(identify, 206), 2) ? "Disktype:SATA,Support\n" : "Disktype:SATA,Unsupport\n");
}

int AtaIdentifySummary(int fd, bool sctLine) {
    std::uint8_t identify[kAtaSectorBytes] = {};
    if (AtaIdentifyDevice(fd, identify) != 0) return 1;
    AtaPrintIdentifySummary(identify, sctLine);
    return 0;
}

// Stores 1 when the write cache is on and 2 when it is off, from word 85, which holds what is
// enabled rather than what is merely supported. On failure the state is left untouched.
int AtaGetWriteCache(int fd, int* state) {
    std::uint8_t identify[kAtaSectorBytes] = {};
    if (AtaIdentifyDevice(fd, identify) != 0) return 1;
    *state = Bit(Word(identify, 85), 5) ? 1 : 2;
    return 0;
}

int AtaSetWriteCache(int fd, int value) {
    if (value != 0 && value != 1) {
        ConsolePrint("Parameter is error!");
        return 1;
    }
    if (fd < 0) {
        ConsolePrint("Device descriptor is negative!\n");
        return 1;
    }
    // SET FEATURES carries the choice in its features code: 02h turns the write cache on and 82h
    // turns it off. No data is transferred, hence the null buffer.
    AtaCmdFis fis = AtaCmdFis::Make(kAtaSetFeatures, value == 1 ? 0x02 : 0x82, 1, 0, 0);
    return AtaSendCommand(fd, &fis, nullptr, 0) == 0 ? 0 : 1;
}

// The report flag controls only the messages; the return value tells the outcome either way, so a
// silent caller must check it.
int AtaSmartSwitch(int fd, bool enable, bool report) {
    AtaCmdFis fis = AtaCmdFis::Make(kAtaSmart, enable ? kSmartEnable : kSmartDisable, 0, kSmartSignature, 0x40);
    bool ok = AtaSendCommand(fd, &fis, nullptr, 0) == 0;
    if (report) {
        if (enable)
            ConsolePrint(ok ? "Smart enable operations successfully.\n" : "Smart enable operations failed.\n");
        else
            ConsolePrint(ok ? "Smart disable operations successfully.\n" : "Smart disable operations failed.\n");
    }
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- identify report

namespace {

constexpr int kHeadingWidth = 41;

void Heading(const char* text) { Print_DiskInfo("%-*s\n", kHeadingWidth, text); }

// Four blanks, the label padded so that label and ": " fill the group's width, the value.
void Line(int width, const char* label, const char* value) { Print_DiskInfo("    %-*s: %s\n", width - 2, label, value); }

void YesNo(int width, const char* label, bool value) { Line(width, label, value ? "Yes" : "No"); }

// Each set bit claims one standard, and the highest one wins, so bit 9 is tested before the loop
// runs down from 8. For example 0x01f0 has bits 4 to 8 set and gives kByBit[4], ATA8-ACS. The
// values 0 and FFFFh mean that the disk reports nothing.
const char* VersionText(std::uint16_t v) {
    if (v == 0 || v == 0xffff) return "Not Report";
    if (Bit(v, 9)) return "ATA8-ACS2";
    static const char* const kByBit[] = {"ATA/ATAPI-4", "ATA/ATAPI-5", "ATA/ATAPI-6", "ATA/ATAPI-7", "ATA8-ACS"};
    for (int bit = 8; bit >= 4; --bit)
        if (Bit(v, bit)) return kByBit[bit - 4];
    return "Unknown";
}

// Word 88 counts only if bit 2 of word 53 is set; without it the lowest text is returned. The low
// bits are searched from the top, so 0x003f gives mode 5 and below.
const char* SupportedUltraDma(const std::uint8_t* id) {
    static const char* const kModes[] = {
        "Ultra DMA mode 0 and below", "Ultra DMA mode 1 and below", "Ultra DMA mode 2 and below",
        "Ultra DMA mode 3 and below", "Ultra DMA mode 4 and below", "Ultra DMA mode 5 and below",
        "Ultra DMA mode 6 and below",
    };
    if (!Bit(Word(id, 53), 2)) return kModes[0];
    std::uint16_t w88 = Word(id, 88);
    for (int bit = 6; bit >= 0; --bit)
        if (Bit(w88, bit)) return kModes[bit];
    return "Unknown";
}

const char* SupportedMultiwordDma(const std::uint8_t* id) {
    std::uint16_t w63 = Word(id, 63);
    if (Bit(w63, 2)) return "Multiword DMA mode2 and below";
    if (Bit(w63, 1)) return "Multiword DMA mode1 and below";
    if (Bit(w63, 0)) return "Multiword DMA mode0";
    return "Unknown";
}

// The selected mode sits in the high byte of the same words whose low byte lists the supported
// modes. Multiword DMA is tested first, and word 88 is used only when no multiword mode is
// selected and word 53 marks it valid. With w88 at 0x407f, bit 14 gives UDMA6.
const char* SelectedDma(const std::uint8_t* id) {
    std::uint16_t w63 = Word(id, 63);
    if (Bit(w63, 10)) return "Multiword DMA mode2";
    if (Bit(w63, 9)) return "Multiword DMA mode1";
    if (Bit(w63, 8)) return "Multiword DMA mode0";
    if (Bit(Word(id, 53), 2)) {
        static const char* const kUdma[] = {"UDMA0", "UDMA1", "UDMA2", "UDMA3", "UDMA4", "UDMA5", "UDMA6"};
        std::uint16_t w88 = Word(id, 88);
        for (int bit = 14; bit >= 8; --bit)
            if (Bit(w88, bit)) return kUdma[bit - 8];
    }
    return "Unknown";
}

// Bit 1 of word 53 tells whether word 64 is valid; if it is clear, the answer is fixed and word 64
// is not read.
const char* SupportedPio(const std::uint8_t* id) {
    if (!Bit(Word(id, 53), 1)) return "PIO mode 3";
    std::uint16_t w64 = Word(id, 64);
    if (Bit(w64, 1)) return "PIO mode 4";
    if (Bit(w64, 0)) return "PIO mode 3";
    return "Unknown";
}

struct CommandSetLine {
    const char* label;
    int word;  // 0, 1, 2: the first, second or third word of the pair (82/85, 83/86, 84/87)
    int bit;
};

// One table serves both sections because the supported words and the enabled words use the same
// bit positions. The order here is the printed order.
constexpr CommandSetLine kCommandSetLines[] = {
    {"SMART Feature set", 0, 0},
    {"Security Mode feature set", 0, 1},
    {"Power Management feature set", 0, 3},
    {"write cache", 0, 5},
    {"look-ahead", 0, 6},
    {"release interrupt", 0, 7},
    {"SERVICE interrupt", 0, 8},
    {"DEVICE RESET", 0, 9},
    {"Host Protected Area feature set", 0, 10},
    {"WRITE BUFFER", 0, 12},
    {"READ BUFFER", 0, 13},
    {"NOP", 0, 14},
    {"DOWNLOAD MICROCODE", 1, 0},
    {"READ/WRITE DMA QUEUED", 1, 1},
    {"CFA feature set", 1, 2},
    {"Advanced Power Management feature set", 1, 3},
    {"Power-Up In Standby feature set", 1, 5},
    {"SET FEATURES Subcommand required to spin-up after power-up", 1, 6},
    {"SET MAX security extension", 1, 8},
    {"Automatic Acoustic Management feature set", 1, 9},
    {"48-bit Address feature set", 1, 10},
    {"Device Configuration Overlay feature set", 1, 11},
    {"FLUSH CACHE", 1, 12},
    {"FLUSH CACHE EXT", 1, 13},
    {"SMART error logging", 2, 0},
    {"SMART self-test", 2, 1},
    {"Media serial number", 2, 2},
    {"Media Card Pass Through Command feature set", 2, 3},
    {"General Purpose Logging feature set", 2, 5},
    {"WRITE DMA FUA EXT/WRITE MULTIPLE FUA EXT", 2, 6},
    {"WRITE DMA QUEUED FUA EXT", 2, 7},
    {"64-bit World wide name", 2, 8},
    {"IDLE IMMEDIATE with UNLOAD FEATURE", 2, 13},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(sizeof kCommandSetLines / sizeof kCommandSetLines[0] == 33);

// firstWord is 82 for what is supported and 85 for what is enabled. The 48-bit Address row {1, 10}
// therefore reads bit 10 of word 83 in one section and of word 86 in the other.
void CommandSetSection(const std::uint8_t* id, const char* heading, int firstWord) {
    constexpr int kWidth = 63;
    Heading(heading);
    for (const CommandSetLine& l : kCommandSetLines) YesNo(kWidth, l.label, Bit(Word(id, firstWord + l.word), l.bit));
}

}  // namespace

void AtaPrintIdentifyReport(const std::uint8_t* id) {
    // Both buffers are reused from field to field, so each value must be printed before the next
    // one is formatted.
    char text[kAtaModelLength + 1];
    char number[32];

    constexpr int kBasicWidth = 23;
    Heading("Basic Information");
    AtaIdentifyText(id, kAtaModelOffset, kAtaModelLength, text, sizeof text);
    Line(kBasicWidth, "Model", text);
    AtaIdentifyText(id, kAtaSerialOffset, kAtaSerialLength, text, sizeof text);
    Line(kBasicWidth, "Serial Number", text);
    AtaIdentifyText(id, kAtaFirmwareOffset, kAtaFirmwareLength, text, sizeof text);
    Line(kBasicWidth, "Firmware Version", text);
    std::uint64_t sectors = 0;
    std::uint64_t capacity = 0;
    AtaCapacity(id, &sectors, &capacity);
    // The block size is derived from the two totals, and the test for zero sectors keeps a blank
    // identify sector from causing a division by zero.
    FormatText(number, sizeof number, "%llu", static_cast<unsigned long long>(sectors == 0 ? 0 : capacity / sectors));
    Line(kBasicWidth, "Block Size", number);
    FormatText(number, sizeof number, "%llu", static_cast<unsigned long long>(sectors));
    Line(kBasicWidth, "Capacity(sector)", number);

    constexpr int kProtocolWidth = 25;
    Heading("ATA Protocol");
    Line(kProtocolWidth, "Major Revision Number", VersionText(Word(id, 80)));
    Line(kProtocolWidth, "Minor Revision Number", VersionText(Word(id, 81)));

    constexpr int kModeWidth = 34;
    Heading("ATA Mode");
    Line(kModeWidth, "Supported DMA modes", SupportedUltraDma(id));
    Line(kModeWidth, "Supported Multiword DMA modes", SupportedMultiwordDma(id));
    Line(kModeWidth, "Selected DMA mode", SelectedDma(id));
    Line(kModeWidth, "Supported PIO modes", SupportedPio(id));

    constexpr int kCapabilityWidth = 27;
    Heading("Capabilities");
    std::uint16_t w49 = Word(id, 49);
    std::uint16_t w76 = Word(id, 76);
    YesNo(kCapabilityWidth, "DMA Supported", Bit(w49, 8));
    YesNo(kCapabilityWidth, "LBA Supported", Bit(w49, 9));
    YesNo(kCapabilityWidth, "IORDY Disabled", Bit(w49, 10));
    YesNo(kCapabilityWidth, "IORDY Supported", Bit(w49, 11));
    YesNo(kCapabilityWidth, "SATA 1.5 Gbps Supported", Bit(w76, 1));
    YesNo(kCapabilityWidth, "SATA 3.0 Gbps Supported", Bit(w76, 2));
    YesNo(kCapabilityWidth, "SATA 6.0 Gbps Supported", Bit(w76, 3));
    YesNo(kCapabilityWidth, "NCQ Supported", Bit(w76, 8));

    CommandSetSection(id, "Command set supported", 82);
    CommandSetSection(id, "Command set/feature enabled/supported", 85);

    constexpr int kSecurityWidth = 57;
    Heading("Security status");
    std::uint16_t w128 = Word(id, 128);
    YesNo(kSecurityWidth, "Security Supported", Bit(w128, 0));
    YesNo(kSecurityWidth, "Security Enabled", Bit(w128, 1));
    YesNo(kSecurityWidth, "Security Locked", Bit(w128, 2));
    YesNo(kSecurityWidth, "Security Frozen", Bit(w128, 3));
    YesNo(kSecurityWidth, "Security Count Expired", Bit(w128, 4));
    YesNo(kSecurityWidth, "Enhanced Security Erase Supported", Bit(w128, 5));
    // This bit is printed whether or not security is supported, so High can also appear for a disk
    // without the feature.
    Line(kSecurityWidth, "Security Level", Bit(w128, 8) ? "Maximum" : "High");
    FormatText(number, sizeof number, "%04xh", Word(id, 89));
    Line(kSecurityWidth, "Time required for security erase unit completion", number);
    FormatText(number, sizeof number, "%04xh", Word(id, 90));
    Line(kSecurityWidth, "Time required for Enhanced security erase completion", number);

    constexpr int kTailWidth = 41;
    // The last word holds two separate bytes: the low one is the signature and the high one the
    // checksum, so A5h in byte 510 prints as the signature. The checksum is shown but not
    // verified.
    std::uint16_t w255 = Word(id, 255);
    Print_DiskInfo("%-*s: %02xh\n", kTailWidth - 2, "Signature", w255 & 0xffu);
    Print_DiskInfo("%-*s: %02xh\n", kTailWidth - 2, "Checksum", static_cast<unsigned>(w255 >> 8));
}

int AtaIdentifyReport(int fd) {
    std::uint8_t identify[kAtaSectorBytes] = {};
    // The report is printed only after a successful read, so a failure leaves just the message and
    // no partly filled sections.
    if (AtaIdentifyDevice40(fd, identify) != 0) {
        ConsolePrint("Get ata identify data, failed.\n");
        return 1;
    }
    AtaPrintIdentifyReport(identify);
    return 0;
}
