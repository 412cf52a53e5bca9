// pagescan_gen: writes generated page files.
//   pagescan_gen normal FILE RECORDS [EXPECTED-OUTPUT]
//   pagescan_gen compressed FILE RECORDS [EXPECTED-OUTPUT]
//   pagescan_gen corpus DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pagegen.h"

namespace {

// Returns 2, so a wrong command line can be told from a failed write, for which main returns 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: pagescan_gen normal|compressed FILE RECORDS [EXPECTED-OUTPUT]\n"
                 "       pagescan_gen corpus DIR\n");
    return 2;
}

// Succeeds only if fwrite took the whole text and fclose went well, as buffered bytes may not
// reach the file until the close. The close stands first in the expression, so it also runs after
// a short write.
bool WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Handled before the argument count is checked, since this form has no RECORDS and would fail
    // the test for four arguments below.
    if (argc >= 3 && std::strcmp(argv[1], "corpus") == 0) {
        for (const auto& [name, file] : pagegen::SeedCorpus()) {
            const std::string path = std::string(argv[2]) + "/" + name;
            if (!file.WriteTo(path)) {
                std::fprintf(stderr, "pagescan_gen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    if (argc < 4 || argc > 5) {
        return Usage();
    }
    char* end = nullptr;
    const unsigned long records = std::strtoul(argv[3], &end, 10);
    // Refuses a count without digits, with trailing text as in 12x, or above the limit. A number
    // that overflows meets the same bound, as strtoul then returns ULONG_MAX.
    if (end == argv[3] || *end != '\0' || records > 1000000) {
        return Usage();
    }
    pagegen::PageFile file;
    if (std::strcmp(argv[1], "normal") == 0) {
        file = pagegen::MakeNormalFile(records, 1);
    } else if (std::strcmp(argv[1], "compressed") == 0) {
        file = pagegen::MakeCompressedFile(records, 1);
    } else {
        return Usage();
    }
    if (!file.WriteTo(argv[2])) {
        std::fprintf(stderr, "pagescan_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 5 && !WriteText(argv[4], file.Expected())) {
        std::fprintf(stderr, "pagescan_gen: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("%s: %zu records, %zu units\n", argv[2], file.Records(), file.ExpectedUnits());
    return 0;
}
