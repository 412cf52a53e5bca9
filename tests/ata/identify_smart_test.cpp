/*
 * Runs SMART, IDENTIFY, write cache and capacity code against simulated disks and compares the
 * exact text, return values and command bytes. A disk test sets up the model through ata(), calls
 * an operation inside Capture, then checks the returned text together with result, which holds the
 * return value of the captured call and so has to be read before the next Capture. The commands
 * themselves are checked in the log of sata or fata. The pure decoders are fed hand-built byte
 * blocks instead, and the last tests run whole command lines and count the commands in their
 * trace.
 */
#include "ata/identify_smart.h"

#include <gtest/gtest.h>

#include <scsi/sg.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ata/attribute_names.h"
#include "device/ata_passthrough.h"
#include "tests/ata/ata_test_util.h"

namespace {

using atatest::AtaDiskTest;
using atatest::WithoutSense;
using sim::SmartAttribute;

// The printed line of one attribute id in a SMART report, or "" when there is none.
std::string AttributeLine(const std::string& report, int id) {
    // The id is right-aligned to three columns and followed by a blank, so id 5 gives "  5 ". With
    // the match pinned to the start of the line, id 5 can't pick up the line of 195 or a 5 in a
    // raw value.
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%3d ", id);
    std::istringstream lines(report);
    // Warning lines begin with the same id column as the attribute's own row, so lines holding
    // "<==" are passed over. Without that a lookup could return a warning where a test wants the
    // row with the values.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0 && line.find("<==") == std::string::npos) return line;
    return "";
}

class SmartReportTest : public AtaDiskTest {};

TEST_F(SmartReportTest, WholeReportOfASmallTable) {
    ata().smartRevision = 10;
    // Columns are id, flags, value, worst, raw and threshold. The raw value 0x001400000019 of
    // attribute 194 has 0x19 in its lowest word and 0x14 in its highest; the report prints just
    // the lowest, 25. The zero slot must neither print a row nor end the walk, since 194 comes
    // after it.
    ata().smartAttributes = {
        {1, 0x000f, 117, 99, 120536512, 6},
        {0, 0, 0, 0, 0, 0},  // an empty slot between attributes
        {194, 0x0022, 31, 40, 0x001400000019ull, 0},
    };
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out,
              "==========================================================================\n"
              "SMART Attributes Data Structure revision number: 10\n"
              "Vendor Specific SMART Attributes with Thresholds:\n"
              "ID# ATTRIBUTE_NAME               FLAG     VALUE WORST THRESH TYPE      UPDATED  WHEN_FAILED RAW_VALUE\n"
              "  1 Raw_Read_Error_Rate          0x000f   117   099   006    Pre-fail  Always       -       120536512\n"
              "194 Temperature_Celsius          0x0022   031   040   000    Old_age   Always       -       25\n"
              "\n");
}

TEST_F(SmartReportTest, CommandsSent) {
    Capture([&] { return AtaSmartReport(fd); });
    // SMART READ DATA then SMART READ ATTRIBUTE THRESHOLDS: PIO data-in of one sector, LBA
    // 01h/4Fh/C2h, Device A0h; then the INQUIRY of the name code.
    std::vector<sim::Bytes> ataCdbs;
    // The log also holds commands that are not ATA ones, so the 85h pass-through CDBs are picked
    // out before they are counted. The assertion on the count guards the indexing below it.
    for (const sim::CommandRecord& r : sata->log)
        if (!r.cdb.empty() && r.cdb[0] == 0x85) ataCdbs.push_back(r.cdb);
    ASSERT_EQ(ataCdbs.size(), 2u);
    // Byte 1 is 09h: protocol 4 (PIO data-in) shifted left by one, plus the extend bit. Byte 2 is
    // 0Eh: transfer from the device, counted in blocks, with the length taken from the sector
    // count in byte 6. The two reads differ just in the feature at byte 4, D0h for the data and
    // D1h for the thresholds.
    EXPECT_EQ(ataCdbs[0], (sim::Bytes{0x85, 0x09, 0x0e, 0, 0xd0, 0, 1, 0, 0x01, 0, 0x4f, 0, 0xc2, 0xa0, 0xb0, 0}));
    EXPECT_EQ(ataCdbs[1], (sim::Bytes{0x85, 0x09, 0x0e, 0, 0xd1, 0, 1, 0, 0x01, 0, 0x4f, 0, 0xc2, 0xa0, 0xb0, 0}));
    // The INQUIRY has to be the last command, after both pages were read. Its byte 4 is the
    // allocation length, 100 bytes.
    EXPECT_EQ(sata->log.back().cdb[0], 0x12);
    EXPECT_EQ(sata->log.back().cdb[4], 100);
}

TEST_F(SmartReportTest, NoAttributesPrintsOnlyTheSeparator) {
    // With an empty table the revision, the headings and the closing blank line vanish as well,
    // yet the call still counts as a success.
    ata().smartAttributes.clear();
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "==========================================================================\n");
}

// One attribute's three normalized numbers and the WHEN_FAILED text they must give. The text for a
// healthy attribute carries its four leading blanks, because the dash stands in the fifth place of
// the column.
struct VerdictCase {
    std::uint8_t value, worst, threshold;
    const char* when;
};

// The current value is judged before the worst one, and equality with the threshold already fails.
// So 90/95/90 is failing now although its worst is higher, while 100/90/90 failed in the past. A
// threshold of 0 is no exemption: 0/0/0 fails now and 255/0/0 failed in the past, but 255/1/0
// passes.
TEST_F(SmartReportTest, PerAttributeVerdicts) {
    const VerdictCase cases[] = {
        {100, 90, 90, "In_the_past"}, {90, 95, 90, "FAILING_NOW"}, {89, 80, 90, "FAILING_NOW"},
        {100, 100, 0, "    -"},      {0, 0, 0, "FAILING_NOW"},   {91, 91, 90, "    -"},
        {255, 1, 0, "    -"},        {255, 0, 0, "In_the_past"},
    };
    for (const VerdictCase& c : cases) {
        // A single attribute per run keeps each verdict independent of the others. The threshold
        // comes last in the initializer, after a raw value of 0.
        ata().smartAttributes = {{5, 0x0033, c.value, c.worst, 0, c.threshold}};
        std::string out = Capture([&] { return AtaSmartReport(fd); });
        std::string line = AttributeLine(out, 5);
        ASSERT_GE(line.size(), 79u) << out;
        // TYPE at column 61, UPDATED at 71, WHEN_FAILED at 80 (12 columns), then the raw value.
        EXPECT_EQ(line.substr(80, 12), (std::string(c.when) + "            ").substr(0, 12))
            << int(c.value) << "/" << int(c.worst) << "/" << int(c.threshold) << ": " << line;
    }
}

