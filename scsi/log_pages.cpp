/*
 * Reads SCSI log pages from a disk and prints them as text. A fetch asks for the 4-byte page
 * header to learn the size, then reads the whole page and works out how many of its bytes are
 * valid. The dispatcher looks up the page code in a table and hands page and length to one
 * printer, or dumps the bytes when no row matches. Printers either step through the parameters
 * with a common cursor or read fields at fixed offsets, and in both cases compare positions with
 * that length before reading. A result of -1 means the page was malformed or too short; what was
 * printed until then stays.
 */
#include "scsi/log_pages.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "common/bytes.h"
#include "device/disk_info.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"
#include "scsi/asc_texts.h"

namespace {

// The separator lines have fixed widths. The assertion below counts the terminator as well, so 42
// dashes make an array of 43 bytes.
constexpr const char kRule42[] = "------------------------------------------";
constexpr const char kRule50[] = "--------------------------------------------------";
constexpr const char kRule121[] =
    "-------------------------------------------------------------------------------------------------------"
    "------------------";
static_assert(sizeof kRule42 == 43 && sizeof kRule50 == 51 && sizeof kRule121 == 122);

// These three wrap a bare pointer in a span of just the size they read, so the span knows nothing
// of the page's end. The caller must have checked that the bytes lie inside the page.
std::uint16_t Be16(const std::uint8_t* p) { return bytes::GetBe16(std::span<const std::uint8_t>(p, 2), 0); }
std::uint32_t Be32(const std::uint8_t* p) { return bytes::GetBe32(std::span<const std::uint8_t>(p, 4), 0); }
std::uint64_t Be64(const std::uint8_t* p) { return bytes::GetBe64(std::span<const std::uint8_t>(p, 8), 0); }

// One log parameter lying wholly inside the page.
struct Parameter {
    // A parameter starts with a 4-byte header: the code in bytes 0 and 1, a control byte, and the
    // value length in byte 3. The length is thus 0 to 255 and size() 4 to 259.
    std::uint16_t code = 0;
    int length = 0;  // value bytes
    // Points into the page buffer at the parameter's header, not at its value, and owns nothing;
    // it is usable only as long as the page buffer lives.
    const std::uint8_t* bytes = nullptr;
    int size() const { return length + 4; }
    const std::uint8_t* value() const { return bytes + 4; }
};

// The end states are kept apart because callers judge them differently: the titled pages treat a
// few leftover bytes as an error, the other walks as a normal end.
enum class Walk {
    kParameter,  // a whole parameter was taken
    kEnd,        // no byte left
    kShort,      // a few bytes left, fewer than a parameter header
    kOverrun,    // a parameter whose length runs past the end of the page
};

// Takes the parameter at *at and moves the cursor behind it. On a page of 20 bytes with the cursor
// at 4, a length byte of 8 gives size 12 and moves it to 16. If the next length byte is 0, the
// cursor reaches 20 and the following call returns kEnd; if it is 2, six bytes do not fit in four
// and the result is kOverrun.
Walk NextParameter(const std::uint8_t* page, int length, int* at, Parameter* p) {
    int remaining = length - *at;
    if (remaining <= 0) return Walk::kEnd;
    if (remaining < 4) return Walk::kShort;
    p->bytes = page + *at;
    p->code = Be16(p->bytes);
    p->length = p->bytes[3];
    // On an overrun *p is already filled in, but its value reaches past the page, so callers must
    // not read it. The cursor stays put then; on success it moves by at least 4, which is what
    // makes the walking loops end.
    if (p->size() > remaining) return Walk::kOverrun;
    *at += p->size();
    return Walk::kParameter;
}

// The text is a plain label in some tables and a printf format in others. Where it is a format, it
// must take exactly the argument that its user passes.
struct CodeName {
    int code;
    const char* text;
};

// Returns null for a code without a row, and callers depend on that to choose their "unknown" or
// "reserved" output.
const char* NameOf(std::span<const CodeName> table, int code) {
    for (const CodeName& row : table)
        if (row.code == code) return row.text;
    return nullptr;
}

// The titled pages stop at a parameter that runs out: the caller learns the page was short and
// nothing past the last whole parameter is read.
template <typename ShowParameter>
int WalkTitledPage(const std::uint8_t* page, int length, const char* title, ShowParameter show) {
    // Eight bytes are the page header plus one parameter header, the least that can hold a
    // parameter.
    if (length < 8) {
        ConsolePrint("badly formed %s log page\n", title);
        return -1;
    }
    ConsolePrint("%s log page\n", title);
    // The first parameter follows the 4-byte page header.
    int at = 4;
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd) return 0;
        // Both leftover bytes and an overrun end up here, so a page with three stray bytes at its
        // end returns -1 although all its whole parameters have been shown.
        if (step != Walk::kParameter) {
            ConsolePrint("short %s log page\n", title);
            return -1;
        }
        // The callback sees whole parameters only, but a whole one may have an empty value. Each
        // callback must still check the size before it reads value bytes.
        show(p);
    }
}

// Each line is a format for the page code. Being listed here does not mean that a printer exists:
// 0x0f has a line but no row in the printer table.
constexpr CodeName kSupportedPageLines[] = {
    {0x00, "0x%02x\tSupported Log Page\n"},
    {0x02, "0x%02x\tError Counters (write)\n"},
    {0x03, "0x%02x\tError Counters (read)\n"},
    {0x05, "0x%02x\tError Counters (verify)\n"},
    {0x06, "0x%02x\tNon-media Errors\n"},
    {0x0d, "0x%02x\tTemperature \n"},
    {0x0e, "0x%02x\tStart-stop cycle counter\n"},
    {0x0f, "0x%02x\tApplication client\n"},
    {0x10, "0x%02x\tSelf-test Results\n"},
    {0x15, "0x%02x\tBackground scan results\n"},
    {0x18, "0x%02x\tProtocol specific port \n"},
    {0x2f, "0x%02x\tInformational exceptions (SMART)\n"},
    {0x30, "0x%02x\tPerformance counters (Hitachi)\n"},
    {0x37, "0x%02x\tCache (Seagate), Miscellaneous (Hitachi)\n"},
    {0x3e, "0x%02x\tFactory (Seagate/Hitachi)\n"},
};

