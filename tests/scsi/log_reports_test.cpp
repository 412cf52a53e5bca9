// The SAS log reports, the grown defect list and the health verdict as command lines.
#include "scsi/log_reports.h"

#include <gtest/gtest.h>

#include <functional>

#include "device/disk_info.h"
#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;
using sim::BuildLogPage;
using sim::ScsiReply;
using scsitest::Hex;

// Checks printed text, exit status and SCSI traffic by running commands against simulated disks. A
// test adds a disk, sets its log pages, mode pages, defects or scripted replies, and then runs the
// command through Run, or calls the report function on an open descriptor. The disk keeps a record
// of the commands it received, so a test can also prove that a command was never sent or what its
// bytes were. HealthyDisk is the common starting point, and single tests spoil one thing in it at
// a time.
class LogReportsTest : public scsitest::ScsiTest {
protected:
    // A SAS disk with the standard pages of a healthy disk.
    std::shared_ptr<sim::SimScsiDisk> HealthyDisk(const std::string& path = "/dev/sdq") {
        // Each parameter is given as code, control byte and value bytes. Multi-byte values are
        // big-endian: 0xc3, 0x50 in page 0Eh is the 50000 that the cycle report prints. The
        // expected texts in the tests depend on these numbers.
        auto disk = AddDisk(path);
        disk->vendor = "HGST";
        disk->product = "HUC101860CSS200";
        disk->logPages[0x0d] = BuildLogPage(0x0d, {{0, 0x03, {0x00, 36}}, {1, 0x03, {0x00, 60}}});
        disk->logPages[0x2f] = BuildLogPage(0x2f, {{0, 0x03, {0x00, 0x00, 36, 60}}});
        disk->logPages[0x0e] = BuildLogPage(0x0e, {{3, 0x02, {0, 0, 0xc3, 0x50}}, {4, 0x02, {0, 0, 0, 12}}});
        disk->logPages[0x03] = BuildLogPage(0x03, {{6, 0x02, {0, 0, 0, 2}}});
        return disk;
    }
    // Builds the eight-byte header that precedes the defect entries, with the list length
    // big-endian in bytes 4 to 7. The length is whatever the caller claims, so it can disagree
    // with the entries that follow.
    static Bytes DefectHeader(std::uint32_t listLength) {
        return {0, 0x0d, 0, 0, static_cast<std::uint8_t>(listLength >> 24), static_cast<std::uint8_t>(listLength >> 16),
                static_cast<std::uint8_t>(listLength >> 8), static_cast<std::uint8_t>(listLength)};
    }
    // Makes entries that can be told apart in the output: i = 2 gives cylinder 0x1002, head 2,
    // sector 0x202. The head runs 0 to 3 and starts again.
    static void AddDefects(sim::SimScsiDisk& disk, int count) {
        for (int i = 0; i < count; ++i)
            disk.grownDefects.push_back({static_cast<std::uint32_t>(0x1000 + i), static_cast<std::uint8_t>(i % 4),
                                         static_cast<std::uint32_t>(0x200 + i)});
    }
};

