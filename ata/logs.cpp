/*
 * Reads a disk's ATA logs and turns their raw pages into the console report. A fetch function asks
 * the log directory for a page count where the log can span several pages, reads the pages into a
 * zeroed buffer, and passes them to a print function, which formats the whole text into a string
 * before printing it. The formatters work on page bytes alone and send no commands, so they can
 * run on a saved page. SMART READ LOG and READ LOG EXT share one command builder, and both
 * self-test logs share one formatter driven by a layout record.
 */
#include "ata/logs.h"

#include <cstring>
#include <new>
#include <span>

#include "ata/command_names.h"
#include "ata/identify_smart.h"
#include "ata/report_text.h"
#include "common/bytes.h"
#include "common/text.h"
#include "device/ata_passthrough.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"

namespace {

constexpr std::uint8_t kAtaSmart = 0xb0;
constexpr std::uint8_t kSmartReadLog = 0xd5;
constexpr std::uint8_t kAtaReadLogExt = 0x2f;
// SMART commands carry this signature in the middle and high LBA bytes. The low byte is left zero
// so that the log address can be or-ed in: log 06h gives C24F06h.
constexpr std::uint64_t kSmartSignature = 0xc24f00;

// A zero-filled buffer, or none when the memory is not there.
std::unique_ptr<std::uint8_t[]> ZeroedBuffer(std::size_t size) {
    // The trailing () is what zeroes the array. With nothrow a failed allocation yields a null
    // pointer instead of an exception, so callers test the result.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; as a plain int, a top byte of 80h or more shifted by 24
// would run into the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint64_t Le48(const std::uint8_t* p) { return std::uint64_t{Le32(p)} | (std::uint64_t{Le16(p + 4)} << 32); }

bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The text goes through "%s" and is not itself the format, because reports contain percent signs,
// such as "90%" in the self-test table.
void PrintText(const std::string& text) {
    if (!text.empty()) ConsolePrint("%s", text.c_str());
}

// Common path of both read commands. The caller's buffer must hold pages times kAtaLogPageSize
// bytes. The page limits follow the count field, 8 bits for SMART READ LOG and 16 for READ LOG
// EXT; a larger value would be cut to a different count while the transfer length still used the
// full one. Sender errors are all folded into 1.
int ReadLogPages(int fd, bool gpl, std::uint8_t logAddress, std::uint32_t pages, std::uint8_t* buffer) {
    if (pages == 0 || pages > 0xffff || (!gpl && pages > 0xff)) return 1;
    AtaCmdFis fis = gpl ? AtaCmdFis::Make(kAtaReadLogExt, 0, static_cast<std::uint16_t>(pages), logAddress, 0xa0)
                        : AtaCmdFis::Make(kAtaSmart, kSmartReadLog, static_cast<std::uint16_t>(pages),
                                          kSmartSignature | logAddress, 0xa0);
    return AtaSendCommand(fd, &fis, buffer, pages * static_cast<std::uint32_t>(kAtaLogPageSize)) == 0 ? 0 : 1;
}

// Looks up a log's length in the directory page, where the 16-bit entry for address N sits at byte
// 2N, so address 3 is read from bytes 6 and 7. The SMART directory's count is the low byte alone,
// which also keeps it within the limit of ReadLogPages. A count of 0 is still success here, and
// the callers treat it as an empty log. On failure *pages is left unchanged.
int LogPages(int fd, bool gpl, std::uint8_t logAddress, std::uint32_t* pages) {
    std::uint8_t directory[kAtaLogPageSize] = {};
    if (ReadLogPages(fd, gpl, kLogDirectory, 1, directory) != 0) {
        ConsolePrint(gpl ? "Get GPL LogAddress=%d length failed!\n" : "Get SL LogAddress=%d length failed!\n",
                     logAddress);
        return 1;
    }
    std::uint16_t entry = Le16(directory + std::size_t{logAddress} * 2);
    *pages = gpl ? entry : (entry & 0xffu);
    return 0;
}

// ---------------------------------------------------------------- error descriptions

constexpr std::uint8_t kStatusDeviceFault = 0x20;
constexpr std::uint8_t kStatusError = 0x01;

// "Device Fault; Error: UNC, ABRT" and the like into text, or false when the failing command
// has no description.
bool DescribeRegisters(std::uint8_t command, std::uint8_t features, std::uint8_t error, std::uint8_t status,
                       char* text, std::size_t size, const AtaErrorBits** rowOut) {
    // The row found here depends on the failing command and its features, since the same error bit
    // can have different names for different commands. *rowOut is set only when a row exists.
    const AtaErrorBits* row = AtaErrorBitsFor(command, features);
    if (row == nullptr) return false;
    *rowOut = row;
    text[0] = '\0';
    if (status & kStatusDeviceFault) {
        AppendText(text, size, "Device Fault");
        if (status & kStatusError) AppendText(text, size, "; ");
    }
    if (status & kStatusError) {
        AppendText(text, size, "Error: ");
        bool first = true;
        // The names are stored with bit 7 first, hence the index 7 - bit. Error 44h has bits 6 and
        // 2 set and so picks entries 1 and 5, joined by a comma. A set bit without a name is
        // passed over and does not disturb the comma.
        for (int bit = 7; bit >= 0; --bit) {
            const char* name = row->bitNames[7 - bit];
            if (name == nullptr || !((error >> bit) & 1)) continue;
            AppendText(text, size, "%s%s", first ? "" : ", ", name);
            first = false;
        }
    }
    return true;
}

// Returns an empty string the caller owns. The new array is not zeroed, so the terminator must be
// written before anything is appended.
std::unique_ptr<char[]> NewText(std::size_t size) {
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return nullptr;
    }
    text[0] = '\0';
    return text;
}

// ---------------------------------------------------------------- SMART error log

const char* DeviceStateText(std::uint8_t state) {
    // The low four bits select the state and the high four are ignored: 8Bh is read as 11 and
    // reported as vendor specific, while 5 to 10 are reserved.
    switch (state & 0x0f) {
        case 0: return "in an unknown state";
        case 1: return "sleeping";
        case 2: return "in standby mode";
        case 3: return "active or idle";
        case 4: return "doing SMART Offline or Self-test";
        default: return (state & 0x0f) <= 10 ? "in a reserved state" : "in a vendor specific state";
    }
}

// An entry is five 12-byte command records in bytes 0 to 59 followed by a 30-byte error record.
// Five entries after the 2-byte page header end at 2 + 5 * 90 = 452, where the error count begins.
constexpr std::size_t kErrorEntrySize = 90;
constexpr std::size_t kErrorEntriesPerPage = 5;
constexpr std::size_t kCommandRecordSize = 12;

// Prints one entry: bytes 61 to 67 are the registers after the failure, 68 to 86 the extended
// error bytes, 87 the device state and 88 to 89 the power-on hours. The registers are stored with
// the status last but printed second, so the argument order differs from the byte order.
void FormatErrorEntry(const std::uint8_t* e, int number, std::string* out) {
    std::uint16_t hours = Le16(e + 88);
    AppendReport(out, "Error %d occurred at disk power-on lifetime: %d hours (%d days + %d hours)\n", number, hours,
                 hours / 24, hours % 24);
    AppendReport(out, "  When the command that caused the error occurred, the device was %s.\n\n",
                 DeviceStateText(e[87]));
    AppendReport(out, "  After command completion occurred, registers were:\n");
    AppendReport(out, "  ER ST SC SN CL CH DH\n");
    AppendReport(out, "  -- -- -- -- -- -- --\n");
    AppendReport(out, "  %02x %02x %02x %02x %02x %02x %02x", e[61], e[67], e[62], e[63], e[64], e[65], e[66]);
    // No description is normal for a command without a row in the error table; the register line
    // then stands alone.
    if (std::unique_ptr<char[]> description = ataErrorDescription(e)) AppendReport(out, "  %s", description.get());
    AppendReport(out, "\n\n  Extended_error code: \n");
    const std::uint8_t* x = e + 68;
    AppendReport(out,
                 "  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x "
                 "%02x\n",
                 x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13], x[14], x[15],
                 x[16], x[17], x[18]);
    AppendReport(out, "\n");
    AppendReport(out, "  Commands leading to the command that caused the error were:\n");
    AppendReport(out, "  CR FR SC SN CL CH DH DC   Powered_Up_Time  Command/Feature_Name\n");
    AppendReport(out, "  -- -- -- -- -- -- -- --  ----------------  --------------------\n");
    // Records are stored oldest first, so counting down lists the failing command, record 4, at
    // the top. All-zero records are slots no command filled.
    for (int r = 4; r >= 0; --r) {
        const std::uint8_t* c = e + static_cast<std::size_t>(r) * kCommandRecordSize;
        if (AllZero(c, kCommandRecordSize)) continue;
        char time[kDurationTextSize];
        // The timestamp is a 32-bit millisecond count, which is why the report says it wraps:
        // 4294967296 ms is 49.710 days.
        FormatDuration(Le32(c + 8), time, sizeof time);
        AppendReport(out, "  %02x %02x %02x %02x %02x %02x %02x %02x  %16s  %s\n", c[7], c[1], c[2], c[3], c[4], c[5],
                     c[6], c[0], time, ataCommandName(c[7], c[1]));
    }
}