// Indexed directly by parameter code 0 to 6, so the order is fixed and the number of entries must
// agree with the bound of 7 tested in PrintErrorCounters.
constexpr const char* kErrorCounterLabels[] = {
    "  Errors corrected without substantial delay",
    "  Errors corrected with possible delays",
    "  Total operations",
    "  Total errors corrected",
    "  Total times correction algorithm processed",
    "  Total bytes processed",
    "  Total uncorrected errors",
};

// Fibre Channel port counters of the temperature page.
constexpr CodeName kScsiPortCounterNames[] = {
    {0x8100, "PortA Link Failure Count = %d\n"},
    {0x8101, "PortA Loss of Synchronization Count = %d\n"},
    {0x8104, "PortA Invalid Transmission Word Count = %d\n"},
    {0x8105, "PortA Invalid CRC Count = %d\n"},
    {0x8106, "PortA LIP F7 Initiated Count = %d\n"},
    {0x8107, "PortA LIP F7 Received Count = %d\n"},
    {0x8108, "PortA LIP F8 Initiated Count = %d\n"},
    {0x8109, "PortA LIP F8 Received Count = %d\n"},
    {0x8110, "PortB Link Failure Count = %d\n"},
    {0x8111, "PortB Loss of Synchronization Count = %d\n"},
    {0x8114, "PortB Invalid Transmission Word Count = %d\n"},
    {0x8115, "PortB Invalid CRC Count = %d\n"},
    {0x8116, "PortB LIP F7 Initiated Count = %d\n"},
    {0x8117, "PortB LIP F7 Received Count = %d\n"},
    {0x8118, "PortB LIP F8 Initiated Count = %d\n"},
    {0x8119, "PortB LIP F8 Received Count = %d\n"},
};

// Formats for event sources that print a single 32-bit counter. Source 0x00 and the peak values
// 0x2b to 0x2e are missing because PrintPhyEvent handles them itself.
constexpr CodeName kScsiPhyEventNames[] = {
    {0x01, " \tInvalid word count: %u\n"},
    {0x02, " \tRunning disparity error count: %u\n"},
    {0x03, " \tLoss of dword synchronization count: %u\n"},
    {0x04, " \tPhy reset problem count: %u\n"},
    {0x05, " \tElasticity buffer overflow count: %u\n"},
    {0x06, " \tReceived ERROR\tcount: %u\n"},
    {0x20, " \tReceived address frame error count: %u\n"},
    {0x21, " \tTransmitted abandon-class OPEN_REJECT count: %u\n"},
    {0x22, " \tReceived abandon-class OPEN_REJECT count: %u\n"},
    {0x23, " \tTransmitted retry-class OPEN_REJECT count: %u\n"},
    {0x24, " \tReceived retry-class OPEN_REJECT count: %u\n"},
    {0x25, " \tReceived AIP (WATING ON PARTIAL) count: %u\n"},
    {0x26, " \tReceived AIP (WAITING ON CONNECTION) count: %u\n"},
    {0x27, " \tTransmitted BREAK count: %u\n"},
    {0x28, " \tReceived BREAK count: %u\n"},
    {0x29, " \tBreak timeout count: %u\n"},
    {0x2a, " \tConnection count: %u\n"},
    {0x40, " \tTransmitted SSP frame count: %u\n"},
    {0x41, " \tReceived SSP frame count: %u\n"},
    {0x42, " \tTransmitted SSP frame error count: %u\n"},
    {0x43, " \tReceived SSP frame error count: %u\n"},
    {0x44, " \tTransmitted CREDIT_BLOCKED count: %u\n"},
    {0x45, " \tReceived CREDIT_BLOCKED count: %u\n"},
    {0x50, " \tTransmitted SATA frame count: %u\n"},
    {0x51, " \tReceived SATA frame count: %u\n"},
    {0x52, " \tSATA flow control buffer overflow count: %u\n"},
    {0x60, " \tTransmitted SMP frame count: %u\n"},
    {0x61, " \tReceived SMP frame count: %u\n"},
    {0x63, " \tReceived SMP frame error count: %u\n"},
};

// The index is a 3-bit field, so eight entries cover every possible value and no bounds check is
// needed. The 16 results below match their 4-bit field in the same way.
constexpr const char* kSelfTestCodes[8] = {"default",           "background short", "background extend",
                                           "reserved",          "aborted background", "foreground short",
                                           "foreground extend", "reserved"};
constexpr const char* kSelfTestResults[16] = {
    "completed without error", "aborted by DIAGNOSTIC", "aborted not by DIAGNOSTIC", "unknown error",
    "completed with failure",  "first segment failed",  "second segment failed",     "another segment failed",
    "reserved",                "reserved",              "reserved",                  "reserved",
    "reserved",                "reserved",              "reserved",                  "self test in progress"};
// Shorter than the range of the status byte that indexes it, so the user must test for less than 9
// first.
constexpr const char* kBackgroundScanStatus[9] = {
    "no scans active",
    "background medium scan is active",
    "pre-scan is active",
    "scan halted due to fatal error",
    "scan halted due to unusual pattern of error",
    "scan halted due to medium formatted without P-List",
    "scan halted - vendor specific cause",
    "scan halted due to temperature out of range",
    "scan suspended until BMS Interval Time expires",
};
constexpr const char* kReassignStatus[6] = {"No assignment",
                                            "Reassignment pending",
                                            "LBA reassigned",
                                            "Reassign status: Reserved [0x3]",
                                            "Reassignment failed",
                                            "LBA recovered via re-write"};
// These texts bring their own line feed, as do the link rates below, so they are printed without
// adding one. The index is a 4-bit field and must be tested against 10.
constexpr const char* kPhyResetReasons[10] = {"unknown\n",
                                              "power on\n",
                                              "hard reset\n",
                                              "SMP phy control function\n",
                                              "loss of dword synchronization\n",
                                              "mux mix up\n",
                                              "I_T nexus loss timeout for STP/SATA\n",
                                              "break timeout timer expired\n",
                                              "phy test function stopped\n",
                                              "expander device reduced functionality\n"};
