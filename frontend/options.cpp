/*
 * Turns the command line into settings for the rest of the program. ProcessFunc_GetOpt takes
 * letters from getopt one by one, finds the handler in a table and calls it at once, so options
 * act in the order typed. Handlers read their text from getopt's global optarg and put the result
 * in CmdLineOptions or, for some letters, in globals such as DetailLevel and LogDirectory. A
 * handler returns kOptionContinue to go on; another status stops the loop and becomes the result,
 * while settings made by earlier options stay in place.
 */
#include "frontend/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "common/globals.h"
#include "common/text.h"
#include "frontend/disk_list.h"
#include "frontend/help.h"
#include "output/console.h"
#include "output/number_text.h"
#include "output/oplog.h"
#include "output/result_files.h"

// The program's own option letters, and M for the RAID selector that the entry has already
// applied.
const char kOptionString[] = "hsevEA:S:f:u:t:j:a:n:z:m:w:c:d:l:p:q:i:o:b:C:I:R:V:D:B:P:T:W:x:k:N:M:";

namespace {

// Shared by -i and -o, which write the same bufferLength field.
constexpr std::uint64_t kMaxBufferLength = 0x10000;
constexpr std::uint64_t kMaxValue = 0xFFFF;
// Both log size bounds are inclusive: -x accepts 30 and 100, and refuses 29 and 101.
constexpr std::uint64_t kMinLogSizeMiB = 30;
constexpr std::uint64_t kMaxLogSizeMiB = 100;
constexpr std::uint64_t kMaxDetailLevel = 3;

// True when text has at least limit characters (looks no further than that).
bool TooLong(const char* text, std::size_t limit) { return text != nullptr && strnlen(text, limit) >= limit; }

// %llu needs exactly unsigned long long, while std::uint64_t is unsigned long on 64-bit Linux.
unsigned long long Ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

// Handlers, in the order of the option table below. optarg is the letter's argument.

int ProcessFunc_GetOpt_h(int, int, char**, CmdLineOptions*) {
    // Returning 0 ends parsing, so options after -h are not looked at; those before it have
    // already taken effect.
    PrintVersion();
    PrintHelp();
    return 0;
}

int ProcessFunc_GetOpt_s(int, int, char**, CmdLineOptions*) {
    // The scan runs during parsing: with -s -d 2 it comes before the detail level changes.
    ScanDiskList();
    return kOptionContinue;
}

// Text options like this one are stored without a check, so a bad name gets through parsing. If
// the letter is repeated, the last text wins.
int ProcessFunc_GetOpt_f(int, int, char**, CmdLineOptions* o) {
    o->functionF = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_S(int, int, char**, CmdLineOptions* o) {
    o->functionS = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_z(int, int, char**, CmdLineOptions* o) {
    o->subCommand = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_T(int, int, char**, CmdLineOptions* o) {
    o->functionT = optarg;
    return kOptionContinue;
}

// Unlike the number options, the value stays text and does not pass through validpara, so a
// malformed number is not refused here.
int ProcessFunc_GetOpt_B(int, int, char**, CmdLineOptions* o) {
    o->testValue = optarg;
    return kOptionContinue;
}

// The limit of 15 lets at most 14 characters through to validpara. The given flag is raised only
// after both checks pass, and it tells an LBA of 0 from no LBA at all.
int ProcessFunc_GetOpt_a(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 15)) {
        ConsolePrint("error!!LBA length is too long\n");
        return 0;
    }
    if (validpara(optarg, &o->lba) != 0) {
        ConsolePrint("error LBA!\n");
        return 0;
    }
    o->given.lba = 1;
    return kOptionContinue;
}

// Works like -a, but with up to 18 characters and the CHS parser, which fills o->chs directly.
int ProcessFunc_GetOpt_p(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 19)) {
        ConsolePrint("error!!CHS length is too long\n");
        return 0;
    }
    if (validparaforchs(optarg, &o->chs) != 0) {
        ConsolePrint("error CHS!\n");
        return 0;
    }
    o->given.chs = 1;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_A(int, int, char**, CmdLineOptions* o) {
    o->functionA = optarg;
    return kOptionContinue;
}

// Seven characters pass the length test, just enough to write 0x10000. The number goes into a
// local first, so a value over the limit leaves bufferLength as it was.
int ProcessFunc_GetOpt_i(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 8)) {
        ConsolePrint("Input parameter error, length is too long, failed!\n");
        return 0;
    }
    std::uint64_t v = 0;
    if (validpara(optarg, &v) != 0) {
        ConsolePrint("Error input parameter length, failed!\n");
        return 0;
    }
    if (v > kMaxBufferLength) {
        ConsolePrint("Error, input parameter length must be less than 0x10000\n");
        return 0;
    }
    o->bufferLength = v;
    o->given.bufferIn = 1;
    return kOptionContinue;
}

