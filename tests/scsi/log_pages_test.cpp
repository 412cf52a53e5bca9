// The log page printers on realistic pages and on hostile ones. Every page is handed over in
// a heap block of exactly its length, so a read past the end is caught by the sanitizer build.
#include "scsi/log_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "device/disk_info.h"
#include "scsi/asc_texts.h"
#include "tests/scsi/scsi_fixture.h"

namespace {

using sim::Bytes;
using sim::BuildLogPage;
using sim::SimLogParameter;

// Most tests hand a page built in memory straight to a printer and compare the result and the
// text. The simulated disk comes in for the test of scsiLogPageShow, which fetches the page
// itself.
class LogPagesTest : public scsitest::ScsiTest {
protected:
    // The printer's return value and what it wrote to standard output, kept together because a
    // page can be shown in part and still end in -1.
    struct Shown {
        int result;
        std::string out;
    };
    Shown Print(ScsiLogPagePrinter printer, const Bytes& page) {
        // An empty page still gets a block of one byte, while the length passed to the printer
        // stays 0.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[page.size() ? page.size() : 1]);
        std::copy(page.begin(), page.end(), exact.get());
        testing::internal::CaptureStdout();
        // The printer must run before the return statement, since fetching the captured text also
        // ends the capture.
        int result = printer(exact.get(), static_cast<int>(page.size()));
        return {result, testing::internal::GetCapturedStdout()};
    }
    // The page with its last n bytes cut off, as a disk returning fewer bytes than it says.
    static Bytes Cut(const Bytes& page, std::size_t n) {
        // Sizes are unsigned, so cutting more than the page holds is caught here and gives an
        // empty page instead of a wrapped length.
        return Bytes(page.begin(), page.begin() + static_cast<long>(n < page.size() ? page.size() - n : 0));
    }
};

// Writes value big-endian, the byte order of SCSI fields: Be(1000, 4) gives 00 00 03 e8. The width
// may be 1 to 8, because a wider one would shift a 64-bit value by 64 or more.
Bytes Be(std::uint64_t value, int width) {
    Bytes b(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    return b;
}

// A counter may be wider than 64 bits. Of the twelve bytes the first four are dropped and the last
// eight give 0x0102; a shorter value is taken whole, and a length of 0 gives 0.
TEST_F(LogPagesTest, CounterIsTheLastEightValueBytes) {
    Bytes twelve = {0xaa, 0xbb, 0xcc, 0xdd, 0, 0, 0, 0, 0, 0, 0x01, 0x02};
    EXPECT_EQ(LogParameterCounter(twelve.data(), 12), 0x0102u);
    Bytes three = {0x01, 0x02, 0x03};
    EXPECT_EQ(LogParameterCounter(three.data(), 3), 0x010203u);
    EXPECT_EQ(LogParameterCounter(three.data(), 0), 0u);
}

TEST_F(LogPagesTest, SupportedPages) {
    // Bytes 2 and 3 hold the number of bytes after the 4-byte header, here 5, and each of those
    // bytes is one page code. Code 0x1a is there as one the printer has no name for.
    Bytes page = {0x00, 0x00, 0x00, 0x05, 0x00, 0x0d, 0x2f, 0x1a, 0x37};
    Shown p = Print(scsiPrintSupportedLogPages, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Device Support Log page: \n"
              "0x00\tSupported Log Page\n"
              "0x0d\tTemperature \n"
              "0x2f\tInformational exceptions (SMART)\n"
              "0x1a   Unknown Page code!!\n"
              "0x37\tCache (Seagate), Miscellaneous (Hitachi)\n");
    // Three pages make a page of seven bytes, which is whole.
    p = Print(scsiPrintSupportedLogPages, {0x00, 0x00, 0x00, 0x03, 0x00, 0x0d, 0x2f});
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find("0x2f\t"), std::string::npos);
    // The heading is printed before the length is checked, so an empty list shows both the heading
    // and the complaint.
    p = Print(scsiPrintSupportedLogPages, {0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out, "Device Support Log page: \nbadly formed log page\n");
}

TEST_F(LogPagesTest, ErrorCounters) {
    std::vector<SimLogParameter> parameters;
    // Each value is 1000 plus its parameter code, so a label printed beside the wrong counter
    // would show at once.
    for (std::uint16_t code = 0; code < 7; ++code) parameters.push_back({code, 0x02, Be(1000 + code, 4)});
    // The first four of these twelve bytes are not zero, yet the printed counter is 9, the value
    // of the last eight.
    parameters.push_back({0x8000, 0x02, Bytes{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 9}});
    Bytes page = BuildLogPage(0x03, parameters);
    Shown p = Print(scsiPrintReadErrorCounters, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Error Counters (read) page\n"
              "  Errors corrected without substantial delay = 1000\n"
              "  Errors corrected with possible delays = 1001\n"
              "  Total operations = 1002\n"
              "  Total errors corrected = 1003\n"
              "  Total times correction algorithm processed = 1004\n"
              "  Total bytes processed = 1005\n"
              "  Total uncorrected errors = 1006\n"
              "\tReserved or vendor specific [0x8000] = 9\n");
    // The page still carries code 0x03, so the heading comes from the printer that was called and
    // not from the page. The lengths 28 and 29 are those of the two headings with their line ends.
    EXPECT_EQ(Print(scsiPrintWriteErrorCounters, page).out.substr(0, 28), "Error Counters (write) page\n");
    EXPECT_EQ(Print(scsiPrintVerifyErrorCounters, page).out.substr(0, 29), "Error Counters (verify) page\n");

    // The last parameter's length runs past the bytes received: it is not read.
    p = Print(scsiPrintReadErrorCounters, Cut(page, 3));
    // The last parameter takes 4 + 12 = 16 bytes. With 3 cut off its header is still whole but
    // announces more than the 9 value bytes left, which is an error after the good counters were
    // printed.
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("vendor specific"), std::string::npos);
    EXPECT_NE(p.out.find("Total uncorrected errors = 1006\nbadly formed log page\n"), std::string::npos) << p.out;
    // Fewer bytes than a parameter header at the end end the walk.
    p = Print(scsiPrintReadErrorCounters, Cut(page, 14));
    // Cutting 14 of those 16 bytes leaves 2, too few for a parameter header, and here that counts
    // as a normal end with result 0.
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find("Total uncorrected errors = 1006\n"), std::string::npos);
    // These 7 bytes cannot hold the page header and one parameter header, 4 + 4, so even the
    // heading is left out.
    p = Print(scsiPrintReadErrorCounters, {0x03, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(p.out, "badly formed log page\n");
}

TEST_F(LogPagesTest, NonMediumErrors) {
    // The three values are 4, 2 and 8 bytes wide and go through the same counter rule. Code 0 is
    // the error count, 0x8001 prints as vendor specific and 0x12 as reserved.
    Bytes page = BuildLogPage(0x06, {{0, 0x02, Be(7, 4)}, {0x0012, 0x02, Be(1, 2)}, {0x8001, 0x02, Be(3, 8)}});
    Shown p = Print(scsiPrintNonMediumErrors, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Non-medium error page\n"
              "  Non-medium error count = 7\n"
              "  Reserved [0x12] = 1\n"
              "  Vendor specific [0x8001] = 3\n");
    // Two bytes after the header hold no parameter. This printer shows its heading and returns 0,
    // where the error counter printer calls a page with 3 such bytes badly formed.
    p = Print(scsiPrintNonMediumErrors, {0x06, 0, 0, 2, 0, 0});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out, "Non-medium error page\n");
    p = Print(scsiPrintNonMediumErrors, Cut(page, 1));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("Vendor specific"), std::string::npos);
}