// Searched by code instead of indexed, because the codes have a gap: 7, like 12 to 15, has no row
// and is shown as reserved.
constexpr CodeName kLinkRates[] = {
    {0, "phy enabled; unknown\n"},
    {1, "phy disabled\n"},
    {2, "phy enabled; speed negotiation failed\n"},
    {3, "phy enabled; SATA spinup hold state\n"},
    {4, "phy enabled; port selector\n"},
    {5, "phy enabled; reset in progress\n"},
    {6, "phy enabled; unsupported phy attached\n"},
    {8, "phy enabled; 1.5Gbps\n"},
    {9, "phy enabled; 3.0Gbps\n"},
    {10, "phy enabled; 6.0Gbps\n"},
    {11, "phy enabled; 12.0Gbps\n"},
};

constexpr const char* kVendorIeModels[] = {"SDLL1MLR038T5CHS", "SDLL1HLR076T5CHS", "SDLL1CLR020T5CHS",
                                           "SDLL1DLR960G5CHS"};

// Common body of the write, read and verify pages, which differ only in the title. Fewer than four
// leftover bytes end the page normally here, while a parameter running past the end gives -1 after
// the counters before it were shown.
int PrintErrorCounters(const std::uint8_t* page, int length, const char* title) {
    if (length < 8) {
        ConsolePrint("badly formed log page\n");
        return -1;
    }
    ConsolePrint("%s", title);
    int at = 4;
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd || step == Walk::kShort) return 0;
        if (step == Walk::kOverrun) {
            ConsolePrint("badly formed log page\n");
            return -1;
        }
        if (p.code < 7)
            ConsolePrint("%s", kErrorCounterLabels[p.code]);
        else
            ConsolePrint("\tReserved or vendor specific [0x%x]", p.code);
        // Counters may differ in width from one parameter to the next, so the value is assembled
        // from as many bytes as the parameter declares.
        ConsolePrint(" = %llu\n", static_cast<unsigned long long>(LogParameterCounter(p.value(), p.length)));
    }
}

// The page is a fixed array of 20 entries of 20 bytes behind the page header. The bridge flag
// changes nothing but the look of the number column.
void PrintSelfTestRows(const std::uint8_t* page, int length, bool bridge) {
    ConsolePrint("self-test results page\n");
    ConsolePrint("%-3s\t%-7s\t%-18s\t%-29s\t%-5s\t%-18s\t%-3s\t%-10s\n", "Num", "POT", "self_test_type",
                 "self_test_result", "seg", "LBA of first error", "key", "asc  ascq");
    ConsolePrint("%s\n", kRule121);
    for (int i = 0; i < 20; ++i) {
        const std::uint8_t* e = page + 4 + 20 * i;
        // Entry i ends at byte 4 + 20 * (i + 1), so the first needs 24 bytes and the last 404.
        // This must stay ahead of the reads through e below.
        if (4 + 20 * (i + 1) > length) break;
        std::uint16_t hours = Be16(e + 6);
        // No power-on hours together with a zero type and result byte marks an unused entry, and
        // the table ends at the first of these.
        if (hours == 0 && e[4] == 0) break;
        int code = Be16(e);
        if (bridge)
            ConsolePrint("#%2d\t%-7d\t", code, hours);
        else
            ConsolePrint("%-3d\t%-7d\t", code, hours);
        // Byte 4 packs the test type in its top three bits and the result in its low four. 0x27
        // gives type 1, "background short", and result 7, "another segment failed".
        int type = e[4] >> 5;
        int result = e[4] & 0x0f;
        char text[64];
        // Label and number are joined first so that the column width applies to both together.
        std::snprintf(text, sizeof text, "%s[%d]", kSelfTestCodes[type], type);
        ConsolePrint("%-18s\t", text);
        std::snprintf(text, sizeof text, "%s[%d]", kSelfTestResults[result], result);
        ConsolePrint("%-29s\t", text);
        if (e[5] != 0)
            ConsolePrint("%3d\t", e[5]);
        else
            ConsolePrint("%3s\t", "-");
        std::uint64_t lba = Be64(e + 8);
        // An address is meaningful only when a test stopped early or failed. Result 0 is a clean
        // finish and 15 a test still running, and an address of all ones stands for none; these
        // get a dash.
        if (result >= 1 && result <= 14 && lba != ~0ull)
            ConsolePrint("0x%016llx\t", static_cast<unsigned long long>(lba));
        else
            ConsolePrint("%18s\t", "-");
        ConsolePrint("0x%02x\t", e[16] & 0x0f);
        ConsolePrint("0x%02X 0x%02X\n", e[17], e[18]);
    }
}

int SelfTestPage(const std::uint8_t* page, int length, bool bridge) {
    // 400 bytes, or 0x190, are the 20 entries of 20 bytes without the page header. A page of 404
    // bytes passes and one of 403 is refused, so the row loop always has all its entries in range.
    if (length - 4 < 400) {
        ConsolePrint("short self-test results page [length 0x%x rather than 0x190 bytes]\n", length - 4);
        return -1;
    }
    PrintSelfTestRows(page, length, bridge);
    return 0;
}