// ---------------------------------------------------------------- extended error log

const char* ExtStateText(std::uint8_t state) {
    if (state == 0) return "Unknown";
    // Only the low four bits choose the word, while the caller prints the whole byte beside it, so
    // 13h appears as "Active/Idle[13]".
    switch (state & 0x0f) {
        case 0: return "Unknown";
        case 1: return "Sleep";
        case 2: return "Standby";
        case 3: return "Active/Idle";
        case 4: return "Executing SMART off-line or self-test";
        default: return (state & 0x0f) <= 10 ? "Reserved" : "Vendor specific";
    }
}

// Five 18-byte command records fill bytes 0 to 89 and a 34-byte error record the rest. Four
// entries after the 4-byte header end at 4 + 4 * 124 = 500, where the error count is read.
constexpr std::size_t kExtEntrySize = 124;
constexpr std::size_t kExtEntriesPerPage = 4;
constexpr std::size_t kExtCommandRecordSize = 18;

// LBA 47:0 of an extended record whose bytes are 7:0, 31:24, 15:8, 39:32, 23:16, 47:40.
std::uint64_t ExtLba(const std::uint8_t* p) {
    // The bytes 78 12 56 00 34 00 give 000012345678h. Reading them as a plain little-endian number
    // would give a wrong address, so Le48 must not be used on these records.
    return std::uint64_t{p[0]} | (std::uint64_t{p[2]} << 8) | (std::uint64_t{p[4]} << 16) | (std::uint64_t{p[1]} << 24) |
           (std::uint64_t{p[3]} << 32) | (std::uint64_t{p[5]} << 40);
}