TEST_F(LogPagesTest, Temperature) {
    // A temperature is the second of two value bytes. The last two parameters are unknown for
    // different reasons: code 0x20 has no meaning here, and the second code 0 has one value byte
    // where two are needed.
    Bytes page = BuildLogPage(0x0d, {{0x0000, 0x03, {0x00, 38}},
                                     {0x0001, 0x03, {0x00, 65}},
                                     {0x8100, 0x03, Be(12, 4)},
                                     {0x8115, 0x03, Be(3, 4)},
                                     {0x80ff, 0x03, {0x00, 0x02}},
                                     {0x0020, 0x03, {0x00, 0x00}},
                                     {0x0000, 0x03, {0x00}}});
    Shown p = Print(scsiPrintTemperature, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Temperature log page\n"
              "  Current temperature = 38 C\n"
              "  Reference temperature = 65 C\n"
              "PortA Link Failure Count = 12\n"
              "PortB Invalid CRC Count = 3\n"
              "Command Initiate Port = 2\n"
              "  unknown parameter code = 0x20, contents in hex:\n"
              "  unknown parameter code = 0x0, contents in hex:\n");
    // 0xff means no reading. The two temperatures then say so, while the port parameter 0x80ff
    // prints no line at all.
    p = Print(scsiPrintTemperature, BuildLogPage(0x0d, {{0, 0x03, {0x00, 0xff}}, {1, 0x03, {0x00, 0xff}},
                                                         {0x80ff, 0x03, {0x00, 0xff}}}));
    EXPECT_EQ(p.out,
              "Temperature log page\n"
              "  Current temperature = <not available>\n"
              "  Reference temperature = <not available>\n");
    // A port counter with fewer than four value bytes has no counter to show.
    p = Print(scsiPrintTemperature, BuildLogPage(0x0d, {{0x8100, 0x03, {0x00, 0x01}}}));
    EXPECT_EQ(p.out, "Temperature log page\n  unknown parameter code = 0x8100, contents in hex:\n");
    // The last parameter is 5 bytes long, so cutting 2 leaves 3, less than a header. Unlike the
    // error counter page, this page treats such a rest as an error.
    p = Print(scsiPrintTemperature, Cut(page, 2));
    EXPECT_EQ(p.result, -1);
    EXPECT_NE(p.out.find("short Temperature log page\n"), std::string::npos);
    Bytes shortTail = BuildLogPage(0x0d, {{0, 0x03, {0x00, 38}}});
    shortTail.insert(shortTail.end(), {0x00, 0x01});
    // The length field is raised to match the two added bytes, 12 - 4 = 8. The page is then
    // consistent in itself, and the incomplete parameter header is the one thing that can cause
    // the error.
    shortTail[3] = static_cast<std::uint8_t>(shortTail.size() - 4);
    p = Print(scsiPrintTemperature, shortTail);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out, "Temperature log page\n  Current temperature = 38 C\nshort Temperature log page\n");
    p = Print(scsiPrintTemperature, {0x0d, 0, 0, 0});
    EXPECT_EQ(p.out, "badly formed Temperature log page\n");
}