// An event descriptor is 12 bytes: the source in byte 3, a big-endian value at 4 and a threshold
// at 8. The caller has checked that all 12 are present.
void PrintPhyEvent(const std::uint8_t* event) {
    std::uint8_t source = event[3];
    std::uint32_t value = Be32(event + 4);
    std::uint32_t threshold = Be32(event + 8);
    switch (source) {
        case 0x00: ConsolePrint(" \tNo event\n"); return;
        case 0x2b:
            // For this source only the lowest byte of the value and of the threshold is used.
            ConsolePrint(" \tPeak transmitted pathway blocked count: %u\n", value & 0xff);
            ConsolePrint(" \t\tPeak value detector threshold: %u\n", threshold & 0xff);
            return;
        case 0x2c: {
            // The low 16 bits carry their own unit. With bit 15 clear they are microseconds, up to
            // 32767; with it set, the rest is milliseconds counted from 33. So 0x8000 reads as 33
            // ms, just above the microsecond range, and 0x8005 as 38 ms. The threshold is coded
            // alike.
            std::uint32_t v = value & 0xffff;
            if ((v & 0x8000) != 0)
                ConsolePrint(" \tPeak transmitted arbitration wait time (ms): %u\n", (v - 32768) + 33);
            else
                ConsolePrint(" \tPeak transmitted arbitration wait time (us): %u\n", v);
            std::uint32_t t = threshold & 0xffff;
            if ((t & 0x8000) != 0)
                ConsolePrint(" \t\tPeak value detector threshold (ms): %u\n", (t - 32768) + 33);
            else
                ConsolePrint(" \t\tPeak value detector threshold (us): %u\n", t);
            return;
        }
        case 0x2d:
            ConsolePrint(" \tPeak arbitration time (us): %u\n", value);
            ConsolePrint(" \t\tPeak value detector threshold: %u\n", threshold);
            return;
        case 0x2e:
            ConsolePrint(" \tPeak connection time (us): %u\n", value);
            ConsolePrint(" \t\tPeak value detector threshold: %u\n", threshold);
            return;
        default: break;
    }
    // Sources not handled above have one counter and come from the table; a source without a row
    // prints nothing.
    const char* format = NameOf(kScsiPhyEventNames, source);
    if (format != nullptr) ConsolePrint(format, value);
}

// One phy descriptor of `size` bytes that lies wholly inside its parameter.
void PrintPhyDescriptor(const std::uint8_t* d, int size) {
    // Bytes up to 47 are read without further checks, so size must be at least 48.
    // scsiPrintSasPort makes sure of that before the call.
    ConsolePrint("  phy identifier = %d\n", d[1]);
    int type = (d[4] >> 4) & 0x07;
    ConsolePrint("\t attached device type: ");
    switch (type) {
        case 0: ConsolePrint("no device attached\n"); break;
        case 1: ConsolePrint("end device\n"); break;
        case 2: ConsolePrint("edge expander device\n"); break;
        case 3: ConsolePrint("fanout expander device\n"); break;
        default: ConsolePrint("reserved [%d]\n", type); break;
    }
    // Bytes 4 and 5 each hold two fields: device type and attached reason in byte 4, reason and
    // link rate in byte 5. A byte 5 of 0x1a means reason 1, "power on", and rate 10, 6.0Gbps.
    int attachedReason = d[4] & 0x0f;
    int reason = d[5] >> 4;
    ConsolePrint("\t attached reason: ");
    if (attachedReason < 10) ConsolePrint("%s", kPhyResetReasons[attachedReason]);
    else ConsolePrint("reserved [0x%x]\n", attachedReason);
    ConsolePrint("\t reason: ");
    if (reason < 10) ConsolePrint("%s", kPhyResetReasons[reason]);
    else ConsolePrint("reserved [0x%x]\n", reason);
    int rate = d[5] & 0x0f;
    ConsolePrint("\t negotiated physical link rate: ");
    const char* rateText = NameOf(kLinkRates, rate);
    if (rateText != nullptr) ConsolePrint("%s", rateText);
    else ConsolePrint("reserved [%d]\n", rate);
    // The flags are masked but not shifted, so a set flag shows as its bit weight: 8 for ssp, 4
    // for stp and 2 for smp.
    ConsolePrint("\t attached initiator port: ssp=%d, stp=%d smp=%d\n", d[6] & 8, d[6] & 4, d[6] & 2);
    ConsolePrint("\t attached target port: ssp=%d, stp=%d smp=%d\n", d[7] & 8, d[7] & 4, d[7] & 2);
    ConsolePrint("\t SAS address = 0x%llx\n", static_cast<unsigned long long>(Be64(d + 8)));
    ConsolePrint("\t attached SAS address = 0x%llx\n", static_cast<unsigned long long>(Be64(d + 16)));
    ConsolePrint("\t attached phy identifier = %d\n", d[24]);
    ConsolePrint("\t Invalid DWORD count = %u\n", Be32(d + 32));
    ConsolePrint("\t Running disparity error count = %u\n", Be32(d + 36));
    ConsolePrint("\t Loss of DWORD synchronization = %u\n", Be32(d + 40));
    ConsolePrint("\t Phy reset problem = %u\n", Be32(d + 44));
    // The event count is in byte 51, beyond the 48-byte minimum, so the size is tested before it
    // is read.
    if (size > 56 && d[51] != 0) {
        ConsolePrint("    Phy event descriptors:\n");
        // Stops at the declared count or at the end of the descriptor, whichever comes first. With
        // a size of 76 two events fit, since 52 + 24 is 76, even if byte 51 says five.
        for (int e = 0; e < d[51] && 52 + 12 * (e + 1) <= size; ++e) PrintPhyEvent(d + 52 + 12 * e);
    }
}

// A field of a page read at a fixed position: printed only when it lies inside the page.
struct FixedField {
    // The conversion must agree with the width: 8-byte fields are passed as unsigned long long and
    // need %llu, the narrower ones are passed as int and need %d.
    const char* format;
    // Counted from the start of the page, header included, so the value of the first parameter
    // begins at 8.
    int offset;
    int width;  // 1, 2, 4 or 8 bytes
};

// Does no bounds check of its own; PrintFixedFields compares offset plus width with the page
// length first. A width other than 1, 2 or 4 is read as eight bytes.
std::uint64_t FieldValue(const std::uint8_t* page, const FixedField& f) {
    switch (f.width) {
        case 1: return page[f.offset];
        case 2: return Be16(page + f.offset);
        case 4: return Be32(page + f.offset);
        default: return Be64(page + f.offset);
    }
}

// Prints the fields in order; -1 when one lies beyond the page (the rest are not shown).
int PrintFixedFields(const std::uint8_t* page, int length, std::span<const FixedField> fields) {
    for (const FixedField& f : fields) {
        // A field at offset 28 with width 4 needs 32 bytes. Because the first field that does not
        // fit ends the output, the tables are listed by rising offset.
        if (f.offset + f.width > length) return -1;
        std::uint64_t v = FieldValue(page, f);
        if (f.width == 8)
            ConsolePrint(f.format, static_cast<unsigned long long>(v));
        else
            ConsolePrint(f.format, static_cast<int>(v));
    }
    return 0;
}