TEST_F(LogReportsTest, ReportsOfASasDisk) {
    HealthyDisk();
    Outcome r = Run({"-A", "l", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    // Page 00h is expected in the list although HealthyDisk never stores it, and the codes come
    // out in ascending order.
    EXPECT_EQ(r.out,
              "Device Support Log page: \n0x00\tSupported Log Page\n0x03\tError Counters (read)\n0x0d\tTemperature \n"
              "0x0e\tStart-stop cycle counter\n0x2f\tInformational exceptions (SMART)\n");
    EXPECT_EQ(Run({"-A", "t", "/dev/sdq"}).out,
              "Temperature log page\n  Current temperature = 36 C\n  Reference temperature = 60 C\n");
    r = Run({"-A", "c", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Start-stop cycle counter log page\n  Specified cycle count over device lifetime = 50000\n"
              "  Accumulated start-stop cycles = 12\n");
    r = Run({"-A", "s", "/dev/sdq"});
    EXPECT_EQ(r.out,
              "Informational Exceptions log page\n  IE asc = 0x00\tascq = 0x00\tNo additional sense information\n"
              "  Current temperature = 36 C\n  Threshold temperature = 60 C\n");
    std::string rule = std::string(50, '-') + "\n";
    const std::string refused = "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\n";
    r = Run({"-A", "e", "/dev/sdq"});
    // Of the error counter pages only 03h exists on this disk. The other four reads are refused
    // with 05/24/00, and each refusal must leave the report running on to the next section.
    EXPECT_EQ(r.out, "Error Counters (read) page\n  Total uncorrected errors = 2\n" + rule + refused +
                         "scsi Get Write Error Count Log failed!\n" + rule + refused +
                         "scsi Get Verify Error Count Log failed!\n" + rule + refused +
                         "scsi Get NonMedia Error Count Log failed!\n" + rule + refused +
                         "scsi Get SAS Error Count Log failed!\n");
    r = Run({"-A", "b", "/dev/sdq"});
    EXPECT_EQ(r.out, refused + "scsi Get BMS Log failed!\n");
    r = Run({"-A", "d", "/dev/sdq"});
    EXPECT_EQ(r.out, refused + "scsi Get SelfTest Log failed!\n");
}

TEST_F(LogReportsTest, DiskWithoutLogPagesPrintsEveryFailureText) {
    auto disk = AddDisk();
    // With this vendor the cycle report is not turned away and the exception report reads a log
    // page, so all six letters reach the scripted LOG SENSE refusal.
    disk->vendor = "HITACHI";
    disk->ScriptOpcode(0x4d, ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    struct Case {
        const char* letter;
        const char* failure;
    } cases[] = {
        {"l", "scsi Get Log Number failed!\n"},    {"t", "scsi Get Temperature Log failed!\n"},
        {"b", "scsi Get BMS Log failed!\n"},       {"d", "scsi Get SelfTest Log failed!\n"},
        {"c", "scsi Get Start Count Log failed!\n"}, {"s", "scsi Get InfoExcept Log failed\n"},
    };
    const std::string refused = "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\n";
    for (const Case& c : cases) {
        Outcome r = Run({"-A", c.letter, "/dev/sdq"});
        // A refused page is reported in the text only; the exit status stays 0.
        EXPECT_EQ(r.status, 0) << c.letter;
        EXPECT_EQ(r.out, refused + c.failure) << c.letter;
    }
    Outcome r = Run({"-A", "e", "/dev/sdq"});
    // The first and the last section are both looked for, which shows that the report does not
    // stop at the first failure.
    EXPECT_NE(r.out.find("scsi Get Read Errer Count Log failed!\n"), std::string::npos);
    EXPECT_NE(r.out.find("scsi Get SAS Error Count Log failed!\n"), std::string::npos);
}

TEST_F(LogReportsTest, SataDisksAreSentToTheirOwnReports) {
    auto sata = AddDisk<sim::SimSataDisk>();
    for (const char* letter : {"l", "e", "t", "b", "d", "s"}) {
        Outcome r = Run({"-A", letter, "/dev/sdq"});
        EXPECT_EQ(r.out, "This is SATA HDD!\n") << letter;
    }
    Outcome r = Run({"-A", "g", "/dev/sdq"});
    EXPECT_EQ(r.out, "This is SATA HDD!\n");
    // Neither LOG SENSE (4Dh) nor READ DEFECT DATA (B7h) may reach a SATA disk, so the check has
    // to come before the request.
    EXPECT_FALSE(SentSince(*sata, 0, {0x4d, 0xb7}));
}

TEST_F(LogReportsTest, StartStopCyclesOnlyOnHitachiDisks) {
    auto seagate = HealthyDisk();
    seagate->vendor = "SEAGATE";
    Outcome r = Run({"-A", "c", "/dev/sdq"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "This disk is not HGST SAS/FC!!\n");
    // The vendor is checked before the page is requested, so the refusal costs no LOG SENSE.
    EXPECT_FALSE(SentSince(*seagate, 0, {0x4d}));
    // When the INQUIRY itself fails the page is read anyway.
    auto blind = HealthyDisk("/dev/sdr");
    blind->vendor = "SEAGATE";
    // The first INQUIRY is answered normally and each later one fails. The counter sits behind a
    // shared_ptr so that copies of the lambda share one count, and the opcode is tested first so
    // that other commands do not advance it.
    blind->Script([n = std::make_shared<int>(0)](const sim::ScsiCommand& c) { return c.cdb[0] == 0x12 && ++*n > 1; },
                  ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    r = Run({"-A", "c", "/dev/sdr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Accumulated start-stop cycles = 12\n"), std::string::npos) << r.out;
}

TEST_F(LogReportsTest, SeagateExceptionOnRequestRestoresMrie) {
    auto disk = AddDisk();
    disk->ieAsc = 0x5d;
    disk->ieAscq = 0x10;
    // The restore checks below prove something only if MRIE, byte 3 of mode page 1Ch, starts at 4
    // and not at the 6 the report sets.
    ASSERT_EQ(disk->ModeByte(0x1c, 0, 3), 0x04);
    Outcome r = Run({"-A", "s", "/dev/sdq"});
    EXPECT_EQ(r.out,
              "Informational Exceptions log page\n"
              "  IE asc = 0x5d ascq = 0x10 fru = 0x00\tHardware impending failure general hard drive failure\n");
    EXPECT_EQ(disk->ModeByte(0x1c, 0, 3), 0x04);
    // One MODE SELECT sets MRIE for the request and a second one puts the old value back.
    EXPECT_EQ(Count(*disk, 0x55), 2);
    const sim::CommandRecord* first = nullptr;
    // Last would find the restoring MODE SELECT, so the log is searched from the front for the one
    // that made the change.
    for (const sim::CommandRecord& c : disk->log)
        if (!c.cdb.empty() && c.cdb[0] == 0x55) {
            first = &c;
            break;
        }
    ASSERT_NE(first, nullptr);
    // The mode page starts after 16 bytes of the data sent, so index 19 is its MRIE byte.
    EXPECT_EQ(first->dataOut[16 + 3], 6);
    // An allocation length of 18 bytes covers the ASC, ASCQ and FRU at offsets 12 to 14 of
    // fixed-format sense data.
    EXPECT_EQ(Hex(Last(*disk, 0x03)->cdb), Hex({0x03, 0, 0, 0, 18, 0}));

    // REQUEST SENSE failing after the change: MRIE goes back all the same.
    auto failing = AddDisk("/dev/sdr");
    failing->ScriptOpcode(0x03, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    r = Run({"-A", "s", "/dev/sdr"});
    EXPECT_NE(r.out.find("scsi Get InfoExcept Log failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(failing->ModeByte(0x1c, 0, 3), 0x04);
    EXPECT_EQ(Count(*failing, 0x55), 2);

    // The change itself refused: nothing to put back.
    auto fixed = AddDisk("/dev/sds");
    // With no changeable bits in byte 3 the disk refuses a new MRIE. The report must then give up
    // before REQUEST SENSE and send no second MODE SELECT.
    fixed->ModePage(0x1c).changeable[3] = 0;
    r = Run({"-A", "s", "/dev/sds"});
    EXPECT_NE(r.out.find("scsi Get InfoExcept Log failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(Count(*fixed, 0x55), 1);
    EXPECT_EQ(Count(*fixed, 0x03), 0);
}

TEST_F(LogReportsTest, GrownDefectList) {
    auto disk = HealthyDisk();
    AddDefects(*disk, 3);
    Outcome r = Run({"-A", "g", "/dev/sdq"});
    EXPECT_EQ(r.out,
              "Grown Defect Entries\nCylinder-Head--Sector\n" + std::string(26, '-') +
                  "\n0x001000-00-00000200\n0x001001-01-00000201\n0x001002-02-00000202\n");
    const sim::CommandRecord* second = Last(*disk, 0xb7);
    // The allocation length is exact: 8 header bytes plus 3 entries of 8 make 32, which can only
    // be known from an earlier reply. Byte 1, 0x0d, asks for the grown list in physical sector
    // format, hence the cylinder, head and sector columns.
    EXPECT_EQ(Hex(second->cdb), Hex({0xb7, 0x0d, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));
    disk->grownDefects.clear();
    EXPECT_EQ(Run({"-A", "g", "/dev/sdq"}).out, "Grown Defect List is empty...\n");
    disk->ScriptOpcode(0xb7, ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    EXPECT_NE(Run({"-A", "g", "/dev/sdq"}).out.find("scsi Get Grown List failed!\n"), std::string::npos);
}

TEST_F(LogReportsTest, GrownDefectListLengthNearTheTopNeitherWrapsNorWalksPastTheData) {
    EXPECT_EQ(GrownDefectAllocation(0), 8u);
    EXPECT_EQ(GrownDefectAllocation(80), 88u);
    // In 32 bits 0xfffffff8 + 8 would wrap to 0 and 0xffffffff + 8 to 7, so the sum has to be
    // capped instead of wrapped.
    EXPECT_EQ(GrownDefectAllocation(0xfffffff8u), kMaxGrownDefectResponse);
    EXPECT_EQ(GrownDefectAllocation(0xffffffffu), kMaxGrownDefectResponse);

    auto disk = HealthyDisk();
    // The disk claims nearly 4 GiB of entries and sends two.
    Bytes answer = DefectHeader(0xfffffff8u);
    // Each entry is three bytes of cylinder, one of head and four of sector. Only these two may be
    // printed: the walk is bounded by the bytes received, not by the claimed length.
    answer.insert(answer.end(), {0x00, 0x00, 0x01, 0x02, 0, 0, 0, 5, 0x00, 0x00, 0x02, 0x03, 0, 0, 0, 6});
    disk->ScriptOpcode(0xb7, ScsiReply::Good(answer));
    Outcome r = Run({"-A", "g", "/dev/sdq"});
    EXPECT_EQ(r.out, "Grown Defect Entries\nCylinder-Head--Sector\n" + std::string(26, '-') +
                         "\n0x000001-02-00000005\n0x000002-03-00000006\n");
    const sim::CommandRecord* second = Last(*disk, 0xb7);
    // Bytes 6 to 9 of the CDB hold the allocation length, high byte first. The bytes are widened
    // before the large shifts because a plain uint8_t would be promoted to a signed int.
    std::uint32_t asked = (std::uint32_t{second->cdb[6]} << 24) | (std::uint32_t{second->cdb[7]} << 16) |
                          (std::uint32_t{second->cdb[8]} << 8) | second->cdb[9];
    EXPECT_EQ(asked, kMaxGrownDefectResponse);
    // A header cut short carries no list length.
    auto cut = HealthyDisk("/dev/sdr");
    // Five bytes end inside the length field, which needs bytes 4 to 7. This must count as a
    // failure and not as an empty list.
    cut->ScriptOpcode(0xb7, ScsiReply::Good({0, 0x0d, 0, 0, 0}));
    EXPECT_NE(Run({"-A", "g", "/dev/sdr"}).out.find("scsi Get Grown List failed!\n"), std::string::npos);
}

TEST_F(LogReportsTest, MakersSsdWithoutGrownListSupport) {
    auto disk = AddDisk();
    disk->vendor = "VARNO";
    disk->product = "ZEMO-K833XAM0400";
    disk->revision = "2210";
    EXPECT_EQ(Run({"-A", "g", "/dev/sdq"}).out, "The disk don't support collect grown defect list!\n");
    EXPECT_FALSE(SentSince(*disk, 0, {0xb7}));
    // One revision later the same model is asked for its list, so the refusal depends on the
    // firmware revision as well as on the product.
    disk->revision = "2211";
    EXPECT_EQ(Run({"-A", "g", "/dev/sdq"}).out, "Grown Defect List is empty...\n");
}

TEST_F(LogReportsTest, HealthVerdict) {
    // Each setup changes a fresh healthy disk, and out is the whole expected output. The grown
    // list limit is pinned from both sides: 1023 entries are still normal, 1024 are a pre-failure.
    struct Case {
        const char* name;
        std::function<void(sim::SimScsiDisk&)> setup;
        std::string out;
    } cases[] = {
        {"healthy", [](sim::SimScsiDisk&) {}, "/dev/sdq:Normal!\n"},
        {"failure predicted",
         [](sim::SimScsiDisk& d) { d.logPages[0x2f] = BuildLogPage(0x2f, {{0, 0x03, {0x5d, 0x00, 40, 60}}}); },
         "/dev/sdq:Failure!(IE asc:0x5d)\n"},
        {"1023 grown defects", [](sim::SimScsiDisk& d) { AddDefects(d, 1023); }, "/dev/sdq:Normal!\n"},
        {"1024 grown defects", [](sim::SimScsiDisk& d) { AddDefects(d, 1024); },
         "/dev/sdq:pre-failure!(G-List:1024)\n"},
        {"informational exceptions unreadable", [](sim::SimScsiDisk& d) { d.logPages.erase(0x2f); },
         "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\nscsi Get InfoExcept Log failed\n"},
        {"unreadable, and a grown list of 1024", [](sim::SimScsiDisk& d) {
             // An unreadable exception page does not end the check. The grown list is still
             // counted and can give a verdict by itself, whereas with a short list no verdict line
             // is printed at all.
             d.logPages.erase(0x2f);
             AddDefects(d, 1024);
         },
         "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\nscsi Get InfoExcept Log failed\n"
         "/dev/sdq:pre-failure!(G-List:1024)\n"},
        {"short informational exceptions page",
         [](sim::SimScsiDisk& d) {
             Bytes page = BuildLogPage(0x2f, {{0, 0x03, {0x00, 0x00, 40, 60}}});
             // Two bytes are too few for another four-byte parameter header, so the page ends in
             // the middle of one.
             page.insert(page.end(), {0, 0});
             // The page length excludes the four-byte page header and has to grow with the added
             // bytes, so that the disk really announces them.
             page[3] = static_cast<std::uint8_t>(page.size() - 4);
             d.logPages[0x2f] = page;
         },
         "short Informational Exceptions log page\n"},
        {"grown list unreadable", [](sim::SimScsiDisk& d) { d.ScriptOpcode(0xb7, ScsiReply::CheckFixed(5, 0x20, 0)); },
         "SENSE = 0x05,ASC = 0x20,ASCQ = 0x00,FRU = 0x00\nscsi Get Grown List failed!\n"},
    };
    for (const Case& c : cases) {
        // A new disk for each case keeps the defects and scripted replies of one case out of the
        // next.
        auto disk = HealthyDisk();
        c.setup(*disk);
        Outcome r = Run({"-T", "s", "/dev/sdq"});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

TEST_F(LogReportsTest, HealthVerdictOfSeagateDisks) {
    auto disk = AddDisk();
    disk->product = "ST600MM0006";
    EXPECT_EQ(Run({"-T", "s", "/dev/sdq"}).out, "/dev/sdq:Normal!\n");
    // The verdict comes without any LOG SENSE: for these disks the exception code is fetched with
    // REQUEST SENSE under a temporary MRIE.
    EXPECT_FALSE(SentSince(*disk, 0, {0x4d}));
    disk->ieAsc = 0x5d;
    EXPECT_EQ(Run({"-T", "s", "/dev/sdq"}).out, "/dev/sdq:Failure!(IE asc:0x5d)\n");
    EXPECT_EQ(disk->ModeByte(0x1c, 0, 3), 0x04);
    // A STEC disk is no Seagate disk: its page 2Fh is read.
    auto stec = HealthyDisk("/dev/sdr");
    // This product name also begins with ST, so those two letters alone must not select the
    // REQUEST SENSE path.
    stec->product = "STEC Z16IZF2D";
    EXPECT_EQ(Run({"-T", "s", "/dev/sdr"}).out, "/dev/sdr:Normal!\n");
    EXPECT_TRUE(SentSince(*stec, 0, {0x4d}));
    // A Seagate disk whose informational exceptions cannot be had gives no verdict.
    auto refusing = AddDisk("/dev/sds");
    refusing->product = "ST600MM0006";
    // Without mode page 1Ch there is no MRIE to change, so the exception code cannot be requested.
    refusing->modePages.erase({0x1c, 0});
    Outcome r = Run({"-T", "s", "/dev/sds"});
    // A failed read must not pass for a healthy disk.
    EXPECT_EQ(r.out.find("Normal"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scsi Get InfoExcept Log failed\n"), std::string::npos) << r.out;
}

TEST_F(LogReportsTest, SenseDataEndingBeforeTheExceptionCodeIsNoAnswer) {
    // Twelve bytes of fixed-format sense: the ASC, ASCQ and FRU never arrived.
    Bytes cut(12, 0);
    cut[0] = 0x70;
    // The additional length of 10 promises 8 + 10 = 18 bytes, but only offsets 0 to 11 are there
    // and the ASC would be at 12. If the gap were read as zeros, the disk would look normal.
    cut[7] = 10;
    auto seagate = AddDisk();
    seagate->product = "ST600MM0006";
    seagate->ScriptOpcode(0x03, ScsiReply::Good(cut));
    Outcome r = Run({"-T", "s", "/dev/sdq"});
    EXPECT_EQ(r.out.find("Normal"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scsi Get InfoExcept Log failed\n"), std::string::npos) << r.out;
    // The MRIE change is put back all the same.
    EXPECT_EQ(seagate->ModeByte(0x1c, 0, 3), 0x04);
    EXPECT_EQ(Count(*seagate, 0x55), 2);

    auto reported = AddDisk("/dev/sdr");
    reported->ScriptOpcode(0x03, ScsiReply::Good(cut));
    r = Run({"-A", "s", "/dev/sdr"});
    // No SENSE line is expected here, because REQUEST SENSE itself succeeded and only its data was
    // too short.
    EXPECT_EQ(r.out, "scsi Get InfoExcept Log failed\n");
}

TEST_F(LogReportsTest, HealthVerdictOfTheMakersDisksSkipsTheGrownList) {
    auto disk = HealthyDisk();
    disk->vendor = "TOLVAN";
    // 2000 entries are well past the 1024 that mean pre-failure on other disks, so Normal shows
    // that the list was not counted.
    AddDefects(*disk, 2000);
    EXPECT_EQ(Run({"-T", "s", "/dev/sdq"}).out, "/dev/sdq:Normal!\n");
    EXPECT_FALSE(SentSince(*disk, 0, {0xb7}));
    // The skip is noted in the operation log only; the printed output above is the verdict line
    // and nothing else.
    EXPECT_NE(OperationLog().find("Skip check Glist of ZEMO SAS disk!\n"), std::string::npos);
}

TEST_F(LogReportsTest, VerdictNamesTheRaidTarget) {
    HealthyDisk();
    int fd = Open();
    // Once a target id is set, the verdict starts with it instead of the device path.
    RaidTargetId = 12;
    EXPECT_EQ(Printed([&] { diagnoseScsiSmart(fd); }), "12:Normal!\n");
    auto failing = HealthyDisk("/dev/sdr");
    AddDefects(*failing, 1500);
    fd = Open("/dev/sdr");
    EXPECT_EQ(Printed([&] { diagnoseScsiSmart(fd); }), "12:pre-failure!(G-List:1500)\n");
    failing->logPages[0x2f] = BuildLogPage(0x2f, {{0, 0x03, {0x5d, 0x00, 40, 60}}});
    // The 1500 defects are still present, so this shows that a predicted failure takes precedence
    // over the grown list. The word is lower case here, unlike in the verdict with a device path.
    EXPECT_EQ(Printed([&] { diagnoseScsiSmart(fd); }), "12:failure!(IE asc:0x5d)\n");
}

TEST_F(LogReportsTest, SataDisksGetTheAtaVerdict) {
    auto sata = AddDisk<sim::SimSataDisk>();
    Outcome r = Run({"-T", "s", "/dev/sdq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/dev/sdq:Normal!\n"), std::string::npos) << r.out;
    // The verdict must come without the SAS log pages or the grown list.
    EXPECT_FALSE(SentSince(*sata, 0, {0x4d, 0xb7}));
}

TEST_F(LogReportsTest, SasDetailsInTheirOrder) {
    auto disk = HealthyDisk();
    int fd = Open();
    std::string out = Printed([&] { scsiPrintSasDetails(fd); });
    std::size_t ie = out.find("Informational Exceptions log page\n");
    std::size_t glist = out.find("Grown Defect List is empty...\n");
    std::size_t errors = out.find("Error Counters (read) page\n");
    std::size_t temperature = out.find("Temperature log page\n");
    // HealthyDisk has no self-test or background scan page, so their failure texts mark where
    // those two sections fall.
    std::size_t selfTest = out.find("scsi Get SelfTest Log failed!\n");
    std::size_t bms = out.find("scsi Get BMS Log failed!\n");
    // This one check covers the other five as well. A text that was not found has position npos,
    // the largest value, and would break the chain of strict comparisons below, which ends at bms.
    ASSERT_NE(bms, std::string::npos) << out;
    EXPECT_LT(ie, glist);
    EXPECT_LT(glist, errors);
    EXPECT_LT(errors, temperature);
    EXPECT_LT(temperature, selfTest);
    EXPECT_LT(selfTest, bms);
}

}  // namespace