TEST_F(LogPagesTest, StartStopCycles) {
    // The dates are ASCII digits, four for the year and two for the week, so week 03 keeps its
    // zero. The unknown code 9 is dumped with its header, which makes 4 + 2 = 6 bytes.
    Bytes page = BuildLogPage(0x0e, {{1, 0x02, {'2', '0', '1', '6', '1', '2'}},
                                     {2, 0x02, {'2', '0', '1', '7', '0', '3'}},
                                     {3, 0x02, Be(50000, 4)},
                                     {4, 0x02, Be(123, 4)},
                                     {9, 0x02, {0xde, 0xad}}});
    Shown p = Print(scsiPrintStartStopCycles, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Start-stop cycle counter log page\n"
              "  Date of manufacture, year: 2016, week: 12\n"
              "  Accounting date, year: 2017, week: 03\n"
              "  Specified cycle count over device lifetime = 50000\n"
              "  Accumulated start-stop cycles = 123\n"
              "  unknown parameter code = 0x9, contents in hex:\n"
              "6 bytes are transferred!\n"
              "   0: 00 09 02 02 de ad \n"
              "\n");
    // The cut takes one value byte of the last parameter, whose header is still complete. It must
    // be neither named nor dumped.
    p = Print(scsiPrintStartStopCycles, Cut(page, 1));
    EXPECT_EQ(p.result, -1);
    EXPECT_NE(p.out.find("short Start-stop cycle counter log page\n"), std::string::npos);
    EXPECT_EQ(p.out.find("0x9"), std::string::npos);
    p = Print(scsiPrintStartStopCycles, {0x0e, 0, 0, 1, 0});
    EXPECT_EQ(p.out, "badly formed Start-stop cycle counter log page\n");
}

// Builds a self-test page with its fixed 20 parameters of 4 + 16 bytes, numbered from 1, which
// makes 404 bytes with the header. The first entries are filled in and the rest keep a value of
// zeros, the mark of an unused entry. The number of entries may be 0 to 20.
Bytes SelfTestPage(std::size_t entries) {
    std::vector<SimLogParameter> parameters;
    for (std::size_t i = 0; i < 20; ++i) {
        Bytes value(16, 0);
        if (i < entries) {
            std::uint8_t code = 1, result = 0;
            // The first four entries differ on purpose: a plain success, a failure without an
            // address, an unknown error with segment and sense data, and an extended test. Further
            // ones repeat the plain short test.
            if (i == 1) result = 7;
            if (i == 2) result = 3;
            if (i == 3) code = 2;
            // The test code is in the upper three bits and the result in the lower four: code 1
            // with result 7 gives 0x27.
            value[0] = static_cast<std::uint8_t>(code << 5 | result);
            value[1] = i == 2 ? 1 : 0;
            value[2] = 0;
            value[3] = static_cast<std::uint8_t>(100 + i);
            // An address of all ones means that none was recorded. The first and fourth entries
            // have a real address but completed without error, so the printer must show a dash for
            // them as well.
            std::uint64_t lba = i == 1 ? ~0ull : (i == 0 ? 0x1234 : 0xabcdef);
            for (int b = 0; b < 8; ++b) value[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(lba >> (56 - 8 * b));
            value[12] = i == 2 ? 3 : 0;
            value[13] = i == 2 ? 0x11 : 0;
            value[14] = i == 2 ? 0x04 : 0;
        }
        parameters.push_back({static_cast<std::uint16_t>(i + 1), 0x03, value});
    }
    return BuildLogPage(0x10, parameters);
}

TEST_F(LogPagesTest, SelfTestResults) {
    Bytes page = SelfTestPage(4);
    // The cut below relies on this size: 404 - 4 header bytes leave 400 = 0x190 bytes of entries.
    ASSERT_EQ(page.size(), 404u);
    Shown p = Print(scsiPrintSelfTestPage, page);
    EXPECT_EQ(p.result, 0);
    std::string rule(121, '-');
    // Exact output shows that the walk ends at the first unused entry: four rows, though the page
    // carries twenty parameters. Just the third row has both an error and a usable address, so it
    // alone shows one.
    EXPECT_EQ(p.out,
              "self-test results page\n"
              "Num\tPOT    \tself_test_type    \tself_test_result             \tseg  \tLBA of first error\tkey\tasc  ascq \n" +
                  rule +
                  "\n"
                  "1  \t100    \tbackground short[1]\tcompleted without error[0]   \t  -\t                 -\t0x00\t0x00 0x00\n"
                  "2  \t101    \tbackground short[1]\tanother segment failed[7]    \t  -\t                 -\t0x00\t0x00 0x00\n"
                  "3  \t102    \tbackground short[1]\tunknown error[3]             \t  1\t0x0000000000abcdef\t0x03\t0x11 0x04\n"
                  "4  \t103    \tbackground extend[2]\tcompleted without error[0]   \t  -\t                 -\t0x00\t0x00 0x00\n");
    p = Print(scsiPrintSelfTestPageFata, page);
    EXPECT_NE(p.out.find("\n# 1\t100    \tbackground short[1]"), std::string::npos) << p.out;
    // 396 bytes of entries.
    p = Print(scsiPrintSelfTestPage, Cut(page, 4));
    // The printer wants the full 400 bytes and prints no rows for less, even though the used
    // entries have all arrived.
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out, "short self-test results page [length 0x18c rather than 0x190 bytes]\n");
    // All twenty entries used: the walk stops at the page's end.
    p = Print(scsiPrintSelfTestPage, SelfTestPage(20));
    // The last entry has index 19, hence number 20 and 100 + 19 = 119 hours.
    EXPECT_NE(p.out.find("\n20 \t119    \t"), std::string::npos);
}