bool IsVendorIeModel(const char* model) {
    for (const char* m : kVendorIeModels)
        if (std::strcmp(model, m) == 0) return true;
    return false;
}

}  // namespace

// Reads a big-endian number of any length. Values longer than eight bytes keep their last, least
// significant eight: for length 10 the loop starts at index 2. The bytes 01 02 give 258, and an
// empty value gives 0.
std::uint64_t LogParameterCounter(const std::uint8_t* value, int length) {
    if (length <= 0) return 0;
    int n = length > 8 ? 8 : length;
    std::uint64_t v = 0;
    for (int i = length - n; i < length; ++i) v = (v << 8) | value[i];
    return v;
}

void scsiLogHexDump(const std::uint8_t* data, int length) {
    ConsolePrint("%d bytes are transferred!\n", length);
    ConsolePrint("%4d: ", 0);
    for (int i = 0; i < length; ++i) {
        ConsolePrint("%02x ", data[i]);
        // Starts a new row after each 16 bytes, but not when the data ends there. A dump of 32
        // bytes is labelled 0 and 16, without an empty row for 32.
        if ((i + 1) % 16 == 0 && i + 1 < length) ConsolePrint("\n%4d: ", i + 1);
    }
    ConsolePrint("\n");
}

int scsiPrintSupportedLogPages(const std::uint8_t* page, int length) {
    ConsolePrint("Device Support Log page: \n");
    // A list of one page code is complete; it has no parameter headers to hold.
    if (length < 5) {
        ConsolePrint("badly formed log page\n");
        return -1;
    }
    // This page has no parameters: each byte after the header is one page code.
    for (int i = 4; i < length; ++i) {
        const char* line = NameOf(kSupportedPageLines, page[i]);
        // The known lines and the fallback both take the page code as their single argument.
        ConsolePrint(line != nullptr ? line : "0x%02x   Unknown Page code!!\n", page[i]);
    }
    return 0;
}

int scsiPrintWriteErrorCounters(const std::uint8_t* page, int length) {
    return PrintErrorCounters(page, length, "Error Counters (write) page\n");
}
int scsiPrintReadErrorCounters(const std::uint8_t* page, int length) {
    return PrintErrorCounters(page, length, "Error Counters (read) page\n");
}
int scsiPrintVerifyErrorCounters(const std::uint8_t* page, int length) {
    return PrintErrorCounters(page, length, "Error Counters (verify) page\n");
}

int scsiPrintNonMediumErrors(const std::uint8_t* page, int length) {
    ConsolePrint("Non-medium error page\n");
    // A page without room for a parameter counts as empty here and returns 0 with only the title
    // shown, unlike the error counter pages, which return -1.
    if (length < 8) return 0;
    int at = 4;
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd || step == Walk::kShort) return 0;
        if (step == Walk::kOverrun) return -1;
        // Code 0 is the counter itself, codes from 0x8000 up are vendor specific, and those
        // between are reserved. All of them print their value in the same way.
        if (p.code == 0)
            ConsolePrint("  Non-medium error count");
        else if (p.code < 0x8000)
            ConsolePrint("  Reserved [0x%x]", p.code);
        else
            ConsolePrint("  Vendor specific [0x%x]", p.code);
        ConsolePrint(" = %llu\n", static_cast<unsigned long long>(LogParameterCounter(p.value(), p.length)));
    }
}

int scsiPrintTemperature(const std::uint8_t* page, int length) {
    // The order of the tests matters. The size test comes first because the temperature branches
    // read the second value byte, which needs a size of at least 6. A port counter with fewer than
    // four value bytes fails its own test and falls through to the unknown branch, as its code
    // matches none of the others.
    return WalkTitledPage(page, length, "Temperature", [](const Parameter& p) {
        const char* port = NameOf(kScsiPortCounterNames, p.code);
        if (p.size() <= 5) {
            ConsolePrint("  unknown parameter code = 0x%x, contents in hex:\n", p.code);
        } else if (port != nullptr && p.length >= 4) {
            ConsolePrint(port, static_cast<int>(Be32(p.value())));
        } else if (p.code == 0) {
            // The temperature is in the second value byte, and 0xff there means that the disk has
            // no reading.
            if (p.value()[1] == 0xff) ConsolePrint("  Current temperature = <not available>\n");
            else ConsolePrint("  Current temperature = %d C\n", p.value()[1]);
        } else if (p.code == 1) {
            if (p.value()[1] == 0xff) ConsolePrint("  Reference temperature = <not available>\n");
            else ConsolePrint("  Reference temperature = %d C\n", p.value()[1]);
        } else if (p.code == 0x80ff) {
            if (p.value()[1] != 0xff) ConsolePrint("Command Initiate Port = %d\n", Be16(p.value()));
        } else {
            ConsolePrint("  unknown parameter code = 0x%x, contents in hex:\n", p.code);
        }
    });
}

int scsiPrintStartStopCycles(const std::uint8_t* page, int length) {
    return WalkTitledPage(page, length, "Start-stop cycle counter", [](const Parameter& p) {
        // The dates are text without a terminator, so the precisions %.4s and %.2s limit the reads
        // to six bytes. A size above 9 guarantees them: 4 of header and 6 of value.
        const char* v = reinterpret_cast<const char*>(p.value());
        if (p.code == 1 && p.size() > 9)
            ConsolePrint("  Date of manufacture, year: %.4s, week: %.2s", v, v + 4);
        else if (p.code == 2 && p.size() > 9)
            ConsolePrint("  Accounting date, year: %.4s, week: %.2s", v, v + 4);
        else if (p.code == 3 && p.size() >= 8)
            ConsolePrint("  Specified cycle count over device lifetime = %u", Be32(p.value()));
        else if (p.code == 4 && p.size() >= 8)
            ConsolePrint("  Accumulated start-stop cycles = %u", Be32(p.value()));
        else {
            ConsolePrint("  unknown parameter code = 0x%x, contents in hex:\n", p.code);
            // Dumps from the parameter header on, so code and length appear among the bytes as
            // well.
            scsiLogHexDump(p.bytes, p.size());
        }
        ConsolePrint("\n");
    });
}