TEST_F(SmartReportTest, TypeAndUpdateFromTheFlags) {
    // Flag bit 0 chooses Pre-fail over Old_age and bit 1 chooses Always over Offline. Attribute 4
    // has each of the other flag bits set and neither of these two, so it must read Old_age and
    // Offline like attribute 1.
    ata().smartAttributes = {{1, 0x0000, 100, 100, 0, 0}, {2, 0x0001, 100, 100, 0, 0}, {3, 0x0002, 100, 100, 0, 0},
                             {4, 0xfffc, 100, 100, 0, 0}};
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    // Column 33 is where the flags start, after 4 columns of id and 29 of name. The 47 characters
    // end at column 79, just before WHEN_FAILED.
    EXPECT_EQ(AttributeLine(out, 1).substr(33, 47), "0x0000   100   100   000    Old_age   Offline  ");
    EXPECT_EQ(AttributeLine(out, 2).substr(33, 47), "0x0001   100   100   000    Pre-fail  Offline  ");
    EXPECT_EQ(AttributeLine(out, 3).substr(33, 47), "0x0002   100   100   000    Old_age   Always   ");
    EXPECT_EQ(AttributeLine(out, 4).substr(33, 47), "0xfffc   100   100   000    Old_age   Offline  ");
}

TEST_F(SmartReportTest, EmptySlotIsSkippedWhateverTheThresholdPageHolds) {
    // The optional seventh number is the id in the threshold page. The first slot would fail (50
    // against a threshold of 99) and its ids disagree (0 and 197), but a data page id of 0 makes
    // the walk skip it before either check can print something.
    ata().smartAttributes = {{0, 0, 50, 50, 7, 99, 197}, {9, 0x0032, 99, 99, 1234, 0}};
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(out.find("197"), std::string::npos) << out;
    EXPECT_EQ(out.find("<=="), std::string::npos) << out;
    EXPECT_NE(AttributeLine(out, 9), "");
}

TEST_F(SmartReportTest, InconsistentIdentitiesWarnAndTheWalkGoesOn) {
    // Attribute 5 meets threshold id 197 and attribute 9 meets threshold id 0, so both draw the
    // warning; a zero id in the threshold page is a mismatch too. Attribute 12 has no seventh
    // number and must come out without a warning.
    ata().smartAttributes = {{5, 0x0033, 100, 100, 0, 10, 197}, {9, 0x0032, 99, 99, 1234, 0, 0}, {12, 0x32, 100, 100, 7, 20}};
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    // The attribute's normal row comes first and still uses the threshold 10 of the mismatched
    // entry. The two warning lines follow, each naming one of the two ids.
    EXPECT_NE(out.find("  5 Reallocated_Sector_Ct        0x0033   100   100   010    Pre-fail  Always       -       0\n"
                       "  5 Reallocated_Sector_Ct        <== Data Page      |  WARNING: PREVIOUS ATTRIBUTE HAS TWO\n"
                       "197 Current_Pending_Sector       <== Threshold Page |  INCONSISTENT IDENTITIES IN THE DATA\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  9 Power_On_Hours               <== Data Page      |  WARNING: PREVIOUS ATTRIBUTE HAS TWO\n"
                       "  0 Unknown_Attribute            <== Threshold Page |  INCONSISTENT IDENTITIES IN THE DATA\n"),
              std::string::npos)
        << out;
    EXPECT_NE(AttributeLine(out, 12), "");
    EXPECT_EQ(out.find("12 Power_Cycle_Count            <=="), std::string::npos);
}

TEST_F(SmartReportTest, ReadFailuresPrintOnlyTheirMessage) {
    ata().SetSmartEnabled(false);  // the disk aborts SMART READ DATA
    // The pages are read in order and the first failure ends the report: no separator or heading
    // is printed, and the threshold read is never sent, which the Received count of 0 for feature
    // D1h shows.
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(WithoutSense(out), "Get Attributes Operations Failed!!\n");
    EXPECT_EQ(Received(0xb0, 0xd1), 0);

    ata().SetSmartEnabled(true);
    // The script matches on the feature in CDB byte 4, so the data page still reads well and just
    // the threshold page fails, with sense key 0Bh, aborted command. A failure this late must
    // still leave no part of the table in the output.
    sata->Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x85 && c.cdb[4] == 0xd1; },
                 sim::ScsiReply::CheckFixed(0x0b, 0x00, 0x00));
    out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(WithoutSense(out), "Get Thresholds Operations Failed!!\n");
}

TEST_F(SmartReportTest, FataDiskGetsItsPagesThroughTheBridge) {
    // The switch to the bridge comes before the table is set, because the report has to print the
    // table of the disk behind the bridge.
    UseFata();
    ata().smartAttributes = {{16, 0x0022, 100, 100, 0, 0}};
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 0);
    // The bridge's disk is a Western Digital one: its own name for attribute 16.
    EXPECT_NE(AttributeLine(out, 16).find(" 16 Gas_Gauge "), std::string::npos) << out;
    // The disk itself still sees the two SMART reads, once each, while the bridge's log has no 85h
    // CDB: the ATA commands reach it wrapped in something else.
    EXPECT_EQ(Received(0xb0, 0xd0), 1);
    EXPECT_EQ(Received(0xb0, 0xd1), 1);
    for (const sim::CommandRecord& r : fata->log) EXPECT_NE(r.cdb[0], 0x85);
}

