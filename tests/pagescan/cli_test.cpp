// The program as a whole: generated page files in, console, result file and exit status out,
// all compared byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "pagegen.h"
#include "test_support.h"

namespace {

using pagegen::CompressedUnit;
using pagegen::KeyLine;
using pagegen::NormalUnit;
using pagegen::PageFile;

// Runs the built program, at the path given by PAGESCAN_BIN, on page files that are assembled in
// memory and written to a temporary directory. A table pairs file builders with the console text,
// result text and exit status they must produce, and one loop runs the whole table. Separate tests
// cover piped input, wrong argument counts, files that fail to open, read or write, and the limit
// of 32768 records. Some expected lines are literals and others come from helpers that sit beside
// the unit builders, so a builder and its expected text have to change together.
const std::string kBin = PAGESCAN_BIN;

// These texts are compared byte for byte with what the program prints, so their spelling and
// newlines must match it exactly, odd words included.
const char kNormal[] = "this is a normal data\n";
const char kCompressed[] = "this is a compress data\n";
// This text alone does not mean failure: an empty or all-zero input prints it with status 0, an
// unknown format prints it with status 2.
const char kNoFormat[] = "iterate get aligned format failed\n";
// Seen when the walk reaches zero bytes where a header should start, as after a run that ends in
// the middle of a page.
const char kMagicZero[] = "Failed to check gavuta header.header magic:0\nFailed to check gavota header:4\n";
const char kHeadCheckFailed[] = "checkCompressHead failed.\nFailed to get next compressed head offset.\n";
const char kLimit[] = "Stop reading at 32768 records: the rest of the input is not parsed.\n";

// The parameters are 64 bits wide, so a 32-bit slice is widened before it is multiplied. Slice 13
// and block 258 give 54525952 + 2113536 = 56639488; slice 0xFFFFFFFF would overflow 32 bits at
// once.
std::uint64_t Lba(std::uint64_t slice, std::uint64_t block)
{
    return slice * 4194304 + block * 8192;
}

// A unit whose headers and data fill one page exactly (62 + 4034), so the next one starts
// the next page.
CompressedUnit WholePage(std::uint32_t head)
{
    // Head, tail and slice get three different values, so a swapped column shows up in the output.
    // The length relies on the default data offset of 62.
    return {.head = head, .tail = head + 1, .slice = head + 2, .length = 4034};
}

// Must repeat the numbering of WholePage: slice head + 2, block 0, tail head + 1. For head 2 the
// address is 4 * 4194304 = 16777216.
std::string WholePageLine(std::uint32_t head)
{
    return KeyLine(head, Lba(head + 2, 0), head + 1);
}

// One row of the table: how to build the input and all that the program must leave behind.
struct Scenario {
    const char* name;
    // A function rather than a finished file, so each input is built only when its row runs.
    std::function<PageFile()> make;
    // Unit lines go to the console as well as to the result file, mixed there with progress and
    // error messages.
    std::string console;
    // Holds unit lines only; units found before an error stay in it even when the status is 2.
    std::string output;
    // In this table 0 also covers damaged compressed units that were skipped, and 2 means an
    // unusable format or a walk that was given up. Status 1, for bad arguments and file errors, is
    // tested further down.
    int status;
};

// Each unit takes two pages, so the units start at pages 0, 2 and 4. The scenario that changes the
// trailer of page 4 depends on this layout.
PageFile ThreeNormalUnits()
{
    PageFile f;
    f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
    // The largest values of each column: 2^54 - 1 is 18014398509481983, and 0xFFFFFFFF must print
    // as 4294967295, not as -1.
    f.AddNormalUnit({.head = 0xFFFFFFFF, .lba = (std::uint64_t{1} << 54) - 1, .tail = 0xFFFFFFFF});
    f.AddNormalUnit({.head = 2, .lba = 3 * 4194304 + 17, .tail = 3});
    return f;
}

// A compressed run: one bad unit, then a good one on the next page.
PageFile BadThenGood(const CompressedUnit& bad)
{
    PageFile f;
    // The good unit shows that the walk resumes at the next page after an error. Its line must be
    // the only one in the result file, since the bad unit yields none.
    f.AddCompressedRun({bad, WholePage(2)});
    return f;
}

std::vector<Scenario> Scenarios()
{
    const std::string l1 = "1,5,9,8192\n";
    // Has to agree with the second unit of ThreeNormalUnits, as l1 and l3 do with the first and
    // third.
    const std::string lMax = "4294967295,18014398509481983,4294967295,8192\n";
    const std::string l3 = "2,12582929,3,8192\n";
    // On the console each normal unit is preceded by its format line, which the result file does
    // not get.
    const std::string threeUnitsConsole =
        std::string(kNormal) + "format:1\n" + l1 + "format:1\n" + lMax + "format:1\n" + l3;
    const std::string good2 = WholePageLine(2);

    return {
        {"empty file", [] { return PageFile{}; }, kNoFormat, "", 0},
        {"fragment only",
         [] {
             PageFile f;
             // One byte short of a full record of 4160, the largest fragment that must still be
             // ignored.
             f.AddFragment(4159);
             return f;
         },
         kNoFormat, "", 0},
        {"only zero pages",
         [] {
             PageFile f;
             f.AddZeroPages(3);
             return f;
         },
         kNoFormat, "", 0},
        {"normal units", ThreeNormalUnits, threeUnitsConsole, l1 + lMax + l3, 0},
        {"normal units and a trailing fragment",
         [] {
             PageFile f = ThreeNormalUnits();
             f.AddFragment(4159);
             return f;
         },
         threeUnitsConsole, l1 + lMax + l3, 0},
        {"zero and skipped pages before normal data",
         [] {
             PageFile f;
             f.AddZeroPages(2);
             // The arguments are format and page count: one page of format 2, which is passed over
             // silently while the start of the data is sought.
             f.AddFormatPages(2, 1);
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             return f;
         },
         std::string(kNormal) + "format:1\n" + l1, l1, 0},
        {"bst page in the last normal unit",
         [] {
             PageFile f = ThreeNormalUnits();
             // Page 4 is the first page of the third unit, so two units are already written when
             // the walk stops. This stop counts as a normal end, with status 0.
             f.TrailerAt(4).bst = 1;
             return f;
         },
         std::string(kNormal) + "format:1\n" + l1 + "format:1\n" + lMax +
             "Failed to get BST from DIF. BST:1\nhas bst data, cur:4\n",
         l1 + lMax, 0},
        {"odd number of normal pages",
         [] {
             PageFile f;
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             // The flag leaves out the second page of the unit. The key is still reported, as the
             // first page is enough for it.
             f.AddNormalUnit({.head = 2, .lba = 3 * 4194304 + 17, .tail = 3}, true);
             return f;
         },
         std::string(kNormal) + "format:1\n" + l1 + "format:1\n" + l3, l1 + l3, 0},
        {"bst page before the data",
         [] {
             PageFile f;
             // Placed before the data, such a page costs three messages but does not stop the
             // search for a format, unlike one met later in normal data.
             f.AddPage({.bst = 5, .alignFormat = 1, .dataSize = 2});
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             return f;
         },
         "Find bst Data. BST:5\nFailed to get align format from DIF. zero_data_falg:0\nFailed to get dif info\n" +
             std::string(kNormal) + "format:1\n" + l1,
         l1, 0},
        {"normal unit of another data size",
         [] {
             PageFile f;
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             // Only the data size differs here, yet the message names the format, which is the
             // expected 1. The third unit proves that nothing is read after the failure.
             f.AddNormalUnit({.head = 7, .lba = 7, .tail = 7, .dataSize = 3});
             f.AddNormalUnit({.head = 8, .lba = 8, .tail = 8});
             return f;
         },
         std::string(kNormal) + "format:1\n" + l1 +
             "format:1\nthis is not a normal data, align format:1\nparse the align data failed, cur:2\n"
             "iterate aligned data failed\n",
         l1, 2},
        {"compressed page inside normal data",
         [] {
             PageFile f;
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             // A change of format inside normal data ends the run with status 2, whereas foreign
             // pages after compressed data are reported and skipped with status 0.
             f.AddCompressedRun({WholePage(1)});
             return f;
         },
         std::string(kNormal) + "format:1\n" + l1 +
             "format:3\nthis is not a normal data, align format:3\nparse the align data failed, cur:2\n"
             "iterate aligned data failed\n",
         l1, 2},
        {"format accepted but not walked",
         [] {
             PageFile f;
             // Format 4 passes the format check but has no walk behind it, so both outputs stay
             // empty and the status is 0.
             f.AddFormatPages(4, 2);
             return f;
         },
         "", "", 0},
        {"unknown format",
         [] {
             PageFile f;
             f.AddZeroPages(1);
             f.AddFormatPages(9, 1);
             return f;
         },
         "The align format in page is:9\n" + std::string(kNoFormat), "", 2},
        {"format 0 without the zero-data flag",
         [] {
             PageFile f;
             // Format 0 counts as a zero page only with the flag set in the trailer; without it
             // the page is an unknown format and the status is 2.
             f.AddFormatPages(0, 1);
             return f;
         },
         "The align format in page is:0\n" + std::string(kNoFormat), "", 2},

        {"compressed units within one page",
         [] {
             PageFile f;
             // The lengths are chosen to fill the page: 62 + 300 rounds up to 512, 100 + 1000 to
             // 1536, and 62 + 1986 is 2048, together 4096. The third unit has the largest slice
             // and block, and a type byte whose low four bits are 15.
             f.AddCompressedRun({{.head = 11, .tail = 12, .slice = 13, .block = 0x0102, .length = 300},
                                 {.head = 21, .tail = 22, .slice = 23, .block = 1, .dataOffset = 100, .length = 1000},
                                 {.head = 31, .tail = 32, .slice = 0xFFFFFFFF, .block = 0xFFFF, .typeByte = 0x1F,
                                  .length = 1986}});
             return f;
         },
         std::string(kCompressed) + "11,56639488,12,8192\n21,96477184,22,8192\n31,18014399042150400,32,8192\n",
         "11,56639488,12,8192\n21,96477184,22,8192\n31,18014399042150400,32,8192\n", 0},
        {"compressed units across pages, the run ending mid-page",
         [] {
             PageFile f;
             // The units advance by 9216, 4608 and 512 bytes to 14336, which is offset 2048 of the
             // fourth page. The zero bytes there give the magic message, which ends the output
             // without raising the status.
             f.AddCompressedRun({{.head = 1, .length = 9000},
                                 {.head = 2, .continuation = 0, .length = 4000},
                                 {.head = 3, .length = 100}});
             return f;
         },
         std::string(kCompressed) + "1,0,0,8192\n2,0,0,8192\n3,0,0,8192\n" + kMagicZero,
         "1,0,0,8192\n2,0,0,8192\n3,0,0,8192\n", 0},
        {"zero pages before compressed data",
         [] {
             PageFile f;
             f.AddZeroPages(2);
             f.AddCompressedRun({WholePage(5)});
             return f;
         },
         std::string(kCompressed) + WholePageLine(5), WholePageLine(5), 0},
        {"compressed header magic wrong", [] { return BadThenGood({.head = 1, .magic = 0x1D1C}); },
         std::string(kCompressed) +
             "Failed to check gavuta header.header magic:7452\nFailed to check gavota header:4\n" + good2,
         good2, 0},
        {"compressed data offset 600", [] { return BadThenGood({.head = 1, .dataOffset = 600}); },
         std::string(kCompressed) + "[DataCompress]Check compressed head offset error: offset(600)\n" +
             kHeadCheckFailed + good2,
         good2, 0},
        {"compressed header not valid", [] { return BadThenGood({.head = 1, .isValid = 0}); },
         std::string(kCompressed) + "[DataCompress]Check compressed head valid error: is_valid(0).\n" +
             kHeadCheckFailed + good2,
         good2, 0},
        {"compression type 5", [] { return BadThenGood({.head = 1, .typeByte = 5}); },
         std::string(kCompressed) + "[DataCompress]Check compressed head compression type(5) invalid.\n" +
             kHeadCheckFailed + good2,
         good2, 0},
        {"compressed length 0", [] { return BadThenGood({.head = 1, .length = 0}); },
         std::string(kCompressed) + "Check compressed data length(0) error.\n" + kHeadCheckFailed + good2, good2,
         0},
        {"short closing unit does not move the cursor",
         [] { return BadThenGood({.head = 1, .continuation = 0, .length = 100}); },
         std::string(kCompressed) + "GetCpctUnitLen failed.\nFailed to get next compressed head offset.\n" + good2,
         good2, 0},
        {"dus data",
         [] {
             PageFile f;
             CompressedUnit dus = WholePage(2);
             // Unlike a damaged header, this kind is not skipped: the walk ends with status 2 and
             // the third unit is never reached.
             dus.kind = 2;
             f.AddCompressedRun({WholePage(1), dus, WholePage(3)});
             return f;
         },
         std::string(kCompressed) + WholePageLine(1) +
             "dus data is not support now\nFailed to handle unaligned data.\niterate unaligned data failed\n",
         WholePageLine(1), 2},
        {"bst page inside compressed data",
         [] {
             PageFile f;
             const std::size_t first = f.AddCompressedRun({WholePage(1), WholePage(2), WholePage(3)});
             // AddCompressedRun returns the index of the run's first page, so this marks the page
             // of the second unit. That page alone is lost.
             f.TrailerAt(first + 1).bst = 3;
             return f;
         },
         std::string(kCompressed) + WholePageLine(1) + "Failed to get BST from DIF. BST:3\nFailed to CheckBstFlag:1\n" +
             WholePageLine(3),
         WholePageLine(1) + WholePageLine(3), 0},
        {"zero page inside compressed data",
         [] {
             PageFile f;
             f.AddCompressedRun({WholePage(1)});
             f.AddZeroPages(1);
             f.AddCompressedRun({WholePage(3)});
             return f;
         },
         std::string(kCompressed) + WholePageLine(1) + "difAlignFormat is not same alignFormat:0\n" + WholePageLine(3),
         WholePageLine(1) + WholePageLine(3), 0},
        {"normal pages after compressed data",
         [] {
             PageFile f;
             f.AddCompressedRun({WholePage(1)});
             // The unit has two pages and each is refused separately, hence the message appears
             // twice.
             f.AddNormalUnit({.head = 1, .lba = 5, .tail = 9});
             return f;
         },
         std::string(kCompressed) + WholePageLine(1) + "difAlignFormat is not same alignFormat:1\n" +
             "difAlignFormat is not same alignFormat:1\n",
         WholePageLine(1), 0},
    };
}

// Uses expectations that do not stop the test, so one failing run reports console, status and
// standard error together.
void ExpectRun(const pstest::RunResult& r, const std::string& console, int status)
{
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err, "");  // nothing ever goes to standard error
}