TEST_F(LogPagesTest, BackgroundScan) {
    // Bytes 0 to 3 are minutes, 0x05a0 = 1440, shown as 24.00 hours. The progress is a share of
    // 65536, so 0x8000 is 50%.
    Bytes status = {0, 0, 0x05, 0xa0, 0, 0x01, 0x00, 0x2a, 0x80, 0x00, 0, 0};  // 1440 min, status 1, 42 scans, 50%
    // Byte 4 holds two fields: 0x21 is reassign status 2 and sense key 1. Byte 7 does too: 0x35 is
    // head 3 and the upper cylinder bits 5, which with 0x0010 give 0x50010 = 327696. The LBA fills
    // the last eight bytes.
    Bytes entry = {0, 0, 0x00, 0x78, 0x21, 0x11, 0x04, 0x35, 0x00, 0x10, 0x00, 0x3f,
                   0, 0, 0, 0, 0, 0x12, 0x34, 0x56};  // 120 min; reassigned; 3/11/04; cyl 5:0010, head 3, sector 63
    // The last two parameters are oddities. A second parameter with code 0 adds no line, and a
    // scan result of 8 bytes instead of 20 gets its number and nothing after it, which is why the
    // expected text ends right after "2".
    Bytes page = BuildLogPage(0x15, {{0, 0x03, status}, {1, 0x03, entry}, {0, 0x03, Bytes(20, 0)},
                                     {2, 0x03, Bytes(8, 0)}});
    Shown p = Print(scsiPrintBackgroundScan, page);
    EXPECT_EQ(p.result, 0);
    std::string rule(121, '-');
    EXPECT_EQ(p.out,
              "Background scan results page\n" + std::string(42, '-') +
                  "\n"
                  "Power on time:           \t24.00\n"
                  "BMS status:              \tbackground medium scan is active\n"
                  "Number of scans performed: \t42\n"
                  "Progress of medium scan: \t50.00%\n\n"
                  "Num \tPOT     \tReassign status           \tLBA               \t[cyl:head:sec]      \tkey \tasc  ascq \n" +
                  rule +
                  "\n"
                  "1   \t2.00    \tLBA reassigned            \t0x0000000000123456\t[327696:3:63]       \t0x01\t0x11 0x04\t\n"
                  "2   \t");
    // A medium scan parameter whose length runs past the received bytes is not shown.
    Bytes overrun = BuildLogPage(0x15, {{0, 0x03, status}, {1, 0x03, entry}});
    // One missing byte makes the 20-byte result incomplete, so the row is dropped whole and the
    // page ends in -1.
    p = Print(scsiPrintBackgroundScan, Cut(overrun, 1));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("\n1   \t"), std::string::npos);
    // A status parameter too short for its fields.
    p = Print(scsiPrintBackgroundScan, BuildLogPage(0x15, {{0, 0x03, Bytes(4, 0)}}));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out, "Background scan results page\n" + std::string(42, '-') + "\n");
    Bytes unknownStatus = status;
    // Byte 5 is the scan status. An unlisted value is shown as a number and does not stop the
    // page.
    unknownStatus[5] = 9;
    p = Print(scsiPrintBackgroundScan, BuildLogPage(0x15, {{0, 0x03, unknownStatus}}));
    EXPECT_NE(p.out.find("BMS status:              \tunknown [0x9]\n"), std::string::npos);
}

// Builds one SAS phy descriptor: 52 fixed bytes followed by the events of 12 bytes each. The
// counters and addresses get different values, so a field read from the wrong place shows in the
// text.
Bytes PhyDescriptor(std::uint8_t id, std::vector<Bytes> events) {
    Bytes d(52, 0);
    d[1] = id;
    // The length counts the bytes after this one: 52 - 4 = 48 plus the events, so six events give
    // 120. It has to fit in one byte, which allows at most 17 events.
    d[3] = static_cast<std::uint8_t>(48 + 12 * events.size());
    d[4] = 0x11;  // end device, power on
    d[5] = 0x2a;  // hard reset, 6.0 Gbps
    // Bytes 6 and 7 are bit masks for SSP (8), STP (4) and SMP (2). The printer shows the masked
    // bits unshifted, so 0x0e comes out as ssp=8, stp=4 smp=2.
    d[6] = 0x08;
    d[7] = 0x0e;
    for (int i = 0; i < 8; ++i) d[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x50 + i);
    for (int i = 0; i < 8; ++i) d[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x60 + i);
    d[24] = 2;
    // Each of the next four is the lowest byte of a 4-byte counter, the counters starting at 32,
    // 36, 40 and 44.
    d[35] = 4;
    d[39] = 5;
    d[43] = 6;
    d[47] = 7;
    // Byte 50 is the length of the event list descriptors, 12 each, and byte 51 how many there
    // are. One test changes the count afterwards to make it disagree with the data.
    d[50] = 12;
    d[51] = static_cast<std::uint8_t>(events.size());
    for (const Bytes& e : events) d.insert(d.end(), e.begin(), e.end());
    return d;
}

// An event is 12 bytes: the source in byte 3, the value in bytes 4 to 7 and the threshold in 8 to
// 11, both big-endian. The threshold is shown for the peak value sources and ignored for plain
// counters.
Bytes PhyEvent(std::uint8_t source, std::uint32_t value, std::uint32_t threshold) {
    Bytes e(12, 0);
    e[3] = source;
    Bytes v = Be(value, 4), t = Be(threshold, 4);
    std::copy(v.begin(), v.end(), e.begin() + 4);
    std::copy(t.begin(), t.end(), e.begin() + 8);
    return e;
}