// Attribute names: the common table, the overrides by disk code, and the code the report asks.
TEST(SmartAttributeNames, TableAndOverridesByDiskCode) {
    // A name depends on the id and on a disk code. An id that a code does not override falls back
    // to the common name, so attribute 9 is Power_On_Hours under code 12. An override can replace
    // a common name, as 240 under code 10 does, or add one: 16 has a name under code 6 but is
    // unknown under 2 and 5.
    struct Case {
        std::uint8_t id;
        std::uint32_t code;
        const char* name;
    } const cases[] = {
        {1, 2, "Raw_Read_Error_Rate"},       {190, 4, "Airflow_Temperature"}, {209, 2, "Offline_Seek_Performnce"},
        {250, 2, "Read_Error_Retry_Rate"},   {221, 2, "G-Sense_Error_Rate"},  {231, 2, "Temperature_Celsius"},
        {16, 2, "Unknown_Attribute"},        {16, 6, "Gas_Gauge"},            {183, 6, "Downshift_Error_Count"},
        {200, 6, "Multi_Zone_Error_Rate"},   {200, 4, "Unknown_Attribute"},   {1, 6, "Raw_Read_Error_Rate"},
        {240, 2, "Head_Flying_Hours"},       {240, 10, "Write Head"},         {240, 6, "Head_Flying_Hours"},
        {177, 12, "Wear_Leveling_Count"},    {237, 12, "Command_Timeout_Count"}, {251, 12, "Disk_Life_Expend"},
        {177, 2, "Unknown_Attribute"},       {9, 12, "Power_On_Hours"},       {0, 2, "Unknown_Attribute"},
        {255, 12, "Unknown_Attribute"},      {16, 5, "Unknown_Attribute"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SmartAttributeName(c.id, c.code), c.name) << int(c.id) << " code " << c.code;
    // The table sizes are pinned, so adding or removing an entry means changing these numbers too.
    EXPECT_EQ(SmartAttrNames().count, 49u);
    EXPECT_EQ(ZemoSmartAttrNames().count, 19u);
    char label[kSmartLabelSize];
    SmartAttributeLabel(7, 2, label, sizeof label);
    EXPECT_STREQ(label, "  7 Seek_Error_Rate");
    SmartAttributeLabel(243, 12, label, sizeof label);
    EXPECT_STREQ(label, "243 Former_Power_Cycle_CRC_Error");
    // Truncation is part of the contract: eight bytes hold seven characters, "243 For", and the
    // terminating zero.
    char small[8];
    SmartAttributeLabel(243, 12, small, sizeof small);
    EXPECT_STREQ(small, "243 For");
}

TEST_F(SmartReportTest, NameCodeComesFromTheInquiry) {
    // Three ids whose names tell the codes apart: 16 is named for the WDC product and 177 for the
    // ZEMO one, while 240 reads the same for the four products tried.
    ata().smartAttributes = {{16, 0x0022, 100, 100, 0, 0}, {240, 0x0022, 100, 100, 0, 0}, {177, 0x0022, 100, 100, 0, 0}};
    struct Case {
        const char* product;
        const char* name16;
        const char* name240;
        const char* name177;
    } const cases[] = {
        {"WDC WD4000FYYZ-0", "Gas_Gauge", "Head_Flying_Hours", "Unknown_Attribute"},
        {"ST4000NM0033-9ZM", "Unknown_Attribute", "Head_Flying_Hours", "Unknown_Attribute"},
        // A Toshiba SATA disk is code 2 to the vendor-code INQUIRY: the Toshiba name never shows.
        {"TOSHIBA MG04ACA4", "Unknown_Attribute", "Head_Flying_Hours", "Unknown_Attribute"},
        {"ZEMO S200 SSD   ", "Unknown_Attribute", "Head_Flying_Hours", "Wear_Leveling_Count"},
    };
    for (const Case& c : cases) {
        // Just the product text of the INQUIRY answer changes here, not the ATA identity strings,
        // so a different name can come from nowhere but the INQUIRY.
        sata->product = c.product;
        std::string out = Capture([&] { return AtaSmartReport(fd); });
        // The name fills 29 columns from column 4. Padding the expected name to that width also
        // rejects a longer name that merely starts the same way.
        EXPECT_EQ(AttributeLine(out, 16).substr(4, 29), (std::string(c.name16) + std::string(29, ' ')).substr(0, 29))
            << c.product;
        EXPECT_EQ(AttributeLine(out, 240).substr(4, 29), (std::string(c.name240) + std::string(29, ' ')).substr(0, 29))
            << c.product;
        EXPECT_EQ(AttributeLine(out, 177).substr(4, 29), (std::string(c.name177) + std::string(29, ' ')).substr(0, 29))
            << c.product;
    }
    // No INQUIRY answer: the generic code, after the vendor-code message.
    sata->product = "WDC WD4000FYYZ-0";
    // The product is the one that gave Gas_Gauge a moment ago, so the unknown name below shows the
    // fallback at work. A refused INQUIRY costs the names of that vendor but not the report, whose
    // result stays 0.
    sata->ScriptOpcode(0x12, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    std::string out = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("Inquriy disk information failed!"), std::string::npos);
    EXPECT_NE(AttributeLine(out, 16).find(" 16 Unknown_Attribute "), std::string::npos) << out;
}

TEST(SmartRawFormats, ByAttributeId) {
    // The raw value is six bytes, read as three 16-bit words w0, w1 and w2 from the lowest.
    // Attribute 3 prints w0 and adds the average when w1 is not zero: 0x000000c8115c gives w0 =
    // 0x115c = 4444 and w1 = 0xc8 = 200. Attributes 190 and 194 print w0 alone, 188 prints twelve
    // hex digits, and 1, 9, 193 and 197 print the whole 48-bit number.
    struct Case {
        std::uint8_t id;
        std::uint64_t raw;
        const char* text;
    } const cases[] = {
        {3, 0x000000000000ull, "0"},
        {3, 0x00000000115cull, "4444"},
        {3, 0x000000c8115cull, "4444 (Average 200)"},
        {3, 0xffff0000115cull, "4444"},  // only w1 decides the average
        {5, 0x000000010002ull, "65538"},
        {5, 0x0000ffffffffull, "-1"},  // a signed 32-bit number
        {5, 0x123400000007ull, "7"},   // w2 is not part of it
        {9, 0xffffffffffffull, "281474976710655"},
        {193, 0x000100000000ull, "4294967296"},
        {188, 0x000000000000ull, "0x000000000000"},
        {188, 0x000500000003ull, "0x000500000003"},
        {188, 0xabcdef012345ull, "0xabcdef012345"},
        {190, 0x002200150022ull, "34"},
        {194, 0x003200140019ull, "25"},
        {194, 0x00000000ffffull, "65535"},
        {1, 0xffffffffffffull, "281474976710655"},
        {197, 0x000000000008ull, "8"},
    };
    for (const Case& c : cases) {
        std::uint8_t raw[6];
        // Lowest byte first, as in the SMART page: 0x000000c8115c becomes 5c 11 c8 00 00 00.
        for (int i = 0; i < 6; ++i) raw[i] = static_cast<std::uint8_t>(c.raw >> (8 * i));
        char text[kSmartRawTextSize];
        SmartRawText(c.id, raw, text, sizeof text);
        EXPECT_STREQ(text, c.text) << int(c.id) << " " << std::hex << c.raw;
    }
}

// The health verdict of the SMART alarm check.
class SmartVerdictTest : public AtaDiskTest {
protected:
    // Passes the limit for attribute 5 explicitly. AtaSmartVerdict, tested further down, takes no
    // limit and goes by the disk's model.
    std::string Verdict(int limit) {
        return Capture([&] { return AtaSmartHealthVerdict(fd, limit); });
    }
};

TEST_F(SmartVerdictTest, NormalNamesTheDeviceOrTheRaidTarget) {
    // Attribute 9 stands at 50, right at the limit passed in, and the disk is still normal, so the
    // limit is not applied to it.
    ata().smartAttributes = {{5, 0x33, 100, 100, 0, 10}, {9, 0x32, 50, 50, 40000, 0}};
    EXPECT_EQ(Verdict(50), "/dev/sdq:Normal!\n");
    EXPECT_EQ(result, kSmartVerdictNormal);
    // A RaidTargetId other than 0 takes the place of the device name in front of the verdict.
    RaidTargetId = 7;
    EXPECT_EQ(Verdict(50), "7:Normal!\n");
}

TEST_F(SmartVerdictTest, FailuresStopTheWalk) {
    // The walk follows the table order and reports the first failure it meets. Attribute 5 has a
    // worst of 9 under its threshold of 10, so it wins over 197, although 197 is failing at this
    // moment and comes later.
    ata().smartAttributes = {{1, 0x0f, 100, 100, 0, 6},
                             {5, 0x33, 100, 9, 0, 10},  // in the past
                             {197, 0x12, 1, 1, 0, 5}};
    EXPECT_EQ(Verdict(50), "/dev/sdq:Failure!(Name:  5 Reallocated_Sector_Ct    status:In_the_past )\n");
    EXPECT_EQ(result, kSmartVerdictFailure);
    // With its worst back above the threshold, attribute 5 passes and the walk gets as far as 197.
    ata().smartAttributes[1].worst = 100;
    EXPECT_EQ(Verdict(50), "/dev/sdq:Failure!(Name:197 Current_Pending_Sector   status:FAILING_NOW )\n");
    RaidTargetId = 12;
    EXPECT_EQ(Verdict(50), "12:Failure!(Name:197 Current_Pending_Sector   status:FAILING_NOW )\n");
}

TEST_F(SmartVerdictTest, TemperaturesNeverFailButTheReportShowsThem) {
    // Both temperatures are at or below their thresholds (40 against 45, and 20 against 20). The
    // verdict has to ignore them and judge the disk by attribute 5, while the report applies the
    // same comparison to each row and flags them.
    ata().smartAttributes = {{190, 0x22, 40, 30, 0x22, 45}, {194, 0x22, 20, 20, 0x14, 20}, {5, 0x33, 100, 100, 0, 10}};
    EXPECT_EQ(Verdict(50), "/dev/sdq:Normal!\n");
    std::string report = Capture([&] { return AtaSmartReport(fd); });
    EXPECT_NE(AttributeLine(report, 190).find("FAILING_NOW"), std::string::npos) << report;
    EXPECT_NE(AttributeLine(report, 194).find("FAILING_NOW"), std::string::npos) << report;
}

TEST_F(SmartVerdictTest, PreFailureOfAttribute5ByTheModel) {
    // Attribute 5 is far above its own threshold of 10, so what it gets here is a pre-failure and
    // not a failure. It also stands before the failing 197, which shows that a pre-failure ends
    // the walk as well.
    ata().smartAttributes = {{1, 0x0f, 100, 100, 0, 6}, {5, 0x33, 100, 100, 0, 10}, {197, 0x12, 1, 1, 0, 5}};
    ata().SetIdentityStrings("WDC WD4000FYYZ-01UL1B2", "WD-WCC136ABCDEF", "01.01K02");
    std::string out = Capture([&] { return AtaSmartVerdict(fd); });
    // Unlike the normal and failure lines, the pre-failure line prints the target id even when it
    // is 0, never the device name in these cases.
    EXPECT_EQ(out, "0:Pre-failure!(Name:  5 Reallocated_Sector_Ct     value:100)\n");
    EXPECT_EQ(result, kSmartVerdictPreFailure);
    RaidTargetId = 4;
    out = Capture([&] { return AtaSmartVerdict(fd); });
    EXPECT_EQ(out, "4:Pre-failure!(Name:  5 Reallocated_Sector_Ct     value:100)\n");
    // Back to 0, because the failure and normal lines expected below start with the device name.
    RaidTargetId = 0;
    // Another model: limit 50, attribute 5 is normal and the walk reaches the failing 197.
    ata().SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0ABCD", "SN03");
    out = Capture([&] { return AtaSmartVerdict(fd); });
    EXPECT_EQ(out, "/dev/sdq:Failure!(Name:197 Current_Pending_Sector   status:FAILING_NOW )\n");
    // The limit is inclusive: 50 is a pre-failure and 51, tried next, is not.
    ata().smartAttributes[1].value = 50;
    out = Capture([&] { return AtaSmartVerdict(fd); });
    EXPECT_EQ(out, "0:Pre-failure!(Name:  5 Reallocated_Sector_Ct     value:50)\n");
    ata().smartAttributes[1].value = 51;
    // Drops the failing attribute 197, which would otherwise turn the expected normal verdict into
    // a failure.
    ata().smartAttributes.pop_back();
    out = Capture([&] { return AtaSmartVerdict(fd); });
    EXPECT_EQ(out, "/dev/sdq:Normal!\n");
}

TEST_F(SmartVerdictTest, UnreadablePagesGiveOnlyTheMessage) {
    ata().SetSmartEnabled(false);
    EXPECT_EQ(WithoutSense(Verdict(50)), "Get Attributes Operations Failed!!\n");
    EXPECT_EQ(result, kSmartVerdictNotRead);
    // AtaSmartVerdict needs the model and therefore sends IDENTIFY before it reads SMART pages.
    // With 85h refused, the message is the one of IDENTIFY and not the one about attributes.
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    std::string out = Capture([&] { return AtaSmartVerdict(fd); });
    EXPECT_EQ(WithoutSense(out), "Identify device failed or this is not a SATA device! !\n");
    EXPECT_EQ(result, kSmartVerdictNotRead);
}

TEST(SmartPollingTime, ByTestType) {
    std::uint8_t page[512] = {};
    // Bytes 364 and 365 are a little-endian pair, 0x0259, the time in seconds for type 0. The
    // short, extended and conveyance tests have one byte each at 372, 373 and 374, in minutes. FFh
    // in byte 373 means that the extended time is in the pair at 375 and 376 instead, here 0x0210.
    page[364] = 0x59;
    page[365] = 0x02;
    page[372] = 2;
    page[373] = 0xff;
    page[374] = 5;
    page[375] = 0x10;
    page[376] = 0x02;
    EXPECT_EQ(AtaSelfTestPollingTime(page, 0), 0x0259u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 1), 2u);
    // Bit 7 of the type selects captive mode and does not change the time, so 81h, 82h and 83h
    // answer like 1, 2 and 3. Types without a time give 0.
    EXPECT_EQ(AtaSelfTestPollingTime(page, 0x81), 2u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 2), 0x0210u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 0x82), 0x0210u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 3), 5u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 0x83), 5u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 4), 0u);
    EXPECT_EQ(AtaSelfTestPollingTime(page, 0x7f), 0u);
    // FEh is the largest time that fits the single byte; the wide pair still holds 0x0210 and must
    // now be ignored.
    page[373] = 0xfe;
    EXPECT_EQ(AtaSelfTestPollingTime(page, 2), 0xfeu);
}