TEST(PagescanCli, Scenarios)
{
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        // A fresh directory for each row keeps a result file from an earlier row from hiding one
        // that was not written.
        pstest::TempDir dir;
        const std::string in = dir.File("pages");
        const std::string out = dir.File("result");
        ASSERT_TRUE(s.make().WriteTo(in));
        ExpectRun(pstest::Run({kBin, in, out}), s.console, s.status);
        EXPECT_EQ(pstest::ReadFile(out), s.output);
    }
}

TEST(PagescanCli, GeneratedFilesGiveEveryUnit)
{
    const PageFile files[] = {pagegen::MakeNormalFile(1001, 5), pagegen::MakeCompressedFile(300, 6)};
    for (const PageFile& file : files) {
        pstest::TempDir dir;
        ASSERT_TRUE(file.WriteTo(dir.File("pages")));
        const auto r = pstest::Run({kBin, dir.File("pages"), dir.File("result")});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Guards the next comparison: with few or no units, two nearly empty texts would match and
        // prove little.
        EXPECT_GT(file.ExpectedUnits(), 100u);
        EXPECT_EQ(pstest::ReadFile(dir.File("result")), file.Expected());
    }
}

TEST(PagescanCli, InputFromAPipeReadsTheSameAsFromAFile)
{
    PageFile file;
    file.AddZeroPages(1);
    // The first unit spans several pages, so data split over pipe reads has to be put together
    // again in order.
    file.AddCompressedRun({{.head = 1, .length = 9000}, {.head = 2, .continuation = 0, .length = 4000}});
    file.AddFragment(77);
    const std::vector<std::uint8_t> bytes = file.Bytes();
    pstest::TempDir dir;
    pstest::WriteBytes(dir.File("pages"), bytes);
    const auto fromFile = pstest::Run({kBin, dir.File("pages"), dir.File("a")});
    const auto fromPipe = pstest::Run({kBin, "/dev/stdin", dir.File("b")}, &bytes);
    // The console text is taken from the file run instead of a literal, since only equality of the
    // two ways of reading matters here. The status and the result file are checked against fixed
    // expectations as well.
    ExpectRun(fromPipe, fromFile.out, 0);
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(pstest::ReadFile(dir.File("b")), pstest::ReadFile(dir.File("a")));
    EXPECT_EQ(pstest::ReadFile(dir.File("a")), file.Expected());
}

