/*
 * Holds the text tables behind ATA error reports and the lookups over them. A command code goes
 * through ataCommandName, which picks a subcommand table by the Features value for seven commands
 * and otherwise indexes a 256-entry table built at compile time from runs of codes.
 * AtaErrorBitsFor takes the same pair of registers and finds a row telling which Error bits have
 * names and whether an LBA and sector count follow. PhyEventName is a separate lookup for SATA PHY
 * counters. The data is constant with static storage, so returned pointers stay valid and callers
 * must not free them.
 */
#include "ata/command_names.h"

#include <array>

namespace {

// Both ends are included, so a single code has first equal to last.
struct NameRange {
    std::uint8_t first;
    std::uint8_t last;
    const char* name;
};

// AtaCommandNames, written as runs of codes with the same name.
constexpr NameRange kCommandNameRanges[] = {
    {0x00, 0x00, "NOP"},
    {0x01, 0x02, "[RESERVED]"},
    {0x03, 0x03, "CFA REQUEST EXTENDED ERROR CODE"},
    {0x04, 0x07, "[RESERVED]"},
    {0x08, 0x08, "DEVICE RESET"},
    {0x09, 0x0f, "[RESERVED]"},
    {0x10, 0x10, "RECALIBRATE [OBS-4]"},
    {0x11, 0x1f, "RECALIBRATE [RET-4]"},
    {0x20, 0x20, "READ SECTOR(S)"},
    {0x21, 0x21, "READ SECTOR(S) [OBS-5]"},
    {0x22, 0x22, "READ LONG (w/ retry) [OBS-4]"},
    {0x23, 0x23, "READ LONG (w/o retry) [OBS-4]"},
    {0x24, 0x24, "READ SECTOR(S) EXT"},
    {0x25, 0x25, "READ DMA EXT"},
    {0x26, 0x26, "READ DMA QUEUED EXT"},
    {0x27, 0x27, "READ NATIVE MAX ADDRESS EXT"},
    {0x28, 0x28, "[RESERVED]"},
    {0x29, 0x29, "READ MULTIPLE EXT"},
    {0x2a, 0x2a, "READ STREAM DMA"},
    {0x2b, 0x2b, "READ STREAM PIO"},
    {0x2c, 0x2e, "[RESERVED]"},
    {0x2f, 0x2f, "READ LOG EXT"},
    {0x30, 0x30, "WRITE SECTOR(S)"},
    {0x31, 0x31, "WRITE SECTOR(S) [OBS-5]"},
    {0x32, 0x32, "WRITE LONG(w/ retry) [OBS-4]"},
    {0x33, 0x33, "WRITE LONG(w/o retry) [OBS-4]"},
    {0x34, 0x34, "WRITE SECTORS(S) EXT"},
    {0x35, 0x35, "WRITE DMA EXT"},
    {0x36, 0x36, "WRITE DMA QUEUED EXT"},
    {0x37, 0x37, "SET MAX ADDRESS EXT"},
    {0x38, 0x38, "CFA WRITE SECTORS WITHOUT ERASE"},
    {0x39, 0x39, "WRITE MULTIPLE EXT"},
    {0x3a, 0x3a, "WRITE STREAM DMA"},
    {0x3b, 0x3b, "WRITE STREAM PIO"},
    {0x3c, 0x3c, "WRITE VERIFY [OBS-4]"},
    {0x3d, 0x3d, "WRITE DMA FUA EXT"},
    {0x3e, 0x3e, "WRITE DMA QUEUED FUA EXT"},
    {0x3f, 0x3f, "WRITE LOG EXT"},
    {0x40, 0x40, "READ VERIFY SECTOR(S)"},
    {0x41, 0x41, "READ VERIFY SECTOR(S) [OBS-5]"},
    {0x42, 0x42, "READ VERIFY SECTOR(S) EXT"},
    {0x43, 0x4f, "[RESERVED]"},
    {0x50, 0x50, "FORMAT TRACK [OBS-4]"},
    {0x51, 0x51, "CONFIGURE STREAM"},
    {0x52, 0x5f, "[RESERVED]"},
    {0x60, 0x67, "[RESERVED FOR SERIAL ATA]"},
    {0x68, 0x6f, "[RESERVED]"},
    {0x70, 0x70, "SEEK [OBS-7]"},
    {0x71, 0x7f, "SEEK [RET-4]"},
    {0x80, 0x86, "[VENDOR SPECIFIC]"},
    {0x87, 0x87, "CFA TRANSLATE SECTOR [VS IF NO CFA]"},
    {0x88, 0x8f, "[VENDOR SPECIFIC]"},
    {0x90, 0x90, "EXECUTE DEVICE DIAGNOSTIC"},
    {0x91, 0x91, "INITIALIZE DEVICE PARAMETERS [OBS-6]"},
    {0x92, 0x92, "DOWNLOAD MICROCODE"},
    {0x93, 0x93, "[RESERVED]"},
    {0x94, 0x94, "STANDBY IMMEDIATE [RET-4]"},
    {0x95, 0x95, "IDLE IMMEDIATE [RET-4]"},
    {0x96, 0x96, "STANDBY [RET-4]"},
    {0x97, 0x97, "IDLE [RET-4]"},
    {0x98, 0x98, "CHECK POWER MODE [RET-4]"},
    {0x99, 0x99, "SLEEP [RET-4]"},
    {0x9a, 0x9a, "[VENDOR SPECIFIC]"},
    {0x9b, 0x9f, "[RESERVED]"},
    {0xa0, 0xa0, "PACKET"},
    {0xa1, 0xa1, "IDENTIFY PACKET DEVICE"},
    {0xa2, 0xa2, "SERVICE"},
    {0xa3, 0xaf, "[RESERVED]"},
    {0xb0, 0xb0, "SMART"},
    {0xb1, 0xb1, "DEVICE CONFIGURATION"},
    {0xb2, 0xb7, "[RESERVED]"},
    {0xb8, 0xbf, "[RESERVED FOR COMPACTFLASH ASSOCIATION]"},
    {0xc0, 0xc0, "CFA ERASE SECTORS [VS IF NO CFA]"},
    {0xc1, 0xc3, "[VENDOR SPECIFIC]"},
    {0xc4, 0xc4, "READ MULTIPLE"},
    {0xc5, 0xc5, "WRITE MULTIPLE"},
    {0xc6, 0xc6, "SET MULTIPLE MODE"},
    {0xc7, 0xc7, "READ DMA QUEUED"},
    {0xc8, 0xc8, "READ DMA"},
    {0xc9, 0xc9, "READ DMA [OBS-5]"},
    {0xca, 0xca, "WRITE DMA"},
    {0xcb, 0xcb, "WRITE DMA [OBS-5]"},
    {0xcc, 0xcc, "WRITE DMA QUEUED"},
    {0xcd, 0xcd, "CFA WRITE MULTIPLE WITHOUT ERASE"},
    {0xce, 0xce, "WRITE MULTIPLE FUA EXT"},
    {0xcf, 0xd0, "[RESERVED]"},
    {0xd1, 0xd1, "CHECK MEDIA CARD TYPE"},
    {0xd2, 0xd4, "[RESERVED FOR MEDIA CARD PASS THROUGH]"},
    {0xd5, 0xd9, "[RESERVED]"},
    {0xda, 0xda, "GET MEDIA STATUS"},
    {0xdb, 0xdb, "ACKNOWLEDGE MEDIA CHANGE [RET-4]"},
    {0xdc, 0xdc, "BOOT POST-BOOT [RET-4]"},
    {0xdd, 0xdd, "BOOT PRE-BOOT [RET-4]"},
    {0xde, 0xde, "MEDIA LOCK"},
    {0xdf, 0xdf, "MEDIA UNLOCK"},
    {0xe0, 0xe0, "STANDBY IMMEDIATE"},
    {0xe1, 0xe1, "IDLE IMMEDIATE"},
    {0xe2, 0xe2, "STANDBY"},
    {0xe3, 0xe3, "IDLE"},
    {0xe4, 0xe4, "READ BUFFER"},
    {0xe5, 0xe5, "CHECK POWER MODE"},
    {0xe6, 0xe6, "SLEEP"},
    {0xe7, 0xe7, "FLUSH CACHE"},
    {0xe8, 0xe8, "WRITE BUFFER"},
    {0xe9, 0xe9, "WRITE SAME [RET-4]"},
    {0xea, 0xea, "FLUSH CACHE EXIT"},
    {0xeb, 0xeb, "[RESERVED]"},
    {0xec, 0xec, "IDENTIFY DEVICE"},
    {0xed, 0xed, "MEDIA EJECT"},
    {0xee, 0xee, "IDENTIFY DEVICE DMA [OBS-4]"},
    {0xef, 0xef, "SET FEATURES"},
    {0xf0, 0xf0, "[VENDOR SPECIFIC]"},
    {0xf1, 0xf1, "SECURITY SET PASSWORD"},
    {0xf2, 0xf2, "SECURITY UNLOCK"},
    {0xf3, 0xf3, "SECURITY ERASE PREPARE"},
    {0xf4, 0xf4, "SECURITY ERASE UNIT"},
    {0xf5, 0xf5, "SECURITY FREEZE LOCK"},
    {0xf6, 0xf6, "SECURITY DISABLE PASSWORD"},
    {0xf7, 0xf7, "[VENDOR SPECIFIC]"},
    {0xf8, 0xf8, "READ NATIVE MAX ADDRESS"},
    {0xf9, 0xf9, "SET MAX"},
    {0xfa, 0xff, "[VENDOR SPECIFIC]"},
};

// Expands the runs into one slot per code at compile time. A code left out of the runs stays null,
// and where runs overlap the later one wins without any diagnostic.
constexpr std::array<const char*, 256> MakeCommandNames() {
    std::array<const char*, 256> names{};
    // The counter is an int because the last run ends at 0xff: an 8-bit counter would wrap to 0
    // and the loop would not end.
    for (const NameRange& r : kCommandNameRanges)
        for (int code = r.first; code <= r.last; ++code) names[static_cast<std::size_t>(code)] = r.name;
    return names;
}

constexpr std::array<const char*, 256> kAtaCommandNames = MakeCommandNames();

// Finds gaps left by MakeCommandNames. Overlapping runs pass, because the slot is still filled.
constexpr bool EveryCodeNamed() {
    for (const char* name : kAtaCommandNames)
        if (name == nullptr) return false;
    return true;
}
// A gap in the runs stops the build here, which is what lets ataCommandName return a table entry
// without a null check.
static_assert(EveryCodeNamed());

// Names one Features value of a command that has subcommands. The tables need not be sorted,
// because FindSub scans them from the start.
struct SubcommandName {
    std::uint8_t features;
    const char* name;
};

constexpr SubcommandName kNopNames[] = {
    {0x00, "NOP [Abort queued commands]"},
    {0x01, "NOP [Don't abort queued commands]"},
};
constexpr SubcommandName kDownloadNames[] = {
    {0x01, "DOWNLOAD MICROCODE [Temporary]"},
    {0x07, "DOWNLOAD MICROCODE [Save]"},
};
// The rows cover 0xd0 to 0xdb without a gap; ataCommandName words the values outside them as
// reserved or vendor specific.
constexpr SubcommandName kSmartNames[] = {
    {0xd0, "SMART READ DATA"},
    {0xd1, "SMART READ ATTRIBUTE THRESHOLDS [OBS-4]"},
    {0xd2, "SMART ENABLE/DISABLE ATTRIBUTE AUTOSAVE"},
    {0xd3, "SMART SAVE ATTRIBUTE VALUES [OBS-6]"},
    {0xd4, "SMART EXECUTE OFF-LINE IMMEDIATE"},
    {0xd5, "SMART READ LOG"},
    {0xd6, "SMART WRITE LOG"},
    {0xd7, "SMART WRITE ATTRIBUTE THRESHOLDS [NS, OBS-4]"},
    {0xd8, "SMART ENABLE OPERATIONS"},
    {0xd9, "SMART DISABLE OPERATIONS"},
    {0xda, "SMART RETURN STATUS"},
    {0xdb, "SMART EN/DISABLE AUTO OFFLINE [NS (SFF-8035i)]"},
};
constexpr SubcommandName kDeviceConfigurationNames[] = {
    {0xc0, "DEVICE CONFIGURATION RESTORE"},
    {0xc1, "DEVICE CONFIGURATION FREEZE LOCK"},
    {0xc2, "DEVICE CONFIGURATION IDENTIFY"},
    {0xc3, "DEVICE CONFIGURATION SET"},
};
// Features selects the form of the command here; values other than 0x22 and 0xdd come out as
// "WRITE SAME [Invalid subcommand] [RET-4]".
constexpr SubcommandName kWriteSameNames[] = {
    {0x22, "WRITE SAME [Start specified] [RET-4]"},
    {0xdd, "WRITE SAME [Start unspecified] [RET-4]"},
};
// SetFeaturesNames.
constexpr SubcommandName kSetFeaturesNames[] = {
    {0x01, "SET FEATURES [Enable 8-bit PIO]"},
    {0x02, "SET FEATURES [Enable write cache]"},
    {0x03, "SET FEATURES [Set transfer mode]"},
    {0x04, "SET FEATURES [Enable auto DR] [OBS-4]"},
    {0x05, "SET FEATURES [Enable APM]"},
    {0x06, "SET FEATURES [Enable Pwr-Up In Standby]"},
    {0x07, "SET FEATURES [Set device spin-up]"},
    {0x09, "SET FEATURES [Reserved (address offset)]"},
    {0x0a, "SET FEATURES [Enable CFA power mode 1]"},
    {0x10, "SET FEATURES [Reserved for Serial ATA]"},
    {0x20, "SET FEATURES [Set Time-ltd R/W WCT]"},
    {0x21, "SET FEATURES [Set Time-ltd R/W EH]"},
    {0x31, "SET FEATURES [Disable Media Status Notf]"},
    {0x33, "SET FEATURES [Disable retry] [OBS-4]"},
    {0x42, "SET FEATURES [Enable AAM]"},
    {0x43, "SET FEATURES [Set Max Host I/F S Times]"},
    {0x44, "SET FEATURES [Length of VS data] [OBS-4]"},
    {0x54, "SET FEATURES [Set cache segs] [OBS-4]"},
    {0x55, "SET FEATURES [Disable read look-ahead]"},
    {0x5d, "SET FEATURES [Enable release interrupt]"},
    {0x5e, "SET FEATURES [Enable SERVICE interrupt]"},
    {0x66, "SET FEATURES [Disable revert defaults]"},
    {0x77, "SET FEATURES [Disable ECC] [OBS-4]"},
    {0x81, "SET FEATURES [Disable 8-bit PIO]"},
    {0x82, "SET FEATURES [Disable write cache]"},
    {0x84, "SET FEATURES [Disable auto DR] [OBS-4]"},
    {0x85, "SET FEATURES [Disable APM]"},
    {0x86, "SET FEATURES [Disable Pwr-Up In Standby]"},
    {0x88, "SET FEATURES [Disable ECC] [OBS-4]"},
    {0x89, "SET FEATURES [Reserved (address offset)]"},
    {0x8a, "SET FEATURES [Disable CFA power mode 1]"},
    {0x90, "SET FEATURES [Reserved for Serial ATA]"},
    {0x95, "SET FEATURES [Enable Media Status Notf]"},
    {0x99, "SET FEATURES [Enable retries] [OBS-4]"},
    {0x9a, "SET FEATURES [Set max avg curr] [OBS-4]"},
    {0xaa, "SET FEATURES [Enable read look-ahead]"},
    {0xab, "SET FEATURES [Set max prefetch] [OBS-4]"},
    {0xbb, "SET FEATURES [4 bytes VS data] [OBS-4]"},
    {0xc2, "SET FEATURES [Disable AAM]"},
    {0xcc, "SET FEATURES [Enable revert to defaults]"},
    {0xdd, "SET FEATURES [Disable release interrupt]"},
    {0xde, "SET FEATURES [Disable SERVICE interrupt]"},
    {0xe0, "SET FEATURES [Obsolete subcommand]"},
};
// Adding or removing a row has to be matched here, so that a row lost in an edit stops the build.
static_assert(sizeof kSetFeaturesNames / sizeof kSetFeaturesNames[0] == 43);
constexpr SubcommandName kSetMaxNames[] = {
    {0x00, "SET MAX ADDRESS [OBS-6]"},    {0x01, "SET MAX SET PASSWORD"}, {0x02, "SET MAX LOCK"},
    {0x03, "SET MAX UNLOCK"},             {0x04, "SET MAX FREEZE LOCK"},
};

// Takes the array by reference so that N is deduced and the scan cannot run past the table.
// Returns nullptr when the value has no row, and the first row's name if a value is repeated.
template <std::size_t N>
const char* FindSub(const SubcommandName (&table)[N], std::uint8_t features) {
    for (const SubcommandName& s : table)
        if (s.features == features) return s.name;
    return nullptr;
}

// Replaces FindSub's null by the caller's fallback text, so the result is non-null as long as
// other is.
template <std::size_t N>
const char* SubOr(const SubcommandName (&table)[N], std::uint8_t features, const char* other) {
    const char* name = FindSub(table, features);
    return name != nullptr ? name : other;
}

// Error register bit names, bit 7 first.
constexpr const char* kAbrt = "ABRT";
constexpr const char* kUnc = "UNC";
constexpr const char* kMc = "MC";
constexpr const char* kIdnf = "IDNF";
constexpr const char* kMcr = "MCR";
constexpr const char* kNm = "NM";
constexpr const char* kAmnf = "AMNF";
constexpr const char* kIcrc = "ICRC";
constexpr const char* kCcto = "CCTO";
constexpr const char* kWp = "WP";
constexpr const char* kObs = "obs";

// In the kBits arrays the index is 7 minus the bit number: ABRT at index 5 is bit 2 (0x04) and
// TK0NF at index 6 is bit 1 (0x02). A null entry is a bit with no name for the command.
constexpr const char* kBitsRecalibrate[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, kAbrt, "TK0NF", nullptr};
// Error 0x50 has bits 6 and 4 set, which picks indexes 1 and 3: UNC and IDNF.
constexpr const char* kBitsRead[8] = {nullptr, kUnc, kMc, kIdnf, kMcr, kAbrt, kNm, kAmnf};
constexpr const char* kBitsReadLong[8] = {nullptr, nullptr, nullptr, kIdnf, nullptr, kAbrt, nullptr, kAmnf};
// Differs from kBitsRead at the two ends: bit 7 is ICRC, and bit 0 is CCTO instead of AMNF.
constexpr const char* kBitsReadStreamDma[8] = {kIcrc, kUnc, kMc, kIdnf, kMcr, kAbrt, kNm, kCcto};
// As kBitsReadStreamDma, except that bit 7 has no name.
constexpr const char* kBitsReadStreamPio[8] = {nullptr, kUnc, kMc, kIdnf, kMcr, kAbrt, kNm, kCcto};
// Bit 6 is WP here and UNC in kBitsReadStreamDma, so the same Error value reads differently by
// direction: 0x40 is UNC on a stream read and WP on a stream write.
constexpr const char* kBitsWriteStreamDma[8] = {kIcrc, kWp, kMc, kIdnf, kMcr, kAbrt, kNm, kCcto};
constexpr const char* kBitsWriteStreamPio[8] = {nullptr, kWp, kMc, kIdnf, kMcr, kAbrt, kNm, kCcto};
constexpr const char* kBitsReadDma[8] = {kIcrc, kUnc, kMc, kIdnf, kMcr, kAbrt, kNm, kAmnf};
// Unlike in kBitsWriteDma, bits 7 and 0 have no name.
constexpr const char* kBitsWrite[8] = {nullptr, kWp, kMc, kIdnf, kMcr, kAbrt, kNm, nullptr};
constexpr const char* kBitsWriteLong[8] = {nullptr, nullptr, nullptr, kIdnf, nullptr, kAbrt, nullptr, nullptr};
// Bit 6 is UNC, where kBitsWrite and kBitsWriteDma have WP.
constexpr const char* kBitsWriteVerify[8] = {nullptr, kUnc, nullptr, kIdnf, nullptr, kAbrt, nullptr, kAmnf};
// Bits 7 to 4 form a four-bit number, not four flags: Error 0x54 has bits 6, 4 and 2 set, which
// names sense key bits 2 and 0 (key 5) and ABRT.
constexpr const char* kBitsPacket[8] = {"Sense key (bit 3)", "Sense key (bit 2)", "Sense key (bit 1)",
                                        "Sense key (bit 0)", nullptr, kAbrt, "EOM", "ILI"};
constexpr const char* kBitsAbortOnly[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, kAbrt, nullptr, nullptr};
// Holds the same names as kBitsSmartRead, just as kBitsWriteLogExt matches kBitsSmartWriteLog.
// They are separate arrays, so a change to one leaves its twin as it was.
constexpr const char* kBitsReadLogExt[8] = {nullptr, kUnc, nullptr, kIdnf, nullptr, kAbrt, nullptr, kObs};
constexpr const char* kBitsWriteLogExt[8] = {nullptr, nullptr, nullptr, kIdnf, nullptr, kAbrt, nullptr, kObs};
constexpr const char* kBitsSmartOffline[8] = {nullptr, nullptr, nullptr, kIdnf, nullptr, kAbrt, nullptr, nullptr};
constexpr const char* kBitsSmartWriteLog[8] = {nullptr, nullptr, nullptr, kIdnf, nullptr, kAbrt, nullptr, kObs};
constexpr const char* kBitsSmartRead[8] = {nullptr, kUnc, nullptr, kIdnf, nullptr, kAbrt, nullptr, kObs};
constexpr const char* kBitsWriteDma[8] = {kIcrc, kWp, kMc, kIdnf, kMcr, kAbrt, kNm, kAmnf};

// Lies outside the 0 to 255 range of a Features byte, so it cannot be mistaken for a real value;
// this needs features in ErrorBitRow to be an int.
constexpr int kAnyFeatures = -1;

// Ties an AtaErrorBits to a command. AtaErrorBitsFor hands out a pointer to the bits member, so
// the rows must live as long as the program.
struct ErrorBitRow {
    std::uint8_t command;
    int features;  // kAnyFeatures, or the Features value of a B0h/B1h row
    AtaErrorBits bits;
};

// The reference parameter accepts arrays of exactly eight names, so one of another length fails to
// compile. Just the pointer is stored, so the array must have static storage, as the kBits arrays
// do.
constexpr AtaErrorBits Bits(const char* const (&names)[8], bool lba, bool sectors) { return {names, lba, sectors}; }

// AtaErrorBitNames: one row per command; SMART and DEVICE CONFIGURATION by their Features.
constexpr ErrorBitRow kAtaErrorBitNames[] = {
    {0x10, kAnyFeatures, Bits(kBitsRecalibrate, false, false)},
    {0x20, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x21, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x24, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x29, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0xc4, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x22, kAnyFeatures, Bits(kBitsReadLong, true, false)},
    {0x23, kAnyFeatures, Bits(kBitsReadLong, true, false)},
    {0x2a, kAnyFeatures, Bits(kBitsReadStreamDma, true, true)},
    {0x2b, kAnyFeatures, Bits(kBitsReadStreamPio, true, true)},
    {0x3a, kAnyFeatures, Bits(kBitsWriteStreamDma, true, true)},
    {0x3b, kAnyFeatures, Bits(kBitsWriteStreamPio, true, true)},
    {0x25, kAnyFeatures, Bits(kBitsReadDma, true, true)},
    {0x26, kAnyFeatures, Bits(kBitsReadDma, true, false)},
    {0xc7, kAnyFeatures, Bits(kBitsReadDma, true, false)},
    {0xc8, kAnyFeatures, Bits(kBitsReadDma, true, true)},
    {0xc9, kAnyFeatures, Bits(kBitsReadDma, true, false)},
    {0x30, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0x31, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0x34, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0x39, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0xc5, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0xce, kAnyFeatures, Bits(kBitsWrite, true, false)},
    {0x32, kAnyFeatures, Bits(kBitsWriteLong, true, false)},
    {0x33, kAnyFeatures, Bits(kBitsWriteLong, true, false)},
    {0x3c, kAnyFeatures, Bits(kBitsWriteVerify, true, false)},
    {0x40, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x41, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0x42, kAnyFeatures, Bits(kBitsRead, true, false)},
    {0xa0, kAnyFeatures, Bits(kBitsPacket, false, false)},
    {0xa1, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0xef, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0x00, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0xc6, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0xe4, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0xe8, kAnyFeatures, Bits(kBitsAbortOnly, false, false)},
    {0x2f, kAnyFeatures, Bits(kBitsReadLogExt, false, false)},
    {0x3f, kAnyFeatures, Bits(kBitsWriteLogExt, false, false)},
    {0xb0, 0xd4, Bits(kBitsSmartOffline, false, false)},
    {0xb0, 0xd6, Bits(kBitsSmartWriteLog, false, false)},
    {0xb0, 0xd0, Bits(kBitsSmartRead, false, false)},
    {0xb0, 0xd1, Bits(kBitsSmartRead, false, false)},
    {0xb0, 0xd5, Bits(kBitsSmartRead, false, false)},
    {0xb0, 0xd2, Bits(kBitsAbortOnly, false, false)},
    {0xb0, 0xd3, Bits(kBitsAbortOnly, false, false)},
    {0xb0, 0xd8, Bits(kBitsAbortOnly, false, false)},
    {0xb0, 0xd9, Bits(kBitsAbortOnly, false, false)},
    {0xb0, 0xda, Bits(kBitsAbortOnly, false, false)},
    {0xb0, 0xdb, Bits(kBitsAbortOnly, false, false)},
    {0xb1, 0xc0, Bits(kBitsAbortOnly, false, false)},
    {0xca, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
    {0xcb, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
    {0x35, kAnyFeatures, Bits(kBitsWriteDma, true, true)},
    {0x3d, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
    {0xcc, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
    {0x36, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
    {0x3e, kAnyFeatures, Bits(kBitsWriteDma, true, false)},
};

struct PhyName {
    std::uint16_t id;
    const char* name;
};

// The ids have holes, for example 0x00c, 0x00e and 0x011, so the table is searched by id and not
// indexed. The rows from 0xc00 are the port multiplier counters.
constexpr PhyName kPhyEventNames[] = {
    {0x001, "Command failed and ICRC error bit set to one in Error register"},
    {0x002, "R_ERRP response for Data FIS"},
    {0x003, "R_ERRP response for Device-to-Host Data FIS"},
    {0x004, "R_ERRP response for Host-to-Device Data FIS"},
    {0x005, "R_ERRP response for non-Data FIS"},
    {0x006, "R_ERRP response for Device-to-Host non-Data FIS"},
    {0x007, "R_ERRP response for Host-to-Device non-Data FIS"},
    {0x008, "Device-to-Host non-Data FIS retries"},
    {0x009, "Transitions from drive PHYRDY to drive PHYRDYn"},
    {0x00a, "Signature Device-to-Host Register FISes sent due to a COMRESET"},
    {0x00b, "CRC errors within a Host-to-Device FIS"},
    {0x00d, "Non-CRC errors within a Host-to-Device FIS"},
    {0x00f, "R_ERRP response for Host-to-Device Data FIS due to CRC errors"},
    {0x010, "R_ERRP response for Host-to-Device Data FIS due to non-CRC errors"},
    {0x012, "R_ERRP response for Host-to-Device non-Data FIS due to CRC errors"},
    {0x013, "R_ERRP   response  for  Host-to-Device  non-Data  FIS  due  to  non-CRC errors"},
    {0xc00, "(Port Multiplier) Host-to-Device non-Data FIS R_ERRP ending status due to collision"},
    {0xc01, "(Port Multiplier) Signature Register - Device-to-Host FISes"},
    {0xc02, "(Port Multiplier) Corrupt CRC propagation of Device-to-Host FISes"},
};
// The header publishes the count as a constant; this ties it to the rows.
static_assert(sizeof kPhyEventNames / sizeof kPhyEventNames[0] == kPhyEventNameCount);

}  // namespace

// Commands whose Features register selects a subcommand are looked up in their own tables; the
// rest take the plain name. The result is non-null for any pair of inputs: the SubOr calls pass a
// literal fallback and the 256-entry table has no null slot.
const char* ataCommandName(std::uint8_t command, std::uint8_t features) {
    switch (command) {
        case 0x00:
            return SubOr(kNopNames, features, "NOP [Reserved subcommand]");
        case 0x92:
            // Just 0x01 and 0x07 have a name; 0x03, for example, comes out as the reserved text.
            return SubOr(kDownloadNames, features, "DOWNLOAD MICROCODE [Reserved subcommand]");
        case 0xb0:
            // The fallback depends on the value: 0xdc, just past the table, is reserved, while
            // 0xe0 and up are vendor specific. Values below 0xd0 are reserved as well.
            return SubOr(kSmartNames, features,
                         features < 0xe0 ? "[Reserved SMART command]" : "[Vendor specific SMART command]");
        case 0xb1:
            return SubOr(kDeviceConfigurationNames, features, "DEVICE CONFIGURATION [Reserved command]");
        case 0xe9:
            return SubOr(kWriteSameNames, features, "WRITE SAME [Invalid subcommand] [RET-4]");
        case 0xef:
            // The same split with the border at 0xf0: 0xe1 gives the reserved text and 0xf0 the
            // CFA one.
            return SubOr(kSetFeaturesNames, features,
                         features < 0xf0 ? "SET FEATURES [Reserved subcommand]" : "SET FEATURES [Reserved for CFA]");
        case 0xf9:
            return SubOr(kSetMaxNames, features, "[Reserved SET MAX command]");
        default:
            // An 8-bit index cannot leave the 256 entries, so no range check is needed.
            return kAtaCommandNames[command];
    }
}

// Returns the first row that fits the command and, where the row asks for one, the Features value.
// A kAnyFeatures row fits whatever Features holds, so placing one before the specific rows of the
// same command would hide them.
const AtaErrorBits* AtaErrorBitsFor(std::uint8_t command, std::uint8_t features) {
    for (const ErrorBitRow& row : kAtaErrorBitNames) {
        if (row.command != command) continue;
        // Command 0xb0 with Features 0xd7 fails this test on all its rows and ends in nullptr. So
        // does 0xb1 with 0xc1, because its one row is for 0xc0.
        if (row.features != kAnyFeatures && row.features != features) continue;
        return &row.bits;
    }
    return nullptr;
}

// Counts distinct command codes, not rows: the eleven 0xb0 rows add one, so the 57 rows give 47.
std::size_t AtaErrorBitCommandCount() {
    // One flag per possible code makes the count independent of the row order.
    bool seen[256] = {};
    std::size_t count = 0;
    for (const ErrorBitRow& row : kAtaErrorBitNames) {
        if (seen[row.command]) continue;
        seen[row.command] = true;
        ++count;
    }
    return count;
}

// The table's ids fit in 12 bits but the comparison uses all 16, so the caller has to clear bits
// 15-12 first: 0x1001 finds nothing where 0x001 does.
const char* PhyEventName(std::uint16_t counterId) {
    for (const PhyName& p : kPhyEventNames)
        if (p.id == counterId) return p.name;
    return nullptr;
}