// The ATA capacity rule, the one rule identification and the reports share.
TEST(AtaCapacityRule, Cases) {
    // Word 49 bit 9 must be set or the capacity is 0. The 48-bit count is used when word 83 has
    // bit 10 set and bits 15 and 14 read 01, and then the larger of the two counts wins: 1000
    // loses to 0x0fffffff. Words 117 and 118 give the sector size in 16-bit words when word 106
    // bit 12 is set, so 2048 means 4096 bytes; otherwise it is 512.
    struct Case {
        const char* name;
        std::uint16_t w49, w83, w106;
        std::uint32_t lba28;
        std::uint64_t lba48;
        std::uint32_t words117;
        std::uint64_t sectors, bytes;
    } const cases[] = {
        {"lba48", 0x0200, 0x4400, 0, 0x0fffffff, 7814037168ull, 0, 7814037168ull, 7814037168ull * 512},
        {"lba48SmallerThanLba28", 0x0200, 0x4400, 0, 0x0fffffff, 1000, 0, 0x0fffffff, 0x0fffffffull * 512},
        {"no48BitBit", 0x0200, 0x4000, 0, 1000, 7814037168ull, 0, 1000, 512000},
        {"word83NotValid", 0x0200, 0xc400, 0, 1000, 7814037168ull, 0, 1000, 512000},
        {"word83Bit14Clear", 0x0200, 0x0400, 0, 1000, 7814037168ull, 0, 1000, 512000},
        {"noLba", 0x0000, 0x4400, 0, 1000, 7814037168ull, 0, 0, 0},
        {"logical4096", 0x0200, 0x4400, 0x5000, 0x0fffffff, 976754646ull, 2048, 976754646ull, 976754646ull * 4096},
        {"sizeWordsIgnoredWithoutBit12", 0x0200, 0x4400, 0x4000, 0, 100, 2048, 100, 51200},
        {"sizeAcrossBothWords", 0x0200, 0x4400, 0x1000, 0, 10, 0x10000, 10, 10ull * 0x20000},
    };
    for (const Case& c : cases) {
        std::uint8_t id[512] = {};
        // IDENTIFY words are stored low byte first, so word 49 with 0x0200 puts 00h in byte 98 and
        // 02h in byte 99. Counts wider than a word are stored lowest word first below.
        auto put = [&](int word, std::uint16_t v) {
            id[word * 2] = static_cast<std::uint8_t>(v);
            id[word * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        put(49, c.w49);
        put(83, c.w83);
        put(106, c.w106);
        put(60, static_cast<std::uint16_t>(c.lba28));
        put(61, static_cast<std::uint16_t>(c.lba28 >> 16));
        for (int i = 0; i < 4; ++i) put(100 + i, static_cast<std::uint16_t>(c.lba48 >> (16 * i)));
        put(117, static_cast<std::uint16_t>(c.words117));
        put(118, static_cast<std::uint16_t>(c.words117 >> 16));
        // Starting from 1 proves that AtaCapacity writes both outputs even when the answer is 0,
        // as in the noLba case.
        std::uint64_t sectors = 1, bytes = 1;
        AtaCapacity(id, &sectors, &bytes);
        EXPECT_EQ(sectors, c.sectors) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

// IDENTIFY as the SATA operations send it, and the identify report.
class IdentifyTest : public AtaDiskTest {
protected:
    // The rich block of identify_report_expected.txt.
    void RichIdentify() {
        sim::AtaModel& a = ata();
        // Clearing comes first, since it would wipe the strings and words set afterwards. It also
        // leaves word 206 at 0, on which the summary test relies.
        a.identify.assign(512, 0);
        a.SetIdentityStrings("WDC WD4000FYYZ-01UL1B2", "WD-WCC136ABCDEF", "01.01K02");
        const std::pair<int, std::uint16_t> words[] = {
            {49, 0x0b00}, {53, 0x0006}, {60, 0xffff}, {61, 0x0fff}, {63, 0x0007}, {64, 0x0003}, {76, 0x0106},
            {80, 0x01f0}, {81, 0x0028}, {82, 0x746b}, {83, 0x7d61}, {84, 0x6163}, {85, 0x7469}, {86, 0xbc41},
            {87, 0x6163}, {88, 0x407f}, {89, 0x0046}, {90, 0x00a0}, {106, 0x5000}, {117, 0x0800}, {118, 0x0000},
            {128, 0x0121}, {255, 0x3da5},
        };
        for (const auto& [word, value] : words) a.SetWord(word, value);
        // These 976754646 sectors are the 48-bit count in words 100 to 103. Words 60 and 61 hold
        // 0x0fffffff, which is smaller, so this count wins. Words 106 and 117 make a sector 2048
        // words long, so the capacity is 976754646 * 4096 = 4000787030016 bytes.
        std::uint64_t sectors = 976754646ull;
        for (int i = 0; i < 4; ++i) a.SetWord(100 + i, static_cast<std::uint16_t>(sectors >> (16 * i)));
    }
    std::string Report() { return Capture([&] { return AtaIdentifyReport(fd); }); }
    // The value printed after ": " on the report line with this label.
    static std::string Value(const std::string& report, const std::string& label) {
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            std::size_t at = line.find(label + " ");
            if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
            std::size_t colon = line.find(": ", at + label.size());
            if (colon != std::string::npos && line.find_first_not_of(' ', at + label.size()) == colon)
                return line.substr(colon + 2);
        }
        return "<none>";
    }
};

TEST_F(IdentifyTest, ReportOfARichBlockMatchesTheExpectedFile) {
    RichIdentify();
    std::string out = Report();
    EXPECT_EQ(result, 0);
    // The whole report is compared byte for byte, so a change in spacing or wording means updating
    // the expected file as well.
    EXPECT_EQ(out, atatest::ReadTestFile("identify_report_expected.txt"));
    // The report's IDENTIFY: Device 40h, LBA low 0.
    ASSERT_EQ(ata().received.size(), 1u);
    EXPECT_EQ(ata().received[0].device, 0x40);
    EXPECT_EQ(ata().received[0].lba, 0u);
    EXPECT_EQ(ata().received[0].count, 1);
}

TEST_F(IdentifyTest, VersionDecoding) {
    // Bits 4 to 9 name the standards, and a higher one wins over those below: 0x01f0 has bits 4 to
    // 8 and gives ATA8-ACS, and 0x03fe gives ATA8-ACS2. 0 and 0xffff mean that nothing is
    // reported. A word with none of these bits, such as 0x000e or 0xfc00, is unknown.
    struct Case {
        std::uint16_t word;
        const char* text;
    } const cases[] = {
        {0x0000, "Not Report"}, {0xffff, "Not Report"}, {0x01f0, "ATA8-ACS"},    {0x0200, "ATA8-ACS2"},
        {0x03fe, "ATA8-ACS2"},  {0x0080, "ATA/ATAPI-7"}, {0x00f0, "ATA/ATAPI-7"}, {0x0040, "ATA/ATAPI-6"},
        {0x0020, "ATA/ATAPI-5"}, {0x0010, "ATA/ATAPI-4"}, {0x000e, "Unknown"},    {0xfc00, "Unknown"},
    };
    for (const Case& c : cases) {
        ata().SetWord(80, c.word);
        // The same value goes into word 81, because the minor revision line is expected to decode
        // it in the same way as the major one.
        ata().SetWord(81, c.word);
        std::string out = Report();
        EXPECT_EQ(Value(out, "Major Revision Number"), c.text) << std::hex << c.word;
        EXPECT_EQ(Value(out, "Minor Revision Number"), c.text) << std::hex << c.word;
    }
}

TEST_F(IdentifyTest, ModeDecoding) {
    // Word 53 bit 2 validates word 88 and bit 1 validates word 64. Without bit 2 the UDMA line
    // says mode 0 whatever word 88 holds, and without bit 1 the PIO line says mode 3. The highest
    // low-byte bit of word 88 is the supported mode, so 0x3f gives 5, and its high byte is the
    // selected one. A multiword mode selected in word 63 takes precedence: 0x0407 with 0x207f
    // reports Multiword DMA mode2, not UDMA5.
    struct Case {
        std::uint16_t w53, w63, w64, w88;
        const char* udma;
        const char* multiword;
        const char* selected;
        const char* pio;
    } const cases[] = {
        {0x0000, 0x0000, 0x0003, 0x7f7f, "Ultra DMA mode 0 and below", "Unknown", "Unknown", "PIO mode 3"},
        {0x0004, 0x0000, 0x0000, 0x003f, "Ultra DMA mode 5 and below", "Unknown", "Unknown", "PIO mode 3"},
        {0x0004, 0x0001, 0x0000, 0x0041, "Ultra DMA mode 6 and below", "Multiword DMA mode0", "Unknown", "PIO mode 3"},
        {0x0004, 0x0003, 0x0000, 0x0001, "Ultra DMA mode 0 and below", "Multiword DMA mode1 and below", "Unknown",
         "PIO mode 3"},
        {0x0004, 0x0000, 0x0000, 0x0000, "Unknown", "Unknown", "Unknown", "PIO mode 3"},
        {0x0006, 0x0407, 0x0001, 0x207f, "Ultra DMA mode 6 and below", "Multiword DMA mode2 and below",
         "Multiword DMA mode2", "PIO mode 3"},
        {0x0006, 0x0207, 0x0002, 0x0000, "Unknown", "Multiword DMA mode2 and below", "Multiword DMA mode1",
         "PIO mode 4"},
        {0x0006, 0x0107, 0x0000, 0x0000, "Unknown", "Multiword DMA mode2 and below", "Multiword DMA mode0", "Unknown"},
        {0x0006, 0x0000, 0x0003, 0x201f, "Ultra DMA mode 4 and below", "Unknown", "UDMA5", "PIO mode 4"},
        {0x0006, 0x0000, 0x0003, 0x0101, "Ultra DMA mode 0 and below", "Unknown", "UDMA0", "PIO mode 4"},
        {0x0006, 0x0000, 0x0003, 0x4000, "Unknown", "Unknown", "UDMA6", "PIO mode 4"},
        {0x0002, 0x0000, 0x0000, 0x4040, "Ultra DMA mode 0 and below", "Unknown", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        ata().SetWord(53, c.w53);
        ata().SetWord(63, c.w63);
        ata().SetWord(64, c.w64);
        ata().SetWord(88, c.w88);
        std::string out = Report();
        SCOPED_TRACE(testing::Message() << std::hex << c.w53 << " " << c.w63 << " " << c.w64 << " " << c.w88);
        EXPECT_EQ(Value(out, "Supported DMA modes"), c.udma);
        EXPECT_EQ(Value(out, "Supported Multiword DMA modes"), c.multiword);
        EXPECT_EQ(Value(out, "Selected DMA mode"), c.selected);
        EXPECT_EQ(Value(out, "Supported PIO modes"), c.pio);
    }
}

TEST_F(IdentifyTest, BlockSizeIsZeroWithoutSectors) {
    ata().SetWord(49, 0);  // no LBA: the rule gives no sectors
    std::string out = Report();
    // The block size does not fall back to 512 when there are no sectors.
    EXPECT_EQ(Value(out, "Block Size"), "0");
    EXPECT_EQ(Value(out, "Capacity(sector)"), "0");
}

TEST_F(IdentifyTest, FailedIdentify) {
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    // Each layer adds its own line: AtaIdentifyDevice prints the first message and the report the
    // second. AtaSendIdentify below prints neither, and its caller has to look at the return
    // value.
    EXPECT_EQ(WithoutSense(Report()), "Identify device failed or this is not a SATA device! !\nGet ata identify data, failed.\n");
    EXPECT_EQ(result, 1);
    std::uint8_t block[512];
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaIdentifyDevice(fd, block); })),
              "Identify device failed or this is not a SATA device! !\n");
    EXPECT_EQ(result, 1);
    // Identification asks silently.
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaSendIdentify(fd, block, 0, 0); })), "");
    EXPECT_NE(result, 0);
}