// The number in front of the message counts the program name too, so two arguments would be 3. At
// most three words are echoed: with three or four arguments the output still ends at b.
TEST(PagescanCli, ArgumentCountOtherThanTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string console;
    };
    const Case cases[] = {
        {{}, "1Invaild argument\n" + kBin + "\n"},
        {{"a"}, "2Invaild argument\n" + kBin + " a\n"},
        {{"a", "b", "c"}, "4Invaild argument\n" + kBin + " a b\n"},
        {{"a", "b", "c", "d"}, "5Invaild argument\n" + kBin + " a b\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kBin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ExpectRun(pstest::Run(argv), c.console, 1);
    }
}

TEST(PagescanCli, FilesThatCannotBeOpened)
{
    pstest::TempDir dir;
    ASSERT_TRUE(ThreeNormalUnits().WriteTo(dir.File("pages")));
    ExpectRun(pstest::Run({kBin, dir.File("missing"), dir.File("result")}), "error input file\n", 1);
    // The input is opened first, and a failure there must not leave an empty result file behind.
    EXPECT_FALSE(pstest::FileExists(dir.File("result")));
    ExpectRun(pstest::Run({kBin, dir.File("pages"), dir.File("no/such/dir")}), "error outout file\n", 1);
}

TEST(PagescanCli, InputThatFailsToReadIsAnError)
{
    pstest::TempDir dir;
    // A directory can be opened but not read. The scan still runs over zero records, so its
    // message comes before the read error, and the result file exists but is empty.
    ExpectRun(pstest::Run({kBin, dir.Path(), dir.File("result")}), std::string(kNoFormat) + "error input file\n", 1);
    EXPECT_EQ(pstest::ReadFile(dir.File("result")), "");
}