TEST_F(LogPagesTest, SasProtocolSpecificPort) {
    // For source 0x2c bit 15 selects milliseconds: 0x8010 holds 16, and with the 33 ms where that
    // range starts it prints 49, while 0x64 has the bit clear and is 100 us. Source 0x2b uses the
    // low byte, so 0x1ff is 255 and 0x102 is 2. The unknown source 0x7f prints nothing.
    Bytes descriptor = PhyDescriptor(0, {PhyEvent(0x01, 5, 0), PhyEvent(0x2c, 0x8010, 0x0064), PhyEvent(0x2b, 0x1ff, 0x102),
                                         PhyEvent(0x2d, 9, 10), PhyEvent(0x7f, 1, 1), PhyEvent(0x00, 0, 0)});
    // The port parameter begins with the protocol, 6 for SAS, and has the number of phys in byte
    // 3.
    Bytes value = {0x06, 0x00, 0x01, 0x01};
    value.insert(value.end(), descriptor.begin(), descriptor.end());
    // The second port has protocol 8, not SAS. It is passed over without text and does not spoil
    // the result.
    Bytes page = BuildLogPage(0x18, {{1, 0x03, value}, {2, 0x03, {0x08, 0, 0, 1}}});
    Shown p = Print(scsiPrintSasPort, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "SAS Protocol Specific page\n"
              "relative target port id=1\n"
              "number of phys = 1\n"
              "\n"
              "  phy identifier = 0\n"
              "\t attached device type: end device\n"
              "\t attached reason: power on\n"
              "\t reason: hard reset\n"
              "\t negotiated physical link rate: phy enabled; 6.0Gbps\n"
              "\t attached initiator port: ssp=8, stp=0 smp=0\n"
              "\t attached target port: ssp=8, stp=4 smp=2\n"
              "\t SAS address = 0x5051525354555657\n"
              "\t attached SAS address = 0x6061626364656667\n"
              "\t attached phy identifier = 2\n"
              "\t Invalid DWORD count = 4\n"
              "\t Running disparity error count = 5\n"
              "\t Loss of DWORD synchronization = 6\n"
              "\t Phy reset problem = 7\n"
              "    Phy event descriptors:\n"
              " \tInvalid word count: 5\n"
              " \tPeak transmitted arbitration wait time (ms): 49\n"
              " \t\tPeak value detector threshold (us): 100\n"
              " \tPeak transmitted pathway blocked count: 255\n"
              " \t\tPeak value detector threshold: 2\n"
              " \tPeak arbitration time (us): 9\n"
              " \t\tPeak value detector threshold: 10\n"
              " \tNo event\n");
    // An event count larger than the descriptor: only whole events are shown.
    Bytes lying = value;
    // The descriptor starts 4 bytes into the value, so this is its event count. Forty events would
    // take 480 bytes while 72 are there, and the printer must stop at the bytes it has and still
    // return 0.
    lying[4 + 51] = 40;
    p = Print(scsiPrintSasPort, BuildLogPage(0x18, {{1, 0x03, lying}}));
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find(" \tNo event\n"), std::string::npos);
    // More phys announced than descriptors sent.
    Bytes morePhys = value;
    // The value now promises three phys and holds one descriptor, which is an error and not a
    // short list.
    morePhys[3] = 3;
    p = Print(scsiPrintSasPort, BuildLogPage(0x18, {{1, 0x03, morePhys}}));
    EXPECT_EQ(p.result, -1);
    // A descriptor cut by the page's end.
    p = Print(scsiPrintSasPort, Cut(BuildLogPage(0x18, {{1, 0x03, value}}), 30));
    // The page is 4 + 4 + 128 = 136 bytes, and 106 are left after the cut. The fixed 52 bytes did
    // arrive, but the announced length no longer fits, so nothing of the phy is printed.
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("phy identifier"), std::string::npos);
}

