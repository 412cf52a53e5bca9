/*
 * Maps a function letter, and for some letters a further word, to the handler that does the work.
 * Each family entry, such as ProcessFunc_S, looks its option text up in a letter table and calls
 * the row's handler with the arguments unchanged; a few of those handlers repeat the step with a
 * word table through RunWordTable. Some -S handlers check IsFataDisk, which main_process sets
 * before dispatch. The int that comes back is the result of the run, and a miss in a table counts
 * as 0.
 */
#include "frontend/function_tables.h"

#include <array>
#include <cstring>

#include "ata/identify_smart.h"
#include "ata/logs.h"
#include "ata/self_defined.h"
#include "common/globals.h"
#include "frontend/disk_list.h"
#include "frontend/scsi_rows.h"
#include "output/console.h"
#include "output/oplog.h"

// Just the first character counts, so "sx" finds the row for 's'. Null or empty text finds
// nothing, and a row with a null handler is passed over, so a caller may call whatever is returned
// once it is not null.
FunctionHandler FindLetterRow(std::span<const LetterRow> table, const char* text) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    for (const LetterRow& row : table)
        if (row.key == text[0] && row.handler != nullptr) return row.handler;
    return nullptr;
}

// Unlike the letter lookup this compares the whole word and its case: "log" does not find "log2".
// The null tests on the key and the word keep strcmp away from null pointers.
FunctionHandler FindWordRow(std::span<const WordRow> table, const char* word) {
    if (word == nullptr) return nullptr;
    for (const WordRow& row : table)
        if (row.key != nullptr && row.handler != nullptr && std::strcmp(row.key, word) == 0) return row.handler;
    return nullptr;
}

namespace {

// Word tables. A word table without the word prints and ends the run with 0; callers add
// their own logging of a miss.
enum class WordLookup { kFound, kNoWord, kNoMatch };

// Returns how the lookup went and hands the handler's own result back through result. That is set
// to 0 first, so both kinds of miss leave a 0 for the caller to return.
WordLookup RunWordTable(std::span<const WordRow> table, int fd, int argc, char** argv, CmdLineOptions* o,
                        int* result) {
    *result = 0;
    if (o->subCommand == nullptr) {
        ConsolePrint("please input the parameter(z).\n");
        return WordLookup::kNoWord;
    }
    FunctionHandler handler = FindWordRow(table, o->subCommand);
    if (handler == nullptr) {
        ConsolePrint("parameter is error, please check it.\n");
        return WordLookup::kNoMatch;
    }
    *result = handler(fd, argc, argv, o);
    return WordLookup::kFound;
}

constexpr std::array<WordRow, 0> kWordTableSx{};
constexpr std::array<WordRow, 0> kWordTableSt{};
constexpr std::array<WordRow, 0> kWordTableAo{};
constexpr std::array<WordRow, 0> kWordTableAN{};

}  // namespace

int ProcessFunc_S_x(int fd, int argc, char** argv, CmdLineOptions* o) {
    int result = 0;
    RunWordTable(kWordTableSx, fd, argc, argv, o, &result);
    return result;
}

int ProcessFunc_S_t(int fd, int argc, char** argv, CmdLineOptions* o) {
    int result = 0;
    RunWordTable(kWordTableSt, fd, argc, argv, o, &result);
    return result;
}

int ProcessFunc_A_o(int fd, int argc, char** argv, CmdLineOptions* o) {
    int result = 0;
    // A missing word is printed but not logged; just a word that matches no row reaches the log.
    if (RunWordTable(kWordTableAo, fd, argc, argv, o, &result) == WordLookup::kNoMatch)
        LOG_ERR("parameter is error, please check it.\n");
    return result;
}

int ProcessFunc_A_N(int fd, int argc, char** argv, CmdLineOptions* o) {
    int result = 0;
    if (RunWordTable(kWordTableAN, fd, argc, argv, o, &result) == WordLookup::kNoMatch)
        LOG_ERR("parameter is error, please check it.\n");
    return result;
}