TEST(PagescanCli, OutputFileIsTruncated)
{
    pstest::TempDir dir;
    ASSERT_TRUE(PageFile{}.WriteTo(dir.File("pages")));
    // Old content longer than the new must vanish completely, even when the run writes no unit at
    // all.
    pstest::WriteBytes(dir.File("result"), std::vector<std::uint8_t>(10000, 'x'));
    ExpectRun(pstest::Run({kBin, dir.File("pages"), dir.File("result")}), kNoFormat, 0);
    EXPECT_EQ(pstest::ReadFile(dir.File("result")), "");
}

TEST(PagescanCli, OutputThatCannotBeWrittenIsAnError)
{
    pstest::TempDir dir;
    const PageFile file = pagegen::MakeNormalFile(64, 2);
    ASSERT_TRUE(file.WriteTo(dir.File("pages")));
    // On Linux this device opens normally and refuses every write for lack of space, so the error
    // appears while writing, not on opening.
    const auto r = pstest::Run({kBin, dir.File("pages"), "/dev/full"});
    EXPECT_EQ(r.status, 1);
    const std::string last = "error writing output file\n";
    // Without this check the subtraction below would wrap around for a short output and substr
    // would throw.
    ASSERT_GE(r.out.size(), last.size());
    // Only the end is compared, because the unit lines come before the error message on the
    // console.
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

// Files of 32768 records and more, mostly holes: 32768 zero pages and then, as record 32769,
// a unit that must never be read.
class RecordLimit : public ::testing::Test {
protected:
    // Returns void because ASSERT macros need that, and a failed one leaves only this function,
    // not the calling test.
    void Make(std::size_t zeroPages, bool unitAfter, std::size_t extraBytes)
    {
        const int fd = ::open(dir_.File("pages").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::size_t records = zeroPages + (unitAfter ? 1 : 0);
        // Sets the full size first, so that page data never written reads as zeros and need not
        // take up disk space. The extra bytes form an incomplete record at the end.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(records * pagegen::kRecord + extraBytes)), 0);
        std::uint8_t dif[pagegen::kDif];
        // The flag is needed in every trailer: a trailer of plain zeros would be format 0 without
        // the flag, which ends the run with status 2.
        pagegen::Trailer zero{.zeroData = true};
        pagegen::EncodeTrailer(zero, std::span<std::uint8_t, pagegen::kDif>(dif));
        for (std::size_t i = 0; i < zeroPages; ++i) {
            ASSERT_EQ(::pwrite(fd, dif, sizeof dif, static_cast<off_t>(i * pagegen::kRecord + pagegen::kPage)),
                      static_cast<ssize_t>(sizeof dif));
        }
        if (unitAfter) {
            PageFile unit;
            // Built as a single page, since the file size above counts one record for it.
            unit.AddNormalUnit({.head = 77, .lba = 78, .tail = 79}, true);
            const auto bytes = unit.Bytes();
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(zeroPages * pagegen::kRecord)),
                      static_cast<ssize_t>(bytes.size()));
        }
        ::close(fd);
    }
    std::string In() const { return dir_.File("pages"); }
    std::string Out() const { return dir_.File("result"); }

    // The test framework creates a new fixture for each test, so no test sees the files of
    // another.
    pstest::TempDir dir_;
};