TEST_F(IdentifyTest, RegistersOfTheOperationsIdentify) {
    std::uint8_t block[512];
    ASSERT_EQ(AtaIdentifyDevice(fd, block), 0);
    // This IDENTIFY carries LBA low 01h at byte 8 and Device A0h at byte 13, where the report's
    // own one has 00h and 40h. The two forms are tested apart, so a shared helper must keep them
    // different.
    EXPECT_EQ(sata->log.back().cdb, (sim::Bytes{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 0x01, 0, 0, 0, 0, 0xa0, 0xec, 0}));
    EXPECT_EQ(std::memcmp(block, ata().identify.data(), 512), 0);
}

// The identity summary of -f a and -f b.
TEST_F(IdentifyTest, Summary) {
    RichIdentify();
    // The byte count is decimal and the sector count hexadecimal: 0x3a3817d6 is 976754646.
    std::string expected =
        "Device Model:     WDC WD4000FYYZ-01UL1B2\n"
        "Serial Number:    WD-WCC136ABCDEF\n"
        "Firmware Version: 01.01K02\n"
        "User Capacity:    4000787030016 bytes / 0x3a3817d6 sectors\n";
    EXPECT_EQ(Capture([&] { return AtaIdentifySummary(fd, false); }), expected);
    EXPECT_EQ(result, 0);
    // The flag adds one line and leaves the rest as it was. Bit 2 of word 206 decides between
    // Unsupport, when clear, and Support, when set.
    EXPECT_EQ(Capture([&] { return AtaIdentifySummary(fd, true); }), expected + "Disktype:SATA,Unsupport\n");
    ata().SetWord(206, 0x0004);
    EXPECT_EQ(Capture([&] { return AtaIdentifySummary(fd, true); }), expected + "Disktype:SATA,Support\n");
    // The summary's IDENTIFY is the operations' one.
    EXPECT_EQ(ata().received.back().device, 0xa0);
    EXPECT_EQ(ata().received.back().lba, 1u);
}