// Writes the same bufferLength as -i: after -i 512 -o 1024 the length is 1024, yet both bufferIn
// and bufferOut are set.
int ProcessFunc_GetOpt_o(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 8)) {
        ConsolePrint("error!!Sector length is too long\n");
        return 0;
    }
    std::uint64_t v = 0;
    if (validpara(optarg, &v) != 0) {
        ConsolePrint("error Sector length!\n");
        return 0;
    }
    if (v > kMaxBufferLength) {
        ConsolePrint("error!!Sector length must be less than 0x10000\n");
        return 0;
    }
    o->bufferLength = v;
    o->given.bufferOut = 1;
    return kOptionContinue;
}

// A failure ends parsing with 1, where -a, -p, -i and -o give 0; ProcessFunc_GetOpt passes that
// difference on to its caller.
int ProcessFunc_GetOpt_l(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 15)) {
        ConsolePrint("error!!Sector length is too long\n");
        return 1;
    }
    if (validpara(optarg, &o->length) != 0) {
        ConsolePrint("error Sector length!\n");
        return 1;
    }
    o->given.length = 1;
    return kOptionContinue;
}

// Up to 20 characters pass, which is the length of the largest 64-bit decimal,
// 18446744073709551615.
int ProcessFunc_GetOpt_C(int, int, char**, CmdLineOptions* o) {
    if (TooLong(optarg, 21)) {
        ConsolePrint("error!!Content is too long\n");
        return 1;
    }
    if (validpara(optarg, &o->content) != 0) {
        ConsolePrint("error Content length!\n");
        return 1;
    }
    o->given.content = 1;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_I(int, int, char**, CmdLineOptions* o) {
    // A text that is no number leaves the previous id, which then has to pass the check.
    validpara(optarg, &o->id);
    // The number is already in o->id when it is tested, so -I 3 stops parsing with 1 but leaves 3
    // in the field.
    if (o->id != 1 && o->id != 2) {
        ConsolePrint("Wrong ID!Only 2(SATA) or 1(SAS/FC/FATA)\n");
        return 1;
    }
    return kOptionContinue;
}

int ProcessFunc_GetOpt_d(int, int, char**, CmdLineOptions*) {
    std::uint64_t v = 0;
    if (validpara(optarg, &v) != 0) {
        ConsolePrint("error parameter!\n");
        return 0;
    }
    // The range is tested on the full 64-bit value, before the cast to 32 bits could fold a large
    // number into 0 to 3.
    if (v > kMaxDetailLevel) {
        ConsolePrint("error level,must be 0, 1, 2 or 3!\n");
        return 0;
    }
    DetailLevel = static_cast<std::uint32_t>(v);
    return kOptionContinue;
}

int ProcessFunc_GetOpt_w(int, int, char**, CmdLineOptions*) {
    // A text as long as the buffer is refused too, because the terminating null needs the last
    // byte.
    if (optarg == nullptr || TooLong(optarg, sizeof g_WriteText)) {
        LOG_ERR("error!!Content is too long\n");
        return 1;
    }
    CopyText(g_WriteText, sizeof g_WriteText, optarg);
    // Set only after the copy, so a refused text leaves both the pointer and the buffer unchanged.
    g_WriteTextPtr = g_WriteText;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_D(int, int, char**, CmdLineOptions*) {
    const char* dir = optarg;
    if (dir == nullptr) {
        ConsolePrint("error parameter.\n");
        return kOptionContinue;
    }
    struct stat st {};
    // The directory must already exist. stat follows symbolic links, so a link to a directory is
    // accepted.
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ConsolePrint("parameter error, %s is not directory.\n", dir);
        return 0;
    }
    // Counting one past the buffer size matters for the slash test below. If the count stopped at
    // the size, a longer path with a slash as its last counted byte would shrink to a fitting
    // length and be stored cut.
    std::size_t n = strnlen(dir, sizeof LogDirectory + 1);
    // Drops one trailing slash: /tmp/ is stored as /tmp, and / alone as an empty text. The size
    // test comes after this, so a path that fits only without its slash is accepted.
    if (n > 0 && dir[n - 1] == '/') --n;
    // The directory must fit LogDirectory whole: a cut path would name another directory.
    if (n >= sizeof LogDirectory) return 1;
    FormatText(LogDirectory, sizeof LogDirectory, "%.*s", static_cast<int>(n), dir);
    return kOptionContinue;
}

namespace {

// -u and -t: both name the one result file, and each run starts with a fresh one.
int SetResultFile(int* fileSwitch) {
    const char* name = optarg;
    if (name == nullptr) {
        ConsolePrint("error parameter.\n");
        return kOptionContinue;
    }
    // An empty or overlong name leaves LogFileName as it was; the switch is still set and parsing
    // goes on.
    if (name[0] != '\0' && !TooLong(name, sizeof LogFileName)) {
        CopyText(LogFileName, sizeof LogFileName, name);
    } else {
        ConsolePrint("parameter error, please input the filename.\n");
    }
    *fileSwitch = 1;
    // Must follow the copy above: the call takes no name, so the new one has to be in place first.
    RemoveResultFile();
    return kOptionContinue;
}

}  // namespace

int ProcessFunc_GetOpt_u(int, int, char**, CmdLineOptions*) { return SetResultFile(&g_BinFileSwitch); }

int ProcessFunc_GetOpt_t(int, int, char**, CmdLineOptions*) { return SetResultFile(&g_ReportFileSwitch); }

int ProcessFunc_GetOpt_c(int, int, char**, CmdLineOptions* o) {
    o->commandText = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_b(int, int, char**, CmdLineOptions* o) {
    o->bufferText = optarg;
    return kOptionContinue;
}

// The bound keeps the cast lossless: 0x100000000 would otherwise turn into mode 0.
int ProcessFunc_GetOpt_m(int, int, char**, CmdLineOptions*) {
    std::uint64_t v = 0;
    if (validpara(optarg, &v) != 0 || v > 0xFFFFFFFFu) {
        ConsolePrint("error download mode!\n");
        return 0;
    }
    g_DownloadMode = static_cast<std::uint32_t>(v);
    return kOptionContinue;
}

int ProcessFunc_GetOpt_R(int, int, char**, CmdLineOptions* o) {
    // As for -I, a text that is no number keeps the previous timer (1 by default).
    validpara(optarg, &o->timer);
    // With the default still in force, -R abc passes as timer 1, while -R 3 stores 3 and then
    // stops parsing with 1.
    if (o->timer != 1 && o->timer != 2) {
        ConsolePrint("Unknown timer!Only 1(Read) or 2(Write)-(default is 1)\n");
        return 1;
    }
    return kOptionContinue;
}

// The value must fit in 16 bits, so 65535 is the largest accepted. o->value and its flag change
// only after the check.
int ProcessFunc_GetOpt_V(int, int, char**, CmdLineOptions* o) {
    std::uint64_t v = 0;
    if (validpara(optarg, &v) != 0 || v > kMaxValue) {
        ConsolePrint("Wrong value!Only 0 < value < 65536\n");
        return 1;
    }
    o->value = v;
    o->given.value = 1;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_x(int, int, char**, CmdLineOptions* o) {
    std::uint64_t v = o->size;  // a text that is no number shows the size still in force
    if (validpara(optarg, &v) != 0 || v < kMinLogSizeMiB || v > kMaxLogSizeMiB) {
        ConsolePrint("Parameter error!,  the size must be between 30M and 100M, size=%lluM\n", Ull(v));
        return 1;
    }
    // Reached only by a number within the bounds, so a refused -x keeps the earlier size.
    o->size = v;
    ConsolePrint("-x OK, size=%llu\n", Ull(v));
    return kOptionContinue;
}

int ProcessFunc_GetOpt_q(int, int, char**, CmdLineOptions* o) {
    o->textQ = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_W(int, int, char**, CmdLineOptions* o) {
    o->textW = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_P(int, int, char**, CmdLineOptions* o) {
    o->textP = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_k(int, int, char**, CmdLineOptions* o) {
    o->keyText = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_n(int, int, char**, CmdLineOptions* o) {
    o->textN = optarg;
    return kOptionContinue;
}

int ProcessFunc_GetOpt_N(int, int, char**, CmdLineOptions* o) {
    o->functionN = optarg;
    return kOptionContinue;
}

// -v has no colon in kOptionString and so takes no argument; optarg must not be used here.
int ProcessFunc_GetOpt_v(int, int, char**, CmdLineOptions* o) {
    o->verbose = 1;
    return kOptionContinue;
}

// The RAID selector was applied by the entry before the device was opened.
int ProcessFunc_GetOpt_M(int, int, char**, CmdLineOptions*) { return kOptionContinue; }

namespace {

// The table in its documented order; M last, as it only carries the RAID selector along.
constexpr std::array<OptionRow, 34> kOptionTable{{
    {'h', ProcessFunc_GetOpt_h}, {'s', ProcessFunc_GetOpt_s}, {'f', ProcessFunc_GetOpt_f},
    {'S', ProcessFunc_GetOpt_S}, {'z', ProcessFunc_GetOpt_z}, {'T', ProcessFunc_GetOpt_T},
    {'B', ProcessFunc_GetOpt_B}, {'a', ProcessFunc_GetOpt_a}, {'p', ProcessFunc_GetOpt_p},
    {'A', ProcessFunc_GetOpt_A}, {'i', ProcessFunc_GetOpt_i}, {'o', ProcessFunc_GetOpt_o},
    {'l', ProcessFunc_GetOpt_l}, {'C', ProcessFunc_GetOpt_C}, {'I', ProcessFunc_GetOpt_I},
    {'d', ProcessFunc_GetOpt_d}, {'w', ProcessFunc_GetOpt_w}, {'D', ProcessFunc_GetOpt_D},
    {'u', ProcessFunc_GetOpt_u}, {'t', ProcessFunc_GetOpt_t}, {'c', ProcessFunc_GetOpt_c},
    {'b', ProcessFunc_GetOpt_b}, {'m', ProcessFunc_GetOpt_m}, {'R', ProcessFunc_GetOpt_R},
    {'V', ProcessFunc_GetOpt_V}, {'x', ProcessFunc_GetOpt_x}, {'q', ProcessFunc_GetOpt_q},
    {'W', ProcessFunc_GetOpt_W}, {'P', ProcessFunc_GetOpt_P}, {'k', ProcessFunc_GetOpt_k},
    {'n', ProcessFunc_GetOpt_n}, {'N', ProcessFunc_GetOpt_N}, {'v', ProcessFunc_GetOpt_v},
    {'M', ProcessFunc_GetOpt_M},
}};

}  // namespace

// Returns null for a letter without a row, including the '?' that getopt gives for an unknown
// letter or a missing argument. A new option therefore needs both a place in kOptionString and a
// row in the table.
OptionHandler FindOptionHandler(int letter) {
    // The handler test skips empty rows, which appear if the array size is raised without adding
    // an entry.
    for (const OptionRow& row : kOptionTable)
        if (row.letter == letter && row.handler != nullptr) return row.handler;
    return nullptr;
}

// Runs handlers until the options run out or one of them asks to stop. An empty command line
// yields kOptionContinue.
int ProcessFunc_GetOpt(int fd, int argc, char** argv, CmdLineOptions* options) {
    // 0 asks glibc for a full re-initialisation, not just a rewind to argv[1].
    optind = 0;
    for (;;) {
        // Sets optarg for the handler called below; the next round overwrites it, so a handler
        // must take what it needs before returning. glibc may also reorder argv here, moving plain
        // arguments behind the options.
        int letter = getopt(argc, argv, kOptionString);
        if (letter == -1) return kOptionContinue;
        OptionHandler handler = FindOptionHandler(letter);
        // For '?' getopt has by default already printed its own message; this adds the hint and
        // ends parsing with 0.
        if (handler == nullptr) {
            ConsolePrint("Please input <vorlinq -h> for help\n");
            return 0;
        }
        int status = handler(fd, argc, argv, options);
        // The handler's own status is passed on unchanged, so the caller can tell 0 from 1.
        if (status != kOptionContinue) return status;
    }
}