// Prints one entry of the extended log. The error record starts at byte 90: error at 91, count at
// 92, LBA at 94, device at 100, status at 101, state at 121 and hours at 122.
void FormatExtErrorEntry(const std::uint8_t* e, std::string* out) {
    std::uint8_t state = e[121];
    AppendReport(out, "\nThe state of error found is %s[%x]:\n", ExtStateText(state), state);
    AppendReport(out, "Output error , Registers value and time are:\n");
    AppendReport(out, "SR   ER   DR   NR       LBA         lifetime(hours)\n- - - - - - - - - - - - - - - - - - - - - - - -\n");
    AppendReport(out, "%02x   %02x   %02x   %04x    ", e[101], e[91], e[100], Le16(e + 92));
    AppendReport(out, "%012llx", static_cast<unsigned long long>(ExtLba(e + 94)));
    AppendReport(out, "    %d", Le16(e + 122));
    if (std::unique_ptr<char[]> description = ataExtErrorDescription(e))
        AppendReport(out, "         %s\n", description.get());
    else
        AppendReport(out, "\n");
    AppendReport(out, "The first command is the error command \nThe five commands are lately command when error is found:\n");
    AppendReport(out, "CR    FR      DR    NR         LBA           Powered_Up_Time       Command/Feature_Name\n");
    AppendReport(out, "--    ----    --    ----   ------------      ---------------       --------------------\n");
    // Newest first, as in FormatErrorEntry, but records of zeros are printed too. The command is
    // byte 12 of a record, and the name lookup takes the low byte of the 16-bit features field.
    for (int r = 4; r >= 0; --r) {
        const std::uint8_t* c = e + static_cast<std::size_t>(r) * kExtCommandRecordSize;
        char time[kDurationTextSize];
        FormatDuration(Le32(c + 14), time, sizeof time);
        AppendReport(out, "%02x    %04x    %02x    %04x   ", c[12], Le16(c + 1), c[11], Le16(c + 3));
        AppendReport(out, "%012llx     ", static_cast<unsigned long long>(ExtLba(c + 5)));
        AppendReport(out, "%16s       %s", time, ataCommandName(c[12], c[1]));
        AppendReport(out, "\n");
    }
}

// ---------------------------------------------------------------- self-test logs

const char* SelfTestTypeText(std::uint8_t type) {
    // The texts are padded to one width because the table prints them with a plain %s; a new text
    // must have the same length to keep the columns aligned.
    switch (type) {
        case 0x00: return "Offline            ";
        case 0x01: return "Short offline      ";
        case 0x02: return "Extended offline   ";
        case 0x03: return "Conveyance offline ";
        case 0x04: return "Selective offline  ";
        case 0x7f: return "Abort offline test ";
        case 0x81: return "Short captive      ";
        case 0x82: return "Extended captive   ";
        case 0x83: return "Conveyance captive ";
        case 0x84: return "Selective captive  ";
        default:
            if ((type >= 0x40 && type <= 0x7e) || type >= 0xc0) return "Vendor offline     ";
            return "Reserved offline   ";
    }
}