TEST_F(IdentifyTest, SummaryOfEmptyFieldsAndAFataDisk) {
    // Blanks around a field are trimmed while those inside it stay, and an empty field prints a
    // placeholder. The capacity line is cut off below because this test sets no capacity.
    ata().SetIdentityStrings("  MODEL WITH BLANKS  ", "", "FW1");
    std::string out = Capture([&] { return AtaIdentifySummary(fd, true); });
    EXPECT_EQ(out.substr(0, out.find("User Capacity")),
              "Device Model:     MODEL WITH BLANKS\nSerial Number:    [No Information Found]\nFirmware Version: FW1\n");
    UseFata();
    out = Capture([&] { return AtaIdentifySummary(fd, true); });
    EXPECT_EQ(result, 0);
    // For a disk behind the bridge the Disktype line is left out even though the flag asks for it.
    EXPECT_EQ(out.find("Disktype"), std::string::npos) << out;
    EXPECT_NE(out.find("Device Model:     WDC WD1002FBYS-02A6B0\n"), std::string::npos) << out;
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    // UseFata moved the test to the bridge, so the flag, the device name and the descriptor are
    // all put back before the refusal scripted on the SATA disk can take effect.
    IsFataDisk = 0;
    CopyText(DeviceName, sizeof DeviceName, "/dev/sdq");
    fd = OpenDevice("/dev/sdq", "SCSI");
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaIdentifySummary(fd, false); })),
              "Identify device failed or this is not a SATA device! !\n");
    EXPECT_EQ(result, 1);
}

