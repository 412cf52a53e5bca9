/*
 * Turns SMART attribute ids and their six raw bytes into the text a report prints. A name is
 * looked up in the common table first and then replaced by a vendor's own row if the disk code has
 * one, so a vendor table needs to hold just the differences. A raw value is unpacked into words
 * and handed to the formatter registered for its id, or printed as one decimal number. The tables
 * are constant and shared; callers supply the output buffers.
 */
#include "ata/attribute_names.h"

#include <cstdio>

#include "common/text.h"

namespace {

// FindName stops at the first row with a matching id, so an id should appear once. Ids missing
// here, such as 200, give "Unknown_Attribute" unless a vendor table has them.
constexpr SmartAttrName kSmartAttrNames[] = {
    {1, "Raw_Read_Error_Rate"},
    {2, "Throughput_Performance"},
    {3, "Spin_Up_Time"},
    {4, "Start_Stop_Count"},
    {5, "Reallocated_Sector_Ct"},
    {6, "Read_Channel_Margin"},
    {7, "Seek_Error_Rate"},
    {8, "Seek_Time_Performance"},
    {9, "Power_On_Hours"},
    {10, "Spin_Retry_Count"},
    {11, "Calibration_Retry_Count"},
    {12, "Power_Cycle_Count"},
    {13, "Read_Soft_Error_Rate"},
    {184, "Reported_IOEDC_Error"},
    {187, "Reported_Uncorrectables"},
    {188, "Command_Timeout_Count"},
    {189, "High_Fly_Writes_Count"},
    {190, "Airflow_Temperature"},
    {191, "G-Sense_Error_Rate"},
    {192, "Power-Off_Retract_Count"},
    {193, "Load_Cycle_Count"},
    {194, "Temperature_Celsius"},
    {195, "Hardware_ECC_Recovered"},
    {196, "Reallocated_Event_Count"},
    {197, "Current_Pending_Sector"},
    {198, "Offline_Uncorrectable"},
    {199, "UDMA_CRC_Error_Count"},
    {201, "Soft_Read_Error_Rate"},
    {202, "Data_Address_Mark_Errors"},
    {203, "Run_Out_Cancel"},
    {204, "Soft_ECC_Correction"},
    {205, "Thermal_Asperity_Rate"},
    {206, "Flying_Height"},
    {207, "Spin_High_Current"},
    {208, "Spin_Buzz"},
    {209, "Offline_Seek_Performnce"},
    {220, "Disk_Shift"},
    {221, "G-Sense_Error_Rate"},
    {222, "Loaded_Hours"},
    {223, "Load_Retry_Count"},
    {224, "Load_Friction"},
    {225, "Load_Cycle_Count"},
    {226, "Load-in_Time"},
    {227, "Torq-amp_Count"},
    {228, "Power-off_Retract_Count"},
    {230, "Head_Amplitude"},
    {231, "Temperature_Celsius"},
    {240, "Head_Flying_Hours"},
    {250, "Read_Error_Retry_Rate"},
};
static_assert(sizeof kSmartAttrNames / sizeof kSmartAttrNames[0] == 49);

constexpr SmartAttrName kWdSmartAttrNames[] = {
    {16, "Gas_Gauge"},
    {183, "Downshift_Error_Count"},
    {200, "Multi_Zone_Error_Rate"},
};

// Id 240 is also in the common table as "Head_Flying_Hours"; for this disk code the row here wins.
constexpr SmartAttrName kToshibaSmartAttrNames[] = {
    {240, "Write Head"},
};

// None of these ids is in the common table, so the rows add names and replace none.
constexpr SmartAttrName kZemoSmartAttrNames[] = {
    {177, "Wear_Leveling_Count"},
    {210, "Disk_Page_Size"},
    {229, "Reserved_Block"},
    {232, "Defect_Block"},
    {233, "Total_Erase_Count"},
    {234, "Block_Erase_Fail_Count"},
    {235, "Block_Program_Fail_Count"},
    {236, "New_Bad_Block_Count"},
    {237, "Command_Timeout_Count"},
    {238, "ECC_Error_Count"},
    {241, "Map-Table_Rebuild_Count"},
    {242, "Capacitor_Status"},
    {243, "Former_Power_Cycle_CRC_Error"},
    {244, "Total_CRC_Count"},
    {245, "Reset_Count"},
    {246, "End_to_End_Error"},
    {247, "Highest_Temperature"},
    {249, "Soft_Reset_Count"},
    {251, "Disk_Life_Expend"},
};
static_assert(sizeof kZemoSmartAttrNames / sizeof kZemoSmartAttrNames[0] == 19);

struct NameOverride {
    std::uint32_t diskCode;
    SmartNameTable table;
};

constexpr NameOverride kNameOverrides[] = {
    {kDiskCodeWdSata, {kWdSmartAttrNames, sizeof kWdSmartAttrNames / sizeof kWdSmartAttrNames[0]}},
    {kDiskCodeToshibaSata, {kToshibaSmartAttrNames, sizeof kToshibaSmartAttrNames / sizeof kToshibaSmartAttrNames[0]}},
    {kDiskCodeZemoSata, {kZemoSmartAttrNames, sizeof kZemoSmartAttrNames / sizeof kZemoSmartAttrNames[0]}},
};

// Null means the table has no such id, which lets SmartAttributeName keep the name it already has.
const char* FindName(SmartNameTable table, std::uint8_t id) {
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].id == id) return table.rows[i].name;
    return nullptr;
}