const char* SelfTestStatusText(std::uint8_t result) {
    switch (result) {
        case 0: return "Completed without error      ";
        case 1: return "Aborted by host              ";
        case 2: return "Interrupted (host reset)     ";
        case 3: return "Fatal or unknown error       ";
        case 4: return "Completed: unknown failure   ";
        case 5: return "Completed: electrical failure";
        case 6: return "Completed: servo/seek failure";
        case 7: return "Completed: read failure      ";
        case 8: return "Completed: handling damage?? ";
        case 15: return "Self-test routine in progress";
        default: return "Unknown/reserved test status ";
    }
}

// Holds what differs between the two self-test logs, so that one formatter can walk both.
struct SelfTestLayout {
    std::size_t firstDescriptor;
    std::size_t descriptorSize;
    std::uint32_t slots;
    bool extended;  // 48-bit LBA, index at bytes 2-3, 8-bit revision
};

// The descriptors end at 2 + 21 * 24 = 506, before the index at byte 508.
constexpr SelfTestLayout kSmartSelfTestLayout{2, 24, 21, false};
// The descriptors end at 4 + 19 * 26 = 498, inside the single page.
constexpr SelfTestLayout kExtSelfTestLayout{4, 26, 19, true};

// Formats the table and returns a packed value: the number of failed tests in the low byte and the
// power-on hours of the newest failure from bit 8 up. Two failures, the newest at 1000 hours, give
// 2 + 1000 * 256 = 256002. At most 21 slots and 16-bit hours keep the value positive, so it cannot
// be confused with the -1 of ShowSelfTestLog. A wrong revision brings a warning and the table is
// still printed.
int FormatSelfTestLog(const SelfTestLayout& layout, const std::uint8_t* page, std::string* out) {
    int revision = layout.extended ? page[0] : Le16(page);
    std::uint32_t index = layout.extended ? Le16(page + 2) : page[508];
    if (layout.extended) {
        AppendReport(out, "SMART Extended Self-test log structure revision number %d\n", revision);
        if (revision != 1)
            AppendReport(out, "Warning: ATA Specification requires Extended self-test log structure revision number = 1\n");
        if (index == 0) {
            AppendReport(out, "No Extended self-tests have been logged.\n\n");
            return 0;
        }
    } else {
        AppendReport(out, "SMART Self-test log structure revision number %d\n", revision);
        if (revision != 1)
            AppendReport(out, "Warning: ATA Specification requires self-test log structure revision number = 1\n");
        if (index == 0) {
            AppendReport(out, "No self-tests have been logged. \n\n");
            return 0;
        }
    }
    int printed = 0;
    int errors = 0;
    int newestErrorHours = -1;
    // Newest first: the slot before the index, backwards around the ring.
    for (std::uint32_t k = 0; k < layout.slots; ++k) {
        // The index counts slots from 1. With index 3 and 21 slots, k = 0 gives slot 2, the third,
        // and k = 3 gives 20, stepping back over the start of the ring. Adding the slot count
        // first keeps the unsigned sum from dropping below zero, and the remainder keeps even an
        // out-of-range index inside the page.
        std::uint32_t slot = (index + layout.slots - 1 - k) % layout.slots;
        const std::uint8_t* d = page + layout.firstDescriptor + slot * layout.descriptorSize;
        if (AllZero(d, layout.descriptorSize)) continue;
        if (printed == 0)
            AppendReport(out, "Num  Test_Description    Status                  Remaining  LifeTime(hours)  "
                              "LBA_of_first_error\n");
        ++printed;
        // The high four bits are the result and the low four the part of the test left, in tens of
        // percent: 79h is a read failure with 90% remaining.
        std::uint8_t result = d[1] >> 4;
        std::uint16_t hours = Le16(d + 2);
        // Results 3 to 8 count as failures. Aborted, interrupted, running and unknown tests are
        // listed but do not enter the returned value.
        bool isError = result >= 3 && result <= 8;
        char lbaText[32] = "-";
        if (isError) {
            ++errors;
            // The walk goes from newest to oldest, so the first failure met is the newest. The
            // start value is -1 because 0 is a valid hour.
            if (newestErrorHours < 0) newestErrorHours = hours;
            std::uint64_t lba = layout.extended ? Le48(d + 5) : Le32(d + 5);
            std::uint64_t allOnes = layout.extended ? 0xffffffffffffull : 0xffffffffull;
            // Zero and all ones are taken as no address recorded, and the column keeps its "-".
            if (lba != 0 && lba != allOnes) {
                if (layout.extended)
                    FormatText(lbaText, sizeof lbaText, "0x%04x%08x", static_cast<unsigned>(lba >> 32),
                               static_cast<unsigned>(lba & 0xffffffffu));
                else
                    FormatText(lbaText, sizeof lbaText, "0x%08x", static_cast<unsigned>(lba));
            }
        }
        char remaining[8];
        FormatText(remaining, sizeof remaining, "%1d0%%", d[1] & 0x0f);
        AppendReport(out, "#%2d  %s %s %s  %8d         %s\n", printed, SelfTestTypeText(d[0]), SelfTestStatusText(result),
                     remaining, hours, lbaText);
    }
    return errors | ((newestErrorHours < 0 ? 0 : newestErrorHours) << 8);
}