// Write cache of a SATA disk.
class WriteCacheTest : public AtaDiskTest {};

TEST_F(WriteCacheTest, StateFromIdentifyWord85) {
    // The state is 1 for an enabled cache and 2 for a disabled one, read from bit 5 of word 85. On
    // failure the output keeps its old value, which the last check shows with 0.
    int state = 0;
    ASSERT_EQ(AtaGetWriteCache(fd, &state), 0);
    EXPECT_EQ(state, 1);
    ata().SetWordBit(85, 5, false);
    ASSERT_EQ(AtaGetWriteCache(fd, &state), 0);
    EXPECT_EQ(state, 2);
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    state = 0;
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaGetWriteCache(fd, &state); })),
              "Identify device failed or this is not a SATA device! !\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(state, 0);
}

TEST_F(WriteCacheTest, SwitchSendsSetFeatures) {
    ASSERT_EQ(AtaSetWriteCache(fd, 0), 0);
    EXPECT_FALSE(ata().WriteCacheEnabled());
    // SET FEATURES (EFh) moves no data: protocol 3 makes byte 1 07h, and the transfer length field
    // in byte 2 is 0. Feature 82h turns the cache off and 02h turns it on. The setter takes 0 for
    // off, whereas the getter reports off as 2.
    EXPECT_EQ(sata->log.back().cdb, (sim::Bytes{0x85, 0x07, 0x04, 0, 0x82, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xef, 0}));
    EXPECT_EQ(sata->log.back().direction, SG_DXFER_NONE);
    ASSERT_EQ(AtaSetWriteCache(fd, 1), 0);
    EXPECT_TRUE(ata().WriteCacheEnabled());
    EXPECT_EQ(sata->log.back().cdb[4], 0x02);
    int state = 0;
    ASSERT_EQ(AtaGetWriteCache(fd, &state), 0);
    EXPECT_EQ(state, 1);
}