// Raw value texts. w0, w1, w2 are the raw bytes 0-1, 2-3 and 4-5 read little-endian.
struct RawWords {
    std::uint16_t w0, w1, w2;
    std::uint64_t whole;  // the 48-bit value
};

// Words 430 and 425 print "430 (Average 425)"; a zero second word leaves the average out.
void RawSpinUp(const RawWords& r, char* text, std::size_t size) {
    FormatText(text, size, "%d", r.w0);
    if (r.w1 != 0) AppendText(text, size, " (Average %d)", r.w1);
}
// Joins two words into one count: w0 = 8 and w1 = 1 print 65544. The result is read as signed, so
// a set bit 31 prints a negative number, and w2 is not shown.
void RawLowTwoWords(const RawWords& r, char* text, std::size_t size) {
    FormatText(text, size, "%d", static_cast<std::int32_t>(static_cast<std::uint32_t>(r.w0) |
                                                           (static_cast<std::uint32_t>(r.w1) << 16)));
}
void RawDecimal(const RawWords& r, char* text, std::size_t size) {
    FormatText(text, size, "%lu", static_cast<unsigned long>(r.whole));
}
// Twelve digits keep the three words in fixed places: w2 = 2, w1 = 1, w0 = 3 print 0x000200010003.
void RawHex48(const RawWords& r, char* text, std::size_t size) {
    FormatText(text, size, "0x%012lx", static_cast<unsigned long>(r.whole));
}
void RawFirstWord(const RawWords& r, char* text, std::size_t size) { FormatText(text, size, "%d", r.w0); }

struct RawFormat {
    std::uint8_t id;
    void (*format)(const RawWords&, char*, std::size_t);
};

// An id without a row here is printed by SmartRawText as an unsigned decimal of all 48 bits.
constexpr RawFormat kSmartRawFormats[] = {
    {3, RawSpinUp},   {5, RawLowTwoWords},   {9, RawDecimal},     {193, RawDecimal},
    {188, RawHex48}, {190, RawFirstWord}, {194, RawFirstWord},
};

}  // namespace

SmartNameTable SmartAttrNames() { return {kSmartAttrNames, sizeof kSmartAttrNames / sizeof kSmartAttrNames[0]}; }

SmartNameTable ZemoSmartAttrNames() {
    return {kZemoSmartAttrNames, sizeof kZemoSmartAttrNames / sizeof kZemoSmartAttrNames[0]};
}

const char* SmartAttributeName(std::uint8_t id, std::uint32_t diskCode) {
    const char* name = FindName(SmartAttrNames(), id);
    for (const NameOverride& o : kNameOverrides) {
        if (o.diskCode != diskCode) continue;
        // The common name stays when the vendor table lacks the id: code 10 gives "Write Head" for
        // 240 but "Power_On_Hours" for 9.
        if (const char* own = FindName(o.table, id)) name = own;
    }
    return name != nullptr ? name : "Unknown_Attribute";
}

void SmartAttributeLabel(std::uint8_t id, std::uint32_t diskCode, char* label, std::size_t labelSize) {
    // The smaller of the caller's size and kSmartLabelSize is the limit. The id is right-aligned
    // to three places, so 5 becomes "  5 Reallocated_Sector_Ct".
    FormatText(label, labelSize < kSmartLabelSize ? labelSize : kSmartLabelSize, "%3hu %s",
               static_cast<unsigned short>(id), SmartAttributeName(id, diskCode));
}

void SmartRawText(std::uint8_t id, const std::uint8_t raw[6], char* text, std::size_t textSize) {
    if (textSize > kSmartRawTextSize) textSize = kSmartRawTextSize;
    RawWords r{};
    r.w0 = static_cast<std::uint16_t>(raw[0] | (raw[1] << 8));
    r.w1 = static_cast<std::uint16_t>(raw[2] | (raw[3] << 8));
    r.w2 = static_cast<std::uint16_t>(raw[4] | (raw[5] << 8));
    // Widening to 64 bits comes before the shifts, since shifting a promoted 16-bit word by 32 is
    // undefined for a 32-bit int.
    r.whole = std::uint64_t{r.w0} | (std::uint64_t{r.w1} << 16) | (std::uint64_t{r.w2} << 32);
    for (const RawFormat& f : kSmartRawFormats) {
        if (f.id != id) continue;
        f.format(r, text, textSize);
        return;
    }
    FormatText(text, textSize, "%llu", static_cast<unsigned long long>(r.whole));
}