// Self-defined commands read their data direction from which buffer option was given.
int ProcessFunc_f_x(int fd, int, char**, CmdLineOptions* o) {
    // 'n' means no data and keeps length 0. An input buffer is tested first, so it decides when
    // both buffer options are given.
    char direction = 'n';
    std::uint32_t length = 0;
    if (o->given.bufferIn != 0) direction = 'r';
    else if (o->given.bufferOut != 0) direction = 'w';
    if (direction != 'n') length = static_cast<std::uint32_t>(o->bufferLength);
    std::uint32_t timeout = 0;
    // Without -l the timeout stays 0. The range test comes before the cast to 32 bits, where
    // 0x100000000 would otherwise turn into 0.
    if (o->given.length != 0) {
        if (o->length < 1 || o->length > 0xffffffffull) {
            ConsolePrint("The value of argument -l is illegal, range 1-0xFFFFFFFF.\n");
            LOG_ERR("The value of argument -l is illegal, range 1-0xFFFFFFFF.\n");
            return 1;
        }
        timeout = static_cast<std::uint32_t>(o->length);
    }
    SendUserAtaCommand(fd, o->commandText, direction, length, o->bufferText, timeout);
    return 0;
}

int ProcessFunc_f_s(int fd, int argc, char** argv, CmdLineOptions*) {
    const char* path = argv[argc - 1];
    // ShowSingleDisk reports failure just for a negative fd; when the INQUIRY fails it prints its
    // own message and returns 0.
    if (ShowSingleDisk(fd, path) != 0) ConsolePrint("Identify device %s failed! !\n", path);
    return 0;
}

// The SMART error log; a FATA disk's comes through its bridge as one sector.
int ProcessFunc_S_e(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) {
        DebugPrint("This is FATA disk\n");
        ataGetFataCErrorLog(fd);
        return 0;
    }
    // A nonzero answer from the vendor check ends the command without reading the log.
    if (ataCheckAtaVendor(fd) == 0) ataGetCErrorLogInfo(fd);
    return 0;
}

int ProcessFunc_S_m(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) {
        ConsolePrint("This is FATA disk!Don't support Ext Error Log\n");
        return 0;
    }
    if (ataCheckAtaVendor(fd) == 0) ataGetExtCErrorLogInfo(fd);
    return 0;
}

int ProcessFunc_S_d(int fd, int, char**, CmdLineOptions*) {
    ataShowExtSelfTestLog(fd);
    return 0;
}

int ProcessFunc_S_w(int fd, int, char**, CmdLineOptions*) {
    ataPhyEventLog(fd);
    return 0;
}

// SMART of a SATA disk; a FATA disk answers the same commands through its bridge.
int ProcessFunc_S_s(int fd, int, char**, CmdLineOptions*) {
    if (IsFataDisk == 1) DebugPrint("This is FATA disk\n");
    AtaSmartReport(fd);
    return 0;
}

int ProcessFunc_S_I(int fd, int, char**, CmdLineOptions*) {
    AtaIdentifyReport(fd);
    return 0;
}

// Differs from ProcessFunc_S_n in the second argument alone: true here, false there.
int ProcessFunc_S_o(int fd, int, char**, CmdLineOptions*) {
    AtaSmartSwitch(fd, true, true);
    return 0;
}

int ProcessFunc_S_n(int fd, int, char**, CmdLineOptions*) {
    AtaSmartSwitch(fd, false, true);
    return 0;
}