TEST_F(WriteCacheTest, RefusedValuesAndDescriptorsSendNothing) {
    // The log size taken here shows that arguments are checked before a command goes out. The
    // value message has no line break at its end, the descriptor message has one.
    std::size_t before = sata->log.size();
    EXPECT_EQ(Capture([&] { return AtaSetWriteCache(fd, 2); }), "Parameter is error!");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Capture([&] { return AtaSetWriteCache(fd, -1); }), "Parameter is error!");
    EXPECT_EQ(Capture([&] { return AtaSetWriteCache(-1, 1); }), "Device descriptor is negative!\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sata->log.size(), before);
    // A disk without a write cache aborts the command.
    ata().SetWordBit(82, 5, false);
    // Once the arguments are accepted, a refusal by the disk adds no message of its own; just the
    // result of 1 tells the caller.
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaSetWriteCache(fd, 1); })), "");
    EXPECT_EQ(result, 1);
}

// SMART on and off.
TEST_F(AtaDiskTest, SmartSwitchReportsAndChangesTheDisk) {
    // The first flag is the wanted SMART state and the second asks for a message. The result is 0
    // or 1 in both forms.
    EXPECT_EQ(Capture([&] { return AtaSmartSwitch(fd, false, true); }), "Smart disable operations successfully.\n");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ata().SmartEnabled());
    // Non-data, LBA mid 4Fh and high C2h, Device 40h.
    EXPECT_EQ(sata->log.back().cdb, (sim::Bytes{0x85, 0x07, 0x04, 0, 0xd9, 0, 0, 0, 0, 0, 0x4f, 0, 0xc2, 0x40, 0xb0, 0}));
    // SMART is off: the disk aborts a second disable.
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaSmartSwitch(fd, false, true); })),
              "Smart disable operations failed.\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Capture([&] { return AtaSmartSwitch(fd, true, true); }), "Smart enable operations successfully.\n");
    EXPECT_TRUE(ata().SmartEnabled());
    EXPECT_EQ(sata->log.back().cdb, (sim::Bytes{0x85, 0x07, 0x04, 0, 0xd8, 0, 0, 0, 0, 0, 0x4f, 0, 0xc2, 0x40, 0xb0, 0}));
    // The silent form prints nothing either way.
    EXPECT_EQ(Capture([&] { return AtaSmartSwitch(fd, false, false); }), "");
    // SMART is already off after the line before, so this disable is aborted; the silent form
    // still has to return 1.
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaSmartSwitch(fd, false, false); })), "");
    EXPECT_EQ(result, 1);
    sata->ScriptOpcode(0x85, sim::ScsiReply::CheckFixed(0x0b, 0x00, 0x00));
    EXPECT_EQ(WithoutSense(Capture([&] { return AtaSmartSwitch(fd, true, true); })),
              "Smart enable operations failed.\n");
}

// The rows of the -S table, run as whole command lines.
using simtest::CountCommands;

TEST(SataRows, SmartReport) {
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-S", "s", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match at the start alone, so the report must be the
    // first thing on the console.
    EXPECT_EQ(r.out.rfind("==========================================================================\n"
                          "SMART Attributes Data Structure revision number: 10\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\n  5 Reallocated_Sector_Ct        0x0033   100   100   010    Pre-fail  Always       -       0\n"),
              std::string::npos)
        << r.out;
    // The trace shows the same two CDBs as the fixture test, with direction -3, a transfer from
    // the device, and 512 bytes. Counting them also catches a page read twice.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 d0 00 01 00 01 00 4f 00 c2 a0 b0 00 dir=-3 len=512"), 1);
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 d1 00 01 00 01 00 4f 00 c2 a0 b0 00 dir=-3 len=512"), 1);

    // With -t the report goes into the result file, the console stays empty.
    r = simtest::RunVorlinq("demo", {"-t", "report.txt", "-S", "s", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Reallocated_Sector_Ct"), std::string::npos) << r.out;
    EXPECT_NE(simtest::ReadFile(r.logDir + "/report.txt").find("  5 Reallocated_Sector_Ct "), std::string::npos);
}

TEST(SataRows, SmartReportOfAFataDisk) {
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-d", "1", "-S", "s", "/dev/sdc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("This is FATA disk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Vendor Specific SMART Attributes with Thresholds:\n"), std::string::npos) << r.out;
    // No ATA pass-through goes to this disk. READ BUFFER with mode 1 and buffer 7 appears twice,
    // once for each SMART page.
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=85"), 0);
    EXPECT_EQ(CountCommands(r, "/dev/sdc SG_IO cdb=3c 01 07"), 2);
    // Without the -d option the same device must not be announced as a FATA disk.
    r = simtest::RunVorlinq("demo", {"-S", "s", "/dev/sdc"});
    EXPECT_EQ(r.out.find("This is FATA disk"), std::string::npos) << r.out;
}

TEST(SataRows, IdentifyReportAndSmartSwitch) {
    simtest::RunResult r = simtest::RunVorlinq("demo", {"-S", "I", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Basic Information                        \n    Model                : ST4000NM0033-9ZM170\n", 0),
              0u)
        << r.out;
    // The report's form of IDENTIFY again, with LBA low 00h and Device 40h, now seen through the
    // whole command line.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 09 0e 00 00 00 01 00 00 00 00 00 00 40 ec 00 dir=-3 len=512"), 1);

    r = simtest::RunVorlinq("demo", {"-S", "n", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Smart disable operations successfully.\n");
    // Direction -1 with length 0 is a command without data. Feature D9h disables SMART and D8h, in
    // the next run, enables it.
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 07 04 00 d9 00 00 00 00 00 4f 00 c2 40 b0 00 dir=-1 len=0"), 1);
    r = simtest::RunVorlinq("demo", {"-S", "o", "/dev/sdb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Smart enable operations successfully.\n");
    EXPECT_EQ(CountCommands(r, "/dev/sdb SG_IO cdb=85 07 04 00 d8 00 00 00 00 00 4f 00 c2 40 b0 00 dir=-1 len=0"), 1);

    // A SAS disk refuses ATA PASS-THROUGH.
    r = simtest::RunVorlinq("demo", {"-S", "o", "/dev/sda"});
    // The exit status stays 0 although the switch fails, so a script around the tool has to read
    // the message.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Smart enable operations failed.\n"), std::string::npos) << r.out;
    r = simtest::RunVorlinq("demo", {"-S", "I", "/dev/sda"});
    EXPECT_NE(r.out.find("Identify device failed or this is not a SATA device! !\nGet ata identify data, failed.\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
