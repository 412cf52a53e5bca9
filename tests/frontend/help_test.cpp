/*
 * Checks the help screen, the version line and the firmware version query by comparing captured
 * standard output with exact text. The help text is tested twice: once against a stored file
 * beside the sources, and once against layout rules applied line by line. The image tests write
 * small files into the directory that the shared fixture creates for each test, pass their paths
 * to QueryFirmwareVersionFromFile and compare what it prints. For paths that cannot be resolved
 * they also read the operation log, because one of those failures prints nothing.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/help.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// The path is derived from __FILE__, so the test needs the source tree at the place where it was
// compiled. A file that cannot be opened gives an empty string, not an error.
std::string ExpectedHelp() {
    std::string here = __FILE__;
    return ReadFile(here.substr(0, here.rfind('/')) + "/help_expected.txt");
}

// A newline ends a line and does not open another, so "a\n\nb\n" gives "a", "" and "b". Text with
// and without a final newline therefore gives the same result, and a caller that cares must look
// at the text itself.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A line of blanks only counts in full and an empty line gives 0, so the result never exceeds the
// line's size and can be used as a position in it.
std::size_t LeadingBlanks(const std::string& line) {
    std::size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

TEST(Help, WholeTextAsPrinted) {
    std::string expected = ExpectedHelp();
    // Stops here if the expected file was not found or is cut short, instead of reporting a huge
    // difference below.
    ASSERT_GT(expected.size(), 10000u);
    ::testing::internal::CaptureStdout();
    PrintHelp();
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(HelpText(), expected);
}

TEST(Help, VersionLine) {
    ::testing::internal::CaptureStdout();
    PrintVersion();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "--------------------- Version P400.020.020 SVN:2291 For Linux_ARM_64bit at 2020.01.09 16:15 "
              "-------------------\n");
}

// The layout rules, checked on the text itself so that a wrong expected file cannot hide a
// wrong layout.
TEST(Help, Layout) {
    std::vector<std::string> lines = Lines(HelpText());
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "  Usage : vorlinq [option] device");
    EXPECT_EQ(lines[2], "  Note  : the default log directory is /tmp/");
    EXPECT_EQ(lines.back(), std::string(68, '-'));
    EXPECT_EQ(lines[lines.size() - 2], "");
    const std::string text = HelpText();
    // The last 70 characters are the newline that ends the empty line, 68 dashes and the final
    // newline. Lines() cannot show whether that last newline exists.
    EXPECT_EQ(text.substr(text.size() - 70), "\n" + std::string(68, '-') + "\n");

    int headers = 0;
    int entries = 0;
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find('\t'), std::string::npos);
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank in line " << i;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (line.rfind("====", 0) == 0) {
            ++headers;
            section = line;
            ASSERT_GT(i, 0u);
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i - 1], "") << line;
            EXPECT_EQ(lines[i + 1], "") << line;
            EXPECT_NE(lines[i - 2], "") << "two blank lines before " << line;
            EXPECT_NE(lines[i + 2], "") << "two blank lines after " << line;
            continue;
        }
        // Skips the text before the first header, the general options, which follow other indents,
        // and the closing dashes.
        if (headers < 2 || line.empty() || i + 1 == lines.size()) continue;
        // Inside the command sections: an entry is a form at two blanks (or a raw NVMe
        // command at the margin) and its description below.
        std::size_t indent = LeadingBlanks(line);
        if (line.compare(indent, 8, "vorlinq ") == 0) {
            ++entries;
            EXPECT_TRUE(indent == 2 || (indent == 0 && line.rfind("vorlinq -N x", 0) == 0)) << line;
            if (indent == 2) {
                // The indent of a description depends on the section, which is why the latest
                // header is remembered.
                std::size_t descriptionIndent = section.find("ZEMO SATA") != std::string::npos ? 13 : 12;
                ASSERT_LT(i + 1, lines.size());
                EXPECT_EQ(LeadingBlanks(lines[i + 1]), descriptionIndent) << lines[i + 1];
            } else {
                // A raw command is followed by at least three lines, the first indented deeper
                // than the next two.
                ASSERT_LT(i + 3, lines.size());
                EXPECT_EQ(LeadingBlanks(lines[i + 1]), 18u) << lines[i + 1];
                EXPECT_EQ(LeadingBlanks(lines[i + 2]), 11u) << lines[i + 2];
                EXPECT_EQ(LeadingBlanks(lines[i + 3]), 11u) << lines[i + 3];
            }
        } else {
            // Description lines also come through here on their own turn, so lines beyond those
            // checked with their entry must still use one of the known indents.
            EXPECT_TRUE(indent == 11 || indent == 12 || indent == 13 || indent == 18) << line;
        }
    }
    EXPECT_EQ(headers, 10);  // the general options and nine command sections
    // The totals catch a header or entry that the prefix tests above no longer recognise and would
    // pass over silently.
    EXPECT_EQ(entries, 180);
}

class ImageVersionTest : public FrontendTest {
protected:
    std::string WriteImage(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Builds a 64-byte header: the signature, the version bytes directly after it, then filler.
    // With an 8-character signature and 4 version bytes, 52 filler bytes follow. The filler is not
    // zero, so reading past the version field would change the printed number.
    static std::string Header(const char* signature, std::string versionBytes) {
        std::string h(signature);
        h += versionBytes;
        h.resize(64, '\x5a');
        return h;
    }
    std::string Query(const std::string& path) {
        ::testing::internal::CaptureStdout();
        QueryFirmwareVersionFromFile(path.c_str());
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(ImageVersionTest, SignaturesAndVersions) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expectedTail;
    };
    // The version is stored with its lowest byte first and printed in hexadecimal with at least
    // four digits: 01 02 00 00 gives 0201, 05 00 00 00 gives 0005, and 78 56 34 12 gives all eight
    // digits. The explicit length 4 keeps the zero bytes, at which a plain literal would end.
    const std::vector<Case> cases = {
        {"fw.bin", Header("ZEMO1500", std::string("\x01\x02\x00\x00", 4)), " is 0201.\n"},
        {"loader.bin", Header("QK4702T5", std::string("\x34\x12\x00\x00", 4)), " is 1234.\n"},
        {"wide.bin", Header("ZEMO1500", std::string("\x78\x56\x34\x12", 4)), " is 12345678.\n"},
        {"longer.bin", Header("ZEMO1500", std::string("\x05\x00\x00\x00", 4)) + "trailing data", " is 0005.\n"},
    };
    for (const Case& c : cases) {
        std::string path = WriteImage(c.name, c.bytes);
        EXPECT_EQ(Query(path), "the version of " + path + c.expectedTail);
    }
}

TEST_F(ImageVersionTest, BadImages) {
    // One byte less than a full header, with a valid signature, so only the size can cause the
    // failure.
    std::string shortFile = WriteImage("short.bin", Header("ZEMO1500", "").substr(0, 63));
    EXPECT_EQ(Query(shortFile), "Read the version from " + shortFile + " fail.\n");

    // Only the last character of the signature differs, which shows that all eight are compared.
    std::string other = WriteImage("other.bin", Header("ZEMO1501", std::string(4, '\0')));
    EXPECT_EQ(Query(other), other + " is not valid.\n");

    std::string empty = WriteImage("empty.bin", "");
    EXPECT_EQ(Query(empty), "Read the version from " + empty + " fail.\n");

    std::string missing = dir_ + "/missing.bin";
    EXPECT_EQ(Query(missing), "open " + missing + " fail, please check it.\n");
    // Neither a FIFO (which would block the open and the read) nor a directory is an image.
    std::string fifo = dir_ + "/fifo.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Query(fifo), "open " + fifo + " fail, please check it.\n");
    EXPECT_EQ(Query(dir_ + "/."), "open " + dir_ + "/. fail, please check it.\n");
    // These failures are reported on the console alone.
    EXPECT_EQ(OpLog(), "");
}

TEST_F(ImageVersionTest, PathsWithoutCanonicalFormAreLoggedOnly) {
    // Only the canonical-path helper speaks, with its own line.
    EXPECT_EQ(Query(dir_ + "/no_such_dir/fw.bin"), "realpath error, errno:2.\n");
    // This path is refused without any console output, so the log is the only trace of it.
    EXPECT_EQ(Query(std::string(1024, 'a')), "");
    std::string log = OpLog();
    std::size_t first = log.find("The file path is error!");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching on from the first hit demands a second entry, one for each of the two queries.
    EXPECT_NE(log.find("The file path is error!", first + 1), std::string::npos) << log;
}

TEST_F(ImageVersionTest, RelativeNameShownCanonical) {
    std::string path = WriteImage("rel.bin", Header("ZEMO1500", std::string("\x02\x00\x00\x00", 4)));
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process, so it is saved first and restored before
    // the results are compared.
    ASSERT_EQ(chdir((dir_ + "/sub").c_str()), 0);
    std::string viaParent = Query("../rel.bin");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // A bare name has no directory part to resolve, unlike "../rel.bin", yet must lead to the same
    // full path.
    std::string bare = Query("rel.bin");
    ASSERT_EQ(chdir(cwd), 0);
    char resolved[4096];
    // The expected path is resolved too, because the temporary directory may itself be reached
    // through a symbolic link.
    ASSERT_NE(realpath(path.c_str(), resolved), nullptr);
    EXPECT_EQ(viaParent, "the version of " + std::string(resolved) + " is 0002.\n");
    EXPECT_EQ(bare, viaParent);
}

}  // namespace