// Reads one page of the chosen log and returns the packed value of FormatSelfTestLog, or -1 when
// the read failed.
int ShowSelfTestLog(int fd, bool extended) {
    std::uint8_t page[kAtaLogPageSize] = {};
    int read = extended ? ataReadLogGPL(fd, kLogExtSelfTest, 1, page) : ataReadLogSL(fd, kLogSmartSelfTest, 1, page);
    if (read != 0) {
        ConsolePrint(extended ? "Get Extended Selftest log Operations Failed!!\n" : "Get Selftest log Operations Failed!!\n");
        return -1;
    }
    return extended ? ataPrintExtSelfTestLog(page) : ataPrintSmartSelfTestLog(page);
}

}  // namespace

int ataReadLogSL(int fd, std::uint8_t logAddress, std::uint32_t pages, std::uint8_t* buffer) {
    return ReadLogPages(fd, false, logAddress, pages, buffer);
}

int ataReadLogGPL(int fd, std::uint8_t logAddress, std::uint32_t pages, std::uint8_t* buffer) {
    return ReadLogPages(fd, true, logAddress, pages, buffer);
}

int ataGetLogPagesSL(int fd, std::uint8_t logAddress, std::uint32_t* pages) { return LogPages(fd, false, logAddress, pages); }

int ataGetLogPagesGPL(int fd, std::uint8_t logAddress, std::uint32_t* pages) { return LogPages(fd, true, logAddress, pages); }

// Returns 0 when the INQUIRY vendor field, bytes 8 to 15, begins with "ATA", the name a SCSI to
// ATA translation layer reports for the disks behind it.
int ataCheckAtaVendor(int fd) {
    std::uint8_t inquiry[100] = {};
    if (scsiStdInquiry(fd, inquiry, sizeof inquiry) != 0) {
        ConsolePrint("Inquiry the disk failed!\n");
        return 1;
    }
    for (std::size_t i = 8; i < 40; ++i)
        if (inquiry[i] < 0x20 || inquiry[i] > 0x7e) inquiry[i] = ' ';
    if (!StartsWith(std::span<const std::uint8_t>(inquiry + 8, 8), "ATA")) {
        ConsolePrint("This is not ATA disk, failed!\n");
        return 1;
    }
    return 0;
}

// Describes the failing command, which is record 4 at byte 48, from the registers saved after it.
// Null means either no row for the command or no memory.
std::unique_ptr<char[]> ataErrorDescription(const std::uint8_t* e) {
    const std::uint8_t* newest = e + 48;
    std::uint8_t command = newest[7];
    std::uint8_t features = newest[1];
    std::uint8_t error = e[61];
    std::uint8_t count = e[62];
    std::uint8_t status = e[67];
    // Checked before allocating, so unknown commands cost nothing. It also guarantees that
    // DescribeRegisters finds the row, so row is not null when it is used below.
    if (AtaErrorBitsFor(command, features) == nullptr) return nullptr;
    std::unique_ptr<char[]> text = NewText(kErrorDescriptionSize);
    if (!text) return nullptr;
    const AtaErrorBits* row = nullptr;
    DescribeRegisters(command, features, error, status, text.get(), kErrorDescriptionSize, &row);
    if (row->withLba) {
        if (row->withSectors && count != 0) AppendText(text.get(), kErrorDescriptionSize, " %d sectors", count);
        // This is a 28-bit address, with its top four bits in the low half of the device register.
        // Registers E1, 02, 03, 04 from byte 66 down to 63 give 01020304h, printed also as
        // 16909060. The mask drops the device flags and keeps the value positive for %d.
        std::uint32_t lba = (std::uint32_t{e[66] & 0x0fu} << 24) | (std::uint32_t{e[65]} << 16) |
                            (std::uint32_t{e[64]} << 8) | e[63];
        AppendText(text.get(), kErrorDescriptionSize, " at LBA = 0x%08x = %d", lba, static_cast<int>(lba));
    }
    return text;
}