int scsiPrintSelfTestPage(const std::uint8_t* page, int length) { return SelfTestPage(page, length, false); }
int scsiPrintSelfTestPageFata(const std::uint8_t* page, int length) { return SelfTestPage(page, length, true); }

int scsiPrintBackgroundScan(const std::uint8_t* page, int length) {
    ConsolePrint("Background scan results page\n");
    ConsolePrint("%s\n", kRule42);
    int at = 4;
    Parameter status;
    // The status parameter holds the fields up to page byte 17.
    if (NextParameter(page, length, &at, &status) != Walk::kParameter || status.length < 10) return -1;
    ConsolePrint("%-25s\t", "Power on time: ");
    // The disk counts minutes; 90 is shown as 1.50 hours.
    ConsolePrint("%.2f\n", Be32(page + 8) / 60.0);
    ConsolePrint("%-25s\t", "BMS status: ");
    if (page[13] < 9) ConsolePrint("%s\n", kBackgroundScanStatus[page[13]]);
    else ConsolePrint("unknown [0x%x]\n", page[13]);
    ConsolePrint("%-25s\t%d\n", "Number of scans performed: ", Be16(page + 14));
    // Progress is a 16-bit fraction of 65536, so 0x4000 is shown as 25.00%.
    ConsolePrint("%-25s\t%.2f%%\n\n", "Progress of medium scan: ", Be16(page + 16) * 100.0 / 65536);
    ConsolePrint("%-4s\t%-8s\t%-26s\t%-18s\t%-20s\t%-4s\t%-10s\n", "Num", "POT", "Reassign status", "LBA",
                 "[cyl:head:sec]", "key", "asc  ascq");
    ConsolePrint("%s\n", kRule121);
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd || step == Walk::kShort) return 0;
        if (step == Walk::kOverrun) return -1;
        // Code 0 belongs to the status parameter, which has been printed above the table.
        if (p.code == 0) continue;
        ConsolePrint("%-4d\t", p.code);
        // A row uses bytes up to 23 of the parameter. A shorter one ends the table without an
        // error, with its number already printed.
        if (p.size() < 24) return 0;
        const std::uint8_t* b = p.bytes;
        ConsolePrint("%-8.2f\t", Be32(b + 4) / 60.0);
        // Byte 8 holds the reassign status in its high half and the sense key in its low half. The
        // table has six texts, so larger values are shown as numbers.
        int reassign = b[8] >> 4;
        char text[64];
        if (reassign < 6) std::snprintf(text, sizeof text, "%s", kReassignStatus[reassign]);
        else std::snprintf(text, sizeof text, "reserved[0x%x]", reassign);
        ConsolePrint("%-26s\t", text);
        ConsolePrint("0x");
        for (int i = 16; i < 24; ++i) ConsolePrint("%02x", b[i]);
        ConsolePrint("\t");
        // Byte 11 is shared: its high half is the head, its low half the top bits of the cylinder.
        // With 0x21 there and 0x0010 in the next two bytes, the head is 2 and the cylinder 65536 +
        // 16 = 65552.
        std::snprintf(text, sizeof text, "[%d:%d:%d]", (b[11] & 0x0f) * 65536 + Be16(b + 12), b[11] >> 4,
                      Be16(b + 14));
        ConsolePrint("%-20s\t", text);
        ConsolePrint("0x%02x\t", b[8] & 0x0f);
        ConsolePrint("0x%02x 0x%02x\t", b[9], b[10]);
        ConsolePrint("\n");
    }
}

int scsiPrintSasPort(const std::uint8_t* page, int length) {
    ConsolePrint("SAS Protocol Specific page\n");
    int at = 4;
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd || step == Walk::kShort) return 0;
        if (step == Walk::kOverrun) return -1;
        // Only parameters with protocol identifier 6, which is SAS, are decoded. The length test
        // comes first because it also covers byte 7, the number of phys.
        if (p.length < 4 || (p.bytes[4] & 0x0f) != 6) continue;
        ConsolePrint("relative target port id=%d\n", p.code);
        ConsolePrint("number of phys = %d\n", p.bytes[7]);
        ConsolePrint("\n");
        int offset = 8;
        for (int phy = 0; phy < p.bytes[7]; ++phy) {
            // Makes the descriptor's own length byte, d[3], readable before it is used to work out
            // the size.
            if (offset + 4 > p.size()) return -1;
            const std::uint8_t* d = p.bytes + offset;
            // The length byte leaves out the four bytes up to and including itself, so 44 means 48
            // and 100 means 104. Anything below 44 is taken as the 48 bytes that
            // PrintPhyDescriptor needs at least.
            int size = d[3] >= 44 ? d[3] + 4 : 48;
            // The phy count and the lengths come from the disk, so each descriptor is checked
            // against its parameter. Phys before the failing one have been printed by then.
            if (offset + size > p.size()) return -1;
            PrintPhyDescriptor(d, size);
            offset += size;
        }
    }
}

int PrintInfomationExceptionsPage(const std::uint8_t* page, int length) {
    int walked = WalkTitledPage(page, length, "Informational Exceptions", [](const Parameter& p) {
        // Code and qualifier take two value bytes, hence a size of at least 6. The two
        // temperatures after them are optional and have size tests of their own.
        if (p.code != 0 || p.size() <= 5) return;
        std::uint8_t asc = p.value()[0];
        std::uint8_t ascq = p.value()[1];
        const char* text = ScsiAscDescription(asc, ascq);
        if (text != nullptr) ConsolePrint("  IE asc = 0x%02x\tascq = 0x%02x\t%s\n", asc, ascq, text);
        else ConsolePrint("  IE asc = 0x%02x ascq = 0x%02x     Unknown sense information\n", asc, ascq);
        if (p.size() > 6) {
            if (p.value()[2] == 0xff) ConsolePrint("  Current temperature = <not available>\n");
            else ConsolePrint("  Current temperature = %d C\n", p.value()[2]);
        }
        if (p.size() > 7) {
            if (p.value()[3] == 0xff) ConsolePrint("  Treshold temperature = <not available>\n");
            else ConsolePrint("  Threshold temperature = %d C\n", p.value()[3]);
        }
    });
    // The vendor part is walked only when the whole page was well formed.
    if (walked != 0) return walked;
    std::uint32_t vendor = GetCurrentVendorCode();
    bool vendorDisk = vendor == kVendorHitachi || vendor == 8;
    // Selects the record size of the vendor attributes: 24 bytes for the listed models of either
    // vendor, 12 for other disks with code 8. The remaining disks, Hitachi ones of unlisted models
    // included, get just the log entry, and the result is still 0.
    if (vendorDisk && IsVendorIeModel(GetDiskModel())) {
        PrintVendorInfomationExceptions(page, length, 24);
    } else if (vendor == 8) {
        PrintVendorInfomationExceptions(page, length, 12);
    } else {
        // The standard part is shown; only the vendor attributes have no reader here. The
        // record ends with its line: the next record of the shared log starts a line of its own.
        VorlinqLogERR_Other(1, "PrintInfomationExceptionsPage", __LINE__,
                            "This disk do not support analyse vendor specific IE log page.\n");
    }
    return 0;
}