namespace {

// Letter tables; a row joins its table when its operation exists, in the table's final
// order.
constexpr std::array<LetterRow, 12> kFunctionTableF{{
    {'e', ProcessFunc_f_e},
    {'d', ProcessFunc_f_d},
    {'o', ProcessFunc_f_o},
    {'b', ProcessFunc_f_b},
    {'i', ProcessFunc_f_i},
    {'s', ProcessFunc_f_s},
    {'l', ProcessFunc_f_l},
    {'c', ProcessFunc_f_c},
    {'x', ProcessFunc_f_x},
    {'S', ProcessFunc_f_S},
    {'R', ProcessFunc_f_R},
    {'C', ProcessFunc_f_C},
}};

// The array size goes with the rows: one row too many does not compile, while one too few leaves a
// zero row, which FindLetterRow skips for its null handler. Case matters, as 'd' and 'D' are
// separate rows.
constexpr std::array<LetterRow, 12> kFunctionTableS{{
    {'x', ProcessFunc_S_x},
    {'e', ProcessFunc_S_e},
    {'m', ProcessFunc_S_m},
    {'s', ProcessFunc_S_s},
    {'E', ProcessFunc_S_E},
    {'D', ProcessFunc_S_D},
    {'d', ProcessFunc_S_d},
    {'w', ProcessFunc_S_w},
    {'I', ProcessFunc_S_I},
    {'o', ProcessFunc_S_o},
    {'n', ProcessFunc_S_n},
    {'t', ProcessFunc_S_t},
}};

constexpr std::array<LetterRow, 13> kFunctionTableA{{
    {'l', ProcessFunc_A_l},
    {'e', ProcessFunc_A_e},
    {'t', ProcessFunc_A_t},
    {'b', ProcessFunc_A_b},
    {'s', ProcessFunc_A_s},
    {'S', ProcessFunc_A_S},
    {'G', ProcessFunc_A_G},
    {'g', ProcessFunc_A_g},
    {'c', ProcessFunc_A_c},
    {'d', ProcessFunc_A_d},
    {'M', ProcessFunc_A_M},
    {'o', ProcessFunc_A_o},
    {'N', ProcessFunc_A_N},
}};

constexpr std::array<LetterRow, 1> kFunctionTableT{{
    {'s', ProcessFunc_T_s},
}};

constexpr std::array<LetterRow, 0> kFunctionTableN{};

}  // namespace

// A letter without a row ends the run with 0 and prints nothing, where the other four families
// print a message.
int ProcessFunc_f(int fd, int argc, char** argv, CmdLineOptions* o) {
    FunctionHandler handler = FindLetterRow(kFunctionTableF, o->functionF);
    return handler != nullptr ? handler(fd, argc, argv, o) : 0;
}

int ProcessFunc_S(int fd, int argc, char** argv, CmdLineOptions* o) {
    FunctionHandler handler = FindLetterRow(kFunctionTableS, o->functionS);
    if (handler != nullptr) return handler(fd, argc, argv, o);
    ConsolePrint("Mission Failed!\n");
    return 0;
}

int ProcessFunc_A(int fd, int argc, char** argv, CmdLineOptions* o) {
    FunctionHandler handler = FindLetterRow(kFunctionTableA, o->functionA);
    if (handler != nullptr) return handler(fd, argc, argv, o);
    ConsolePrint("Mission Failed!\n");
    // functionA is not null here, because DispatchCommand tests it before calling, so it can be
    // printed as a string.
    ConsolePrint("The -A(func)parameter \"%s\" is reserved for future use.\n", o->functionA);
    return 0;
}

int ProcessFunc_T(int fd, int argc, char** argv, CmdLineOptions* o) {
    FunctionHandler handler = FindLetterRow(kFunctionTableT, o->functionT);
    if (handler != nullptr) return handler(fd, argc, argv, o);
    ConsolePrint("parameter is error.\n");
    return 0;
}

int ProcessFunc_N(int fd, int argc, char** argv, CmdLineOptions* o) {
    FunctionHandler handler = FindLetterRow(kFunctionTableN, o->functionN);
    if (handler != nullptr) return handler(fd, argc, argv, o);
    ConsolePrint("parameter is error.\n");
    return 0;
}