// Extended counterpart of ataErrorDescription: record 4 starts at byte 72, so its features are at
// 73 and its command at 84. The count has 16 bits and the address 48.
std::unique_ptr<char[]> ataExtErrorDescription(const std::uint8_t* e) {
    std::uint8_t command = e[84];
    std::uint8_t features = e[73];
    std::uint8_t error = e[91];
    std::uint16_t count = Le16(e + 92);
    std::uint8_t status = e[101];
    if (AtaErrorBitsFor(command, features) == nullptr) return nullptr;
    std::unique_ptr<char[]> text = NewText(kExtErrorDescriptionSize);
    if (!text) return nullptr;
    const AtaErrorBits* row = nullptr;
    DescribeRegisters(command, features, error, status, text.get(), kExtErrorDescriptionSize, &row);
    if (row->withLba) {
        if (row->withSectors && count != 0) AppendText(text.get(), kExtErrorDescriptionSize, " %d sectors", count);
        AppendText(text.get(), kExtErrorDescriptionSize, " at LBA = 0x%012llx ",
                   static_cast<unsigned long long>(ExtLba(e + 94)));
    }
    return text;
}

// Formats the errors newest first. The position of each one is worked out from the total count at
// byte 452 of the first page; the index in byte 1 serves to detect an empty log and to check that
// count.
void ataFormatCErrorLog(const std::uint8_t* log, std::uint32_t pages, std::string* out) {
    if (pages == 0 || log[1] == 0) {
        AppendReport(out, "SMART Errors Log is empty... \n\n");
        return;
    }
    int index = log[1];
    int count = Le16(log + 452);
    AppendReport(out, "SMART Error Log Version: %d\n", log[0]);
    // Count and index must agree modulo 5. Count 12 with index 2 passes; with index 3 the
    // difference 9 leaves 4 and the warning appears, but the report goes on.
    if ((count - index) % 5 != 0)
        AppendReport(out, "Warning: ATA error count %d inconsistent with error log pointer %d\n\n", count, index);
    AppendReport(out, "ATA Error Count: %d \n", count);
    AppendReport(out,
                 "\tCR = Command Register [HEX]\n\tFR = Features Register [HEX]\n\tSC = Sector Count Register [HEX]\n"
                 "\tSN = Sector Number Register [HEX]\n\tCL = Cylinder Low Register [HEX]\n\tCH = Cylinder High "
                 "Register [HEX]\n\tDH = Device/Head Register [HEX]\n\tDC = Device Command Register [HEX]\n\tER = "
                 "Error register [HEX]\n\tST = Status register [HEX]\n");
    AppendReport(out, "Powered_Up_Time is measured from power on, and printed as\n");
    AppendReport(out, "DDd+hh:mm:SS.sss where DD=days, hh=hours, mm=minutes,\n");
    AppendReport(out, "SS=sec, and sss=millisec. It \"wraps\" after 49.710 days.\n\n");
    // Page p holds errors C-5p down to C-5p-4; error E sits in slot (E+4) mod 5.
    for (std::uint32_t p = 0; p < pages; ++p) {
        const std::uint8_t* page = log + std::size_t{p} * kAtaLogPageSize;
        for (std::size_t k = 0; k < kErrorEntriesPerPage; ++k) {
            // With count 12, page 1 starts at error 7, whose slot is (7 + 4) % 5 = 1, at byte 92
            // of that page.
            long number = static_cast<long>(count) - 5L * p - static_cast<long>(k);
            // Below -4 the remainder, and with it the slot, would be negative. Numbers from 0 to
            // -4 pass this test and rely on the next one: with count 2, number 0 looks at slot 4,
            // which ends the report if it is blank.
            if (number + 4 < 0) return;
            std::size_t slot = static_cast<std::size_t>((number + 4) % 5);
            const std::uint8_t* entry = page + 2 + slot * kErrorEntrySize;
            if (AllZero(entry, kErrorEntrySize)) return;
            FormatErrorEntry(entry, static_cast<int>(number), out);
        }
    }
}