// Prints one row for each parameter whose whole size, header included, equals entrySize. The
// closing rule is printed even when the walk stops at a broken parameter.
void PrintVendorInfomationExceptions(const std::uint8_t* page, int length, int entrySize) {
    int at = 4;
    // Steps over the leading standard parameter, code 0, which has been shown already. Should its
    // length point past the page, the first NextParameter call just reports the end.
    if (length >= 8 && Be16(page + 4) == 0) at += page[7] + 4;
    ConsolePrint("Informational Exceptions log page vendor sepcific\n");
    ConsolePrint("ID#   ATTRIBUTE_NAME      FLAG      VALUE                  WORST        THRESH          TYPE        "
                 "UPDATE        WHEN_FALIED        RAW_VALUE\n");
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd) break;
        if (step != Walk::kParameter) {
            VorlinqLogERR_Other(1, "PrintVendorInfomationExceptions", __LINE__,
                                "Remaining data do not support analyse.\n");
            break;
        }
        if (p.size() != entrySize) continue;
        const std::uint8_t* b = p.bytes;
        if (entrySize == 24) {
            ConsolePrint("%-3u   Unknown_Attribute   -         %-20llu   %-10u   %-10u      -           -             -"
                         "                  -        \n",
                         p.code, static_cast<unsigned long long>(Be32(b + 8)), Be32(b + 12), Be32(b + 16));
        } else {
            // The 12-byte record has eight value bytes that are read as one number, except for
            // code 200, where only the two bytes at offset 6 are used.
            unsigned long long raw = p.code == 200 ? Be16(b + 6) : Be64(b + 4);
            ConsolePrint("%-3u   Unknown_Attribute   -         %-20llu   -            -               -           -"
                         "             -                  -        \n",
                         p.code, raw);
        }
    }
    ConsolePrint("%s\n", kRule50);
}

int scsiPrintHitachiPerformance(const std::uint8_t* page, int length) {
    ConsolePrint("Performance(Hitachi) log page\n");
    if (length < 8) {
        ConsolePrint("badly formed Performance(Hitachi) log page\n");
        return -1;
    }
    std::uint16_t code = Be16(page + 4);
    // The field table applies to parameter 0 only; another code is dumped in hex.
    if (code != 0) {
        ConsolePrint("  parameter code = 0x%x, contents in hex:\n", code);
        int size = page[7] + 4;
        // The length byte may claim more than arrived. With 20 bytes in the page and a length byte
        // of 30, size is first 34 and then cut to 16.
        if (4 + size > length) size = length - 4;
        scsiLogHexDump(page + 4, size);
        return 0;
    }
    static constexpr FixedField kFields[] = {
        {"(Zero Seeks) = %d\n", 8, 2},
        {"(Seeks > = to 2/3) = %d\n", 10, 2},
        {"(Seeks > = 1/3 and < 2/3) = %d\n", 12, 2},
        {"(Seeks > = 1/6 and < 1/3) = %d\n", 14, 2},
        {"(Seeks > = 1/12 and < 1/6) = %d\n", 16, 2},
        {"(Seeks > 0 and < 1/12) = %d\n", 18, 2},
        {"(Overrun Counter) = %d\n", 24, 2},
        {"(Under run Counter) = %d\n", 26, 2},
        {"(Device Cache Full Read Hits) = %d\n", 28, 4},
        {"(Device Cache Partial Read Hits) = %d\n", 32, 4},
        {"(Device Cache Write Hits) = %d\n", 36, 4},
        {"(Device Cache Fast Writes) = %d\n", 40, 4},
        {"(Device Cache Read Misses) = %d\n", 44, 4},
    };
    // All fields together need 48 bytes; a shorter page shows those that fit and returns -1.
    return PrintFixedFields(page, length, kFields);
}

int scsiPrintCacheOrMiscellaneous(const std::uint8_t* page, int length) {
    // Two layouts share this page code and are told apart by the low byte of the page length: 0x28
    // is 40, which is five parameters of 8 bytes, one for each label below. Anything else is read
    // as the Hitachi layout.
    if (length >= 4 && page[3] == 0x28) {
        ConsolePrint("Seagate cache page [0x37]\n");
        if (length < 8) return 0;
        static constexpr const char* kLabels[] = {
            "  Blocks sent to initiator",
            "  Blocks received from initiator",
            "  Blocks read from cache and sent to initiator",
            "  Number of read and write commands whose size <= segment size",
            "  Number of read and write commands whose size > segment size",
        };
        int at = 4;
        Parameter p;
        for (;;) {
            Walk step = NextParameter(page, length, &at, &p);
            if (step == Walk::kEnd || step == Walk::kShort) return 0;
            if (step == Walk::kOverrun) return -1;
            if (p.code < 5) ConsolePrint("%s", kLabels[p.code]);
            else ConsolePrint("\tUnknown Seagate parameter code = 0x%x", p.code);
            ConsolePrint(" = %llu\n", static_cast<unsigned long long>(LogParameterCounter(p.value(), p.length)));
        }
    }
    ConsolePrint("Hitachi Miscellaneous page [0x37]\n");
    // The offsets follow the packed page, so several are odd. That is no problem, as the values
    // are not read through wider pointers but as big-endian bytes.
    static constexpr FixedField kFields[] = {
        {" Power On Hours: %d\n", 8, 4},
        {" Total Bytes Read: %llu\n", 12, 8},
        {" Total Bytes Write: %llu\n", 20, 8},
        {" Max Drive Temp (degrees Celsius): %d\n", 28, 1},
        {" GList Size: %d\n", 29, 2},
        {" Number of PFA Occurrences: %d\n", 31, 1},
        {" Total Read Commands: %llu\n", 33, 8},
        {" Total Write Commands: %llu\n", 41, 8},
        {" Flash Correction Count: %d\n", 50, 2},
    };
    return PrintFixedFields(page, length, kFields);
}