TEST_F(RecordLimit, RecordsPastTheLimitAreNotRead)
{
    // The unit is record 32769; if it were read, the console would show key 77 instead of the
    // missing format.
    Make(32768, true, 0);
    ExpectRun(pstest::Run({kBin, In(), Out()}), std::string(kLimit) + kNoFormat, 0);
    EXPECT_EQ(pstest::ReadFile(Out()), "");
}

TEST_F(RecordLimit, TheLastRecordThatFitsIsRead)
{
    // 32767 zero pages plus the unit make exactly 32768 records, so the unit is found and no limit
    // message appears.
    Make(32767, true, 0);
    ExpectRun(pstest::Run({kBin, In(), Out()}), std::string(kNormal) + "format:1\n77,78,79,8192\n", 0);
    EXPECT_EQ(pstest::ReadFile(Out()), "77,78,79,8192\n");
}

TEST_F(RecordLimit, ExactlyFullIsNotReported)
{
    // The limit message depends on input being left over, not on the list being full.
    Make(32768, false, 0);
    ExpectRun(pstest::Run({kBin, In(), Out()}), kNoFormat, 0);
}

TEST_F(RecordLimit, ThroughAPipeToo)
{
    // A single byte after record 32768 already counts as unread input. A pipe has no size to ask
    // for, so this can be noticed only by reading on.
    Make(32768, false, 1);
    const std::string text = pstest::ReadFile(In());
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    ExpectRun(pstest::Run({kBin, "/dev/stdin", Out()}, &bytes), std::string(kLimit) + kNoFormat, 0);
}

}  // namespace