void ataPrintCErrorLog(const std::uint8_t* log, std::uint32_t pages) {
    std::string text;
    ataFormatCErrorLog(log, pages, &text);
    PrintText(text);
}

// Returns 0 when the log was printed or the directory gives it no pages, 1 when a read failed and
// 6 when memory ran out. The page count must come first because it sizes both the buffer and the
// transfer.
int ataGetCErrorLogInfo(int fd) {
    std::uint32_t pages = 0;
    if (ataGetLogPagesSL(fd, kLogComprehensiveError, &pages) != 0) return 1;
    if (pages == 0) {
        ConsolePrint("SMART Errors Log is empty... \n\n");
        LOG_ERR("SL to get CError Log length is zero, this disk may not support!\n");
        return 0;
    }
    std::unique_ptr<std::uint8_t[]> log = ZeroedBuffer(std::size_t{pages} * kAtaLogPageSize);
    if (!log) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return 6;
    }
    if (ataReadLogSL(fd, kLogComprehensiveError, pages, log.get()) != 0) {
        ConsolePrint("SL to get CError Log operations failed!!\n");
        return 1;
    }
    ataPrintCErrorLog(log.get(), pages);
    return 0;
}

// Reads the one-page summary log without consulting the directory. It goes through the same
// formatter, which with one page lists at most five errors.
int ataGetFataCErrorLog(int fd) {
    std::uint8_t page[kAtaLogPageSize] = {};
    if (ataReadLogSL(fd, kLogSummaryError, 1, page) != 0) {
        ConsolePrint("SL to get CError Log operations failed!!\n");
        return 1;
    }
    ataPrintCErrorLog(page, 1);
    return 0;
}

// Entries are printed in stored order, without numbers, unlike ataFormatCErrorLog. The index at
// bytes 2 and 3 is used just to tell whether anything was logged.
void ataFormatExtCErrorLog(const std::uint8_t* log, std::uint32_t pages, std::string* out) {
    if (pages == 0 || Le16(log + 2) == 0) {
        AppendReport(out, "SMART Extend Errors Log is empty... \n\n");
        return;
    }
    AppendReport(out, "SMART Extend Error Log Version: %d\n", log[0]);
    AppendReport(out, "ATA Error Count: %d \n", Le16(log + 500));
    AppendReport(out,
                 "\tCR = Command Register [HEX]\n\tFR = Features Register [HEX]\n\tNR = Count Register [HEX]\n\tDR = "
                 "Device Command Register [HEX]\n\tER = Error register [HEX]\n\tSR = Status register "
                 "[HEX]\nPowered_Up_Time is measured from power on, and printed as\nDDd+hh:mm:SS.sss where DD=days, "
                 "hh=hours, mm=minutes,\nSS=sec, and sss=millisec. It \"wraps\" after 49.710 days.\n\n");
    for (std::uint32_t p = 0; p < pages; ++p) {
        const std::uint8_t* page = log + std::size_t{p} * kAtaLogPageSize;
        for (std::size_t i = 0; i < kExtEntriesPerPage; ++i) {
            const std::uint8_t* e = page + 4 + i * kExtEntrySize;
            // An entry whose state, count, device, error and status are all zero is taken as
            // unused and ends the report, including any later pages.
            if (e[121] == 0 && Le16(e + 92) == 0 && e[100] == 0 && e[91] == 0 && e[101] == 0) return;
            FormatExtErrorEntry(e, out);
        }
    }
}

void ataPrintExtCErrorLog(const std::uint8_t* log, std::uint32_t pages) {
    std::string text;
    ataFormatExtCErrorLog(log, pages, &text);
    PrintText(text);
}

// Same steps and results as ataGetCErrorLogInfo, but the 16-bit page count allows up to 65535
// pages, so the allocation can be large and its failure is a real case.
int ataGetExtCErrorLogInfo(int fd) {
    std::uint32_t pages = 0;
    if (ataGetLogPagesGPL(fd, kLogExtComprehensiveError, &pages) != 0) return 1;
    if (pages == 0) {
        ConsolePrint("SMART Extend Errors Log is empty... \n\n");
        LOG_ERR("GPL to get Ext CError Log length is zero, this disk may not support!\n");
        return 0;
    }
    std::unique_ptr<std::uint8_t[]> log = ZeroedBuffer(std::size_t{pages} * kAtaLogPageSize);
    if (!log) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return 6;
    }
    if (ataReadLogGPL(fd, kLogExtComprehensiveError, pages, log.get()) != 0) {
        ConsolePrint("GPL to get Ext CError Log operations failed!!\n");
        return 1;
    }
    ataPrintExtCErrorLog(log.get(), pages);
    return 0;
}