int scsiPrintFactoryPage(const std::uint8_t* page, int length) {
    ConsolePrint("Seagate/Hitachi factory page [0x3e]\n");
    if (length < 8) return 0;
    int at = 4;
    Parameter p;
    for (;;) {
        Walk step = NextParameter(page, length, &at, &p);
        if (step == Walk::kEnd || step == Walk::kShort) return 0;
        if (step == Walk::kOverrun) return -1;
        std::uint64_t counter = LogParameterCounter(p.value(), p.length);
        if (p.code == 0) {
            ConsolePrint("  number of hours powered up");
            // Parameter 0 counts minutes, so a counter of 90 prints as 1.50. The other codes print
            // their raw counter.
            ConsolePrint(" = %.2f", static_cast<double>(counter) / 60.0);
        } else {
            if (p.code == 8) ConsolePrint("  number of minutes until next internal SMART test");
            else ConsolePrint("\tUnknown Seagate/Hitachi parameter code = 0x%x", p.code);
            ConsolePrint(" = %llu", static_cast<unsigned long long>(counter));
        }
        ConsolePrint("\n");
    }
}

namespace {

// Maps page codes to printers. The FATA variant of the self-test page is not in here, so the
// dispatcher always uses the plain one and the variant has to be called directly.
constexpr ScsiLogPagePrinterRow kPrinters[] = {
    {0x00, scsiPrintSupportedLogPages},   {0x02, scsiPrintWriteErrorCounters},
    {0x03, scsiPrintReadErrorCounters},   {0x05, scsiPrintVerifyErrorCounters},
    {0x06, scsiPrintNonMediumErrors},     {0x0d, scsiPrintTemperature},
    {0x0e, scsiPrintStartStopCycles},     {0x10, scsiPrintSelfTestPage},
    {0x15, scsiPrintBackgroundScan},      {0x18, scsiPrintSasPort},
    {0x2f, PrintInfomationExceptionsPage}, {0x30, scsiPrintHitachiPerformance},
    {0x37, scsiPrintCacheOrMiscellaneous}, {0x3e, scsiPrintFactoryPage},
};
static_assert(sizeof kPrinters / sizeof kPrinters[0] == 14);

}  // namespace

std::span<const ScsiLogPagePrinterRow> ScsiLogPagePrinters() { return kPrinters; }

int scsiLogPagePrint(const std::uint8_t* page, int length) {
    // The page code is in the low six bits of byte 0 and the top two are flags: 0x4d selects page
    // 0x0d. An empty page becomes -1, which matches no row, so byte 0 is not read.
    int code = length > 0 ? (page[0] & 0x3f) : -1;
    for (const ScsiLogPagePrinterRow& row : kPrinters)
        if (row.page == code) return row.printer(page, length);
    ConsolePrint("Unknown Page Number!\n");
    scsiLogHexDump(page, length);
    return 0;
}

// *length stays 0 on every failure, while *buffer may already hold an allocation when the second
// read fails. The caller should therefore go by the status and the length, not by the pointer.
int scsiLogPageFetch(int fd, int page, std::unique_ptr<std::uint8_t[]>* buffer, int* length) {
    *length = 0;
    std::uint8_t header[4] = {};
    int status = scsiLogPageRead(fd, page, header, sizeof header, sizeof header);
    if (status != 0) return status;
    // The length field leaves out the 4-byte header. It has 16 bits, so the allocation is between
    // 4 and 65539 bytes.
    int total = Be16(header + 2) + 4;
    // The trailing parentheses zero the buffer, so bytes that the disk does not deliver are zeros.
    buffer->reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(total)]());
    if (!*buffer) {
        ConsolePrint("Alloc a new buffer failed!\n");
        return 1;
    }
    int received = 0;
    status = scsiLogPageRead(fd, page, buffer->get(), total, total, &received);
    if (status != 0) return status;
    // What the reader sees: the page as long as it says, the allocation and the bytes that came.
    int said = Be16(buffer->get() + 2) + 4;
    // The second reply can differ from the first, so the smallest of three numbers counts. If the
    // header promised 64 bytes in total, the full page now claims 84 and 40 arrived, the length
    // becomes 64 and then 40.
    if (said > total) said = total;
    if (said > received) said = received;
    *length = said;
    return 0;
}

// A failed fetch returns the status of the read, a fetched page the result of its printer.
int scsiLogPageShow(int fd, int page) {
    std::unique_ptr<std::uint8_t[]> buffer;
    int length = 0;
    int status = scsiLogPageFetch(fd, page, &buffer, &length);
    if (status != 0) return status;
    return scsiLogPagePrint(buffer.get(), length);
}

void scsiPrintIeSenseData(const std::uint8_t* sense) {
    ConsolePrint("Informational Exceptions log page\n");
    // Bytes 12, 13 and 14 are the code, its qualifier and the field replaceable unit in
    // fixed-format sense data. No length is passed, so the caller must supply at least 15 bytes.
    std::uint8_t asc = sense[12];
    std::uint8_t ascq = sense[13];
    std::uint8_t fru = sense[14];
    const char* text = ScsiAscDescription(asc, ascq);
    if (text != nullptr) ConsolePrint("  IE asc = 0x%02x ascq = 0x%02x fru = 0x%02x\t%s\n", asc, ascq, fru, text);
    else ConsolePrint("  IE asc = 0x%02x ascq = 0x%02x fru = 0x%02x     Unknown sense information\n", asc, ascq, fru);
}