TEST_F(LogPagesTest, InformationalExceptions) {
    // The value bytes are ASC, ASCQ, current temperature and threshold temperature.
    Bytes page = BuildLogPage(0x2f, {{0, 0x03, {0x00, 0x00, 38, 65}}});
    Shown p = Print(PrintInfomationExceptionsPage, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Informational Exceptions log page\n"
              "  IE asc = 0x00\tascq = 0x00\tNo additional sense information\n"
              "  Current temperature = 38 C\n"
              "  Threshold temperature = 65 C\n");
    // No vendor part for this disk: noted in the operation log only.
    std::string log = OperationLog();
    EXPECT_NE(log.find("This disk do not support analyse vendor specific IE log page.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("IE log page.\n "), std::string::npos) << log;
    p = Print(PrintInfomationExceptionsPage, BuildLogPage(0x2f, {{0, 0x03, {0x5d, 0x00, 0xff, 0xff}}}));
    EXPECT_EQ(p.out,
              "Informational Exceptions log page\n"
              "  IE asc = 0x5d\tascq = 0x00\tFailure prediction threshold exceeded\n"
              "  Current temperature = <not available>\n"
              "  Treshold temperature = <not available>\n");
    // The value has three bytes, so the threshold line is left out altogether; "not available" is
    // kept for a byte of 0xff, as above. The code pair is in no table and gets the unknown text.
    p = Print(PrintInfomationExceptionsPage, BuildLogPage(0x2f, {{0, 0x03, {0x7e, 0x01, 40}}}));
    EXPECT_EQ(p.out,
              "Informational Exceptions log page\n"
              "  IE asc = 0x7e ascq = 0x01     Unknown sense information\n"
              "  Current temperature = 40 C\n");
    // Two of the four value bytes are missing. The parameter is then not shown at all, though ASC
    // and ASCQ arrived.
    p = Print(PrintInfomationExceptionsPage, Cut(page, 2));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out, "Informational Exceptions log page\nshort Informational Exceptions log page\n");
    Bytes tail = page;
    tail.insert(tail.end(), {0, 1});
    // The length is corrected to 14 - 4 = 10, so the two stray bytes are part of the page and are
    // judged as an incomplete parameter.
    tail[3] = static_cast<std::uint8_t>(tail.size() - 4);
    EXPECT_EQ(Print(PrintInfomationExceptionsPage, tail).result, -1);
    p = Print(PrintInfomationExceptionsPage, {0x2f, 0, 0, 2, 0, 0});
    EXPECT_EQ(p.out, "badly formed Informational Exceptions log page\n");
}

TEST_F(LogPagesTest, VendorInformationalExceptionsOfRecordedDisks) {
    // The name gives the step of the vendor table: 20 value bytes and a 4-byte header make 24. The
    // variant further down has 8 value bytes, hence 12.
    std::vector<SimLogParameter> p24 = {{0, 0x03, {0, 0, 30, 60}}};
    for (std::uint16_t code : {5, 9}) {
        Bytes v(20, 0);
        Bytes a = Be(1000 + code, 4), b = Be(90, 4), c = Be(10, 4);
        // In the 24-byte layout the value is in bytes 4 to 7, the worst value in 8 to 11 and the
        // threshold in 12 to 15.
        std::copy(a.begin(), a.end(), v.begin() + 4);
        std::copy(b.begin(), b.end(), v.begin() + 8);
        std::copy(c.begin(), c.end(), v.begin() + 12);
        p24.push_back({code, 0x03, v});
    }
    p24.push_back({7, 0x03, Bytes(8, 0)});  // not of the table's size: skipped
    // The printer picks the vendor layout by the recorded model and vendor code, not by the page,
    // so both must be set before it runs.
    SetDiskModel("SDLL1MLR038T5CHS");
    SetDiskVendorCode(kVendorHitachi);
    Shown p = Print(PrintInfomationExceptionsPage, BuildLogPage(0x2f, p24));
    EXPECT_EQ(p.result, 0);
    std::string header =
        "Informational Exceptions log page vendor sepcific\n"
        "ID#   ATTRIBUTE_NAME      FLAG      VALUE                  WORST        THRESH          TYPE        UPDATE        "
        "WHEN_FALIED        RAW_VALUE\n";
    EXPECT_NE(p.out.find(header +
                         "5     Unknown_Attribute   -         1005                   90           10              -      "
                         "     -             -                  -        \n"
                         "9     Unknown_Attribute   -         1009                   90           10              -      "
                         "     -             -                  -        \n" +
                         std::string(50, '-') + "\n"),
              std::string::npos)
        << p.out;

    // Parameter 200 has its counter in the first four value bytes, 0x0102 = 258, while parameter
    // 12 has its 77 at the end of the eight. Having both in one page checks the two positions.
    std::vector<SimLogParameter> p12 = {{0, 0x03, {0, 0, 30, 60}}, {200, 0x03, Bytes{0, 0, 0x01, 0x02, 0, 0, 0, 0}},
                                        {12, 0x03, Be(77, 8)}};
    SetDiskModel("MZILS3T8HMLH0D3");
    SetDiskVendorCode(8);
    Bytes page12 = BuildLogPage(0x2f, p12);
    p = Print(PrintInfomationExceptionsPage, page12);
    EXPECT_NE(p.out.find("200   Unknown_Attribute   -         258                    -"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("12    Unknown_Attribute   -         77                     -"), std::string::npos) << p.out;
    // A vendor parameter that no longer fits is noted and ends the table.
    p = Print(PrintInfomationExceptionsPage, Cut(page12, 3));
    // The cut leaves 9 of the last 12 bytes, so the general part of the printer already reports
    // the page as bad.
    EXPECT_EQ(p.result, -1);
    testing::internal::CaptureStdout();
    Bytes cut = Cut(page12, 3);
    // The vendor printer takes the parameter size as a third argument and so does not fit Print.
    // The exact heap block is therefore made here by hand.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[cut.size()]);
    std::copy(cut.begin(), cut.end(), exact.get());
    PrintVendorInfomationExceptions(exact.get(), static_cast<int>(cut.size()), 12);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("200   Unknown_Attribute"), std::string::npos);
    EXPECT_EQ(out.find("12    Unknown_Attribute"), std::string::npos);
    EXPECT_NE(OperationLog().find("Remaining data do not support analyse.\n"), std::string::npos);
}

TEST_F(LogPagesTest, HitachiPerformanceAndFactoryAndCachePages) {
    // The page is 4 header bytes, a 4-byte parameter header and 40 bytes of counters: byte 3 holds
    // 44 and byte 7 holds 40. The counters are told apart by position, not by codes of their own.
    Bytes perf(48, 0);
    perf[0] = 0x30;
    perf[3] = 44;
    perf[7] = 40;
    perf[9] = 5;     // zero seeks
    perf[25] = 2;    // overrun
    perf[47] = 9;    // read misses
    Shown p = Print(scsiPrintHitachiPerformance, perf);
    EXPECT_EQ(p.result, 0);
    EXPECT_NE(p.out.find("Performance(Hitachi) log page\n(Zero Seeks) = 5\n"), std::string::npos);
    EXPECT_NE(p.out.find("(Overrun Counter) = 2\n"), std::string::npos);
    EXPECT_NE(p.out.find("(Device Cache Read Misses) = 9\n"), std::string::npos);
    // 38 bytes are left. Counters that lie fully inside them are still printed, the partial read
    // hits among them, and the walk stops at the first one that does not fit.
    p = Print(scsiPrintHitachiPerformance, Cut(perf, 10));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("Read Misses"), std::string::npos);
    EXPECT_NE(p.out.find("(Device Cache Partial Read Hits) = 0\n"), std::string::npos);
    // A parameter with another code is not taken for counters; it is dumped with its header, 4 + 2
    // = 6 bytes.
    Bytes otherCode = BuildLogPage(0x30, {{3, 0x03, {1, 2}}});
    p = Print(scsiPrintHitachiPerformance, otherCode);
    EXPECT_EQ(p.out,
              "Performance(Hitachi) log page\n  parameter code = 0x3, contents in hex:\n6 bytes are transferred!\n"
              "   0: 00 03 03 02 01 02 \n");

    // Code 0 counts minutes and is shown as hours, 600 / 60 = 10.00. Code 8 stays in minutes, and
    // code 9 has no name.
    Bytes factory = BuildLogPage(0x3e, {{0, 0x03, Be(600, 4)}, {8, 0x03, Be(30, 4)}, {9, 0x03, Be(1, 2)}});
    p = Print(scsiPrintFactoryPage, factory);
    EXPECT_EQ(p.out,
              "Seagate/Hitachi factory page [0x3e]\n"
              "  number of hours powered up = 10.00\n"
              "  number of minutes until next internal SMART test = 30\n"
              "\tUnknown Seagate/Hitachi parameter code = 0x9 = 1\n");
    EXPECT_EQ(Print(scsiPrintFactoryPage, Cut(factory, 1)).result, -1);

    std::vector<SimLogParameter> cache;
    for (std::uint16_t code = 0; code < 6; ++code) cache.push_back({code, 0x03, Be(code * 10u, 4)});
    // Two unrelated layouts share page code 0x37. The Seagate one has ordinary parameters of 4 + 4
    // bytes; five of them make 40 = 0x28 bytes, the length set below. Code 5 stands in for code 4
    // to get an unknown one.
    Bytes seagate = BuildLogPage(0x37, {cache[0], cache[1], cache[2], cache[3], cache[5]});
    seagate[3] = 0x28;
    seagate.resize(0x28 + 4, 0);
    p = Print(scsiPrintCacheOrMiscellaneous, seagate);
    EXPECT_NE(p.out.find("Seagate cache page [0x37]\n  Blocks sent to initiator = 0\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("\tUnknown Seagate parameter code = 0x5 = 50\n"), std::string::npos) << p.out;
    // The Hitachi layout has no parameter headers, just fields at fixed places, and is 4 + 48
    // bytes long. The bytes set below are the power-on hours, the highest temperature and the
    // flash correction count.
    Bytes hitachi(52, 0);
    hitachi[0] = 0x37;
    hitachi[3] = 48;
    hitachi[11] = 100;
    hitachi[28] = 44;
    hitachi[51] = 3;
    p = Print(scsiPrintCacheOrMiscellaneous, hitachi);
    EXPECT_NE(p.out.find("Hitachi Miscellaneous page [0x37]\n Power On Hours: 100\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(" Max Drive Temp (degrees Celsius): 44\n"), std::string::npos);
    EXPECT_NE(p.out.find(" Flash Correction Count: 3\n"), std::string::npos);
    // With 32 bytes left the fields beyond them must not be printed, and the result is -1.
    p = Print(scsiPrintCacheOrMiscellaneous, Cut(hitachi, 20));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.out.find("Total Read Commands"), std::string::npos);
}

TEST_F(LogPagesTest, UnknownPageIsDumped) {
    // Page 0x1a has no printer, so the dispatcher dumps it from the header on, 16 bytes to a row.
    // The second row's offset, 16, is decimal while the data is in hex.
    Bytes page = {0x1a, 0, 0, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    Shown p = Print(scsiLogPagePrint, page);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.out,
              "Unknown Page Number!\n18 bytes are transferred!\n"
              "   0: 1a 00 00 0e 00 01 02 03 04 05 06 07 08 09 0a 0b \n"
              "  16: 0c 0d \n");
    // Guards the size of the printer table; a printer added there needs this number raised.
    EXPECT_EQ(ScsiLogPagePrinters().size(), 14u);
}

TEST_F(LogPagesTest, ShowReadsTheHeaderThenThePageAndBoundsThePrinter) {
    auto disk = AddDisk();
    disk->logPages[0x0d] = BuildLogPage(0x0d, {{0, 0x03, {0x00, 38}}, {1, 0x03, {0x00, 65}}});
    int fd = Open();
    std::string out = Printed([&] { EXPECT_EQ(scsiLogPageShow(fd, 0x0d), 0); });
    EXPECT_EQ(out, "Temperature log page\n  Current temperature = 38 C\n  Reference temperature = 65 C\n");
    ASSERT_EQ(disk->log.size(), 2u);
    // The first LOG SENSE asks for the 4-byte header to learn the length. The second asks for the
    // whole page, 4 + 6 + 6 = 16 bytes, header included.
    EXPECT_EQ(disk->log[0].transferLength, 4u);
    EXPECT_EQ(disk->log[1].transferLength, 16u);

    // Each case prepares the disk in its own way. Result 5 stands for a header that does not fit
    // the request, 3 for a refused command, and other values come from the printer.
    struct Case {
        const char* name;
        std::function<void(sim::SimScsiDisk&)> setup;
        int result;
        std::string out;
    } cases[] = {
        {"page code that does not match",
         [](sim::SimScsiDisk& d) { d.logPages[0x0d] = BuildLogPage(0x0e, {{1, 0x02, {0, 0, 0, 1}}}); }, 5, ""},
        {"zero-length page", [](sim::SimScsiDisk& d) { d.logPages[0x0d] = {0x0d, 0, 0, 0}; }, 5, ""},
        {"page length larger than what comes",
         [](sim::SimScsiDisk& d) {
             Bytes page = BuildLogPage(0x0d, {{0, 0x03, {0x00, 38}}, {1, 0x03, {0x00, 65}}});
             // The header promises 0x40 = 64 bytes and 12 follow. The printer is told the number
             // received, so it shows both temperatures and reports no error.
             page[3] = 0x40;
             d.logPages[0x0d] = page;
         },
         0, "Temperature log page\n  Current temperature = 38 C\n  Reference temperature = 65 C\n"},
        {"header larger than the page that comes later",
         [](sim::SimScsiDisk& d) {
             Bytes page = BuildLogPage(0x0d, {{0, 0x03, {0x00, 38}}, {1, 0x03, {0x00, 65}}});
             d.logPages[0x0d] = page;
             Bytes header = {0x0d, 0, 0, 0xf0};
             // Byte 8 is the low part of the allocation length, so this script answers the 4-byte
             // header read alone. The second read gets the real page, shorter than the 240 bytes
             // announced.
             d.Script([](const sim::ScsiCommand& c) { return c.cdb[0] == 0x4d && c.cdb[8] == 4; },
                      sim::ScsiReply::Good(header));
         },
         0, "Temperature log page\n  Current temperature = 38 C\n  Reference temperature = 65 C\n"},
        {"a page whose last parameter runs past the end",
         [](sim::SimScsiDisk& d) {
             Bytes page = BuildLogPage(0x0d, {{0, 0x03, {0x00, 38}}, {1, 0x03, {0x00, 65}}});
             // Index 13 is the length byte of the second parameter, which starts at 10. It now
             // claims 48 value bytes where 2 are left, so the first temperature is shown and the
             // second is not.
             page[15 - 2] = 0x30;
             d.logPages[0x0d] = page;
         },
         -1, "Temperature log page\n  Current temperature = 38 C\nshort Temperature log page\n"},
        {"refused", [](sim::SimScsiDisk& d) { d.logPages.clear(); }, 3,
         "SENSE = 0x05,ASC = 0x24,ASCQ = 0x00,FRU = 0x00\n"},
    };
    for (const Case& c : cases) {
        auto d = AddDisk("/dev/sdr");
        c.setup(*d);
        int f = Open("/dev/sdr");
        int result = 0;
        std::string shown = Printed([&] { result = scsiLogPageShow(f, 0x0d); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(shown, c.out) << c.name;
        // The descriptor is closed before the next pass puts another disk under the same path.
        os->Close(f);
    }
}

TEST_F(LogPagesTest, AscTextsAreOrderedAndEnded) {
    std::span<const ScsiAscText> table = ScsiAscTexts();
    ASSERT_GT(table.size(), 2u);
    EXPECT_STREQ(table.front().text, "No additional sense information");
    EXPECT_EQ(table.back().text, nullptr);
    // The last entry is the end mark with a null text, so the loop stops one short of it.
    for (std::size_t i = 1; i + 1 < table.size(); ++i) {
        // ASC and ASCQ form one number, 0x5d and 0x10 giving 0x5d10. Demanding a strict rise rules
        // out duplicates as well as wrong order.
        int previous = table[i - 1].asc << 8 | table[i - 1].ascq;
        int current = table[i].asc << 8 | table[i].ascq;
        EXPECT_LT(previous, current) << i;
        EXPECT_NE(table[i].text[0], '\0') << i;
    }
    EXPECT_STREQ(ScsiAscDescription(0x5d, 0xff), "Failure prediction threshold exceeded (false)");
    EXPECT_STREQ(ScsiAscDescription(0x0b, 0x01), "Warning - specified temperature exceeded");
    // A pair that is not in the table gives a null pointer, so callers have to supply the unknown
    // text themselves.
    EXPECT_EQ(ScsiAscDescription(0x5d, 0xfe), nullptr);
}

TEST_F(LogPagesTest, IeSenseData) {
    Bytes sense(18, 0);
    // 0x70 is current sense data in fixed format, where ASC, ASCQ and the FRU code are in bytes
    // 12, 13 and 14. The function takes no length, so the buffer must reach at least that far.
    sense[0] = 0x70;
    sense[12] = 0x5d;
    sense[13] = 0x10;
    sense[14] = 0x02;
    std::string out = Printed([&] { scsiPrintIeSenseData(sense.data()); });
    EXPECT_EQ(out,
              "Informational Exceptions log page\n"
              "  IE asc = 0x5d ascq = 0x10 fru = 0x02\tHardware impending failure general hard drive failure\n");
    // With an ASCQ missing from the table the numbers are still printed, followed by the unknown
    // text.
    sense[13] = 0xfe;
    out = Printed([&] { scsiPrintIeSenseData(sense.data()); });
    EXPECT_EQ(out,
              "Informational Exceptions log page\n  IE asc = 0x5d ascq = 0xfe fru = 0x02     Unknown sense information\n");
}

}  // namespace