int ataFormatSmartSelfTestLog(const std::uint8_t* page, std::string* out) {
    return FormatSelfTestLog(kSmartSelfTestLayout, page, out);
}

int ataFormatExtSelfTestLog(const std::uint8_t* page, std::string* out) {
    return FormatSelfTestLog(kExtSelfTestLayout, page, out);
}

int ataPrintSmartSelfTestLog(const std::uint8_t* page) {
    std::string text;
    int result = ataFormatSmartSelfTestLog(page, &text);
    PrintText(text);
    return result;
}

int ataPrintExtSelfTestLog(const std::uint8_t* page) {
    std::string text;
    int result = ataFormatExtSelfTestLog(page, &text);
    PrintText(text);
    return result;
}

int ataShowSmartSelfTestLog(int fd) { return ShowSelfTestLog(fd, false); }

int ataShowExtSelfTestLog(int fd) { return ShowSelfTestLog(fd, true); }

// Chooses the log by capacity. A nonzero word 102 means 4294967296 sectors or more, 2 TiB at 512
// bytes each, beyond the 32-bit LBA of the SMART self-test log, so the extended one is read. A
// failed IDENTIFY gives -1, like a failed log read.
int ataShowSelfTestLogForSize(int fd) {
    std::uint8_t identify[kAtaSectorBytes] = {};
    if (AtaIdentifyDevice(fd, identify) != 0) return -1;
    // Word 102 holds LBA bits 47:32.
    return ShowSelfTestLog(fd, Le16(identify + 204) != 0);
}

// Walks records of varying length, each a 16-bit identifier followed by its value. Bits 14 to 12
// give the value's length in words and bits 11 to 0 the counter: 2001h is counter 001h with 4
// bytes, so the next record starts 6 bytes on.
void ataFormatPhyEvents(const std::uint8_t* page, std::string* out) {
    AppendReport(out, "CouterID   CounterDescription                                                               "
                      "CounterValue\n");
    // Records fill bytes 4 to 507; the last four bytes of the page are not records.
    constexpr std::size_t kRecordsEnd = kAtaLogPageSize - 4;
    std::size_t at = 4;
    while (at + 2 <= kRecordsEnd) {
        std::uint16_t identifier = Le16(page + at);
        std::size_t valueBytes = std::size_t{(identifier >> 12) & 0x7u} * 2;
        std::uint16_t counterId = identifier & 0x0fff;
        // A zero identifier marks the end of the list. Other lengths outside 2 to 8 bytes also
        // stop the walk, since the start of the next record could not be relied on and the text
        // buffer has room for 8 bytes.
        if (valueBytes < 2 || valueBytes > 8 || counterId == 0) break;
        // A record is taken only when it lies wholly inside the records.
        if (at + 2 + valueBytes > kRecordsEnd) break;
        // Room for 16 hex digits, the "h" and the terminator.
        char value[2 * 8 + 2] = "";
        // The value is little-endian, so it is printed from its last byte: 05 00 00 00 becomes
        // "00000005h".
        for (std::size_t i = valueBytes; i > 0; --i) AppendText(value, sizeof value, "%02X", page[at + 2 + i - 1]);
        AppendText(value, sizeof value, "h");
        const char* name = PhyEventName(counterId);
        // Bit 15 of the identifier marks a vendor's own counter, which separates it from a
        // standard one missing from the name table.
        if (name == nullptr) name = (identifier & 0x8000) ? "Vendor Specific" : "Unknown";
        AppendReport(out, "%03xh       %-80s %s\n", counterId, name, value);
        at += 2 + valueBytes;
    }
}

int ataPhyEventLog(int fd) {
    if (fd < 0) {
        ConsolePrint("Device descriptor is negative!\n");
        return 1;
    }
    std::uint8_t identify[kAtaSectorBytes] = {};
    if (AtaIdentifyDevice(fd, identify) != 0) return 1;
    std::uint8_t page[kAtaLogPageSize] = {};
    // The device byte is 40h here, while ReadLogPages sends A0h, so replacing this with
    // ataReadLogGPL would change the command the disk receives.
    AtaCmdFis fis = AtaCmdFis::Make(kAtaReadLogExt, 0, 1, kLogPhyEvents, 0x40);
    if (AtaSendCommand(fd, &fis, page, sizeof page) != 0) {
        ConsolePrint("ataPhyEventLog Failed!!\n");
        return 1;
    }
    std::string text;
    ataFormatPhyEvents(page, &text);
    PrintText(text);
    return 0;
}
