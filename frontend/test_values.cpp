/*
 * Turns the underscore-joined test text into checked numbers for the individual tests.
 * SplitTestValue cuts the text into at most eight stored fields, and each reader then applies its
 * own ranges in field order, stopping at the first bad one. A reader returns 1 when the text is
 * absent, 0 when a field is refused and kTestValueOk when the test may run. Results are written
 * only after every check has passed, so a refused text leaves the caller's values as they were.
 */
#include "frontend/test_values.h"

#include <cstring>

#include "common/globals.h"
#include "common/text.h"
#include "output/console.h"
#include "output/number_text.h"

namespace {

// Longer than any number validpara accepts without leading zeros; a longer field is refused
// rather than cut into another number.
constexpr std::size_t kFieldTextSize = 64;

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// The number flag is tested first because the value of a refused field means nothing. The bound
// makes the later casts to 32 bits lossless.
bool Fits32(const TestValueFields& f, int i) { return f.isNumber[i] && f.value[i] <= kMax32; }

// Gives a missing text the result 1, which keeps it distinct from the 0 of a refused field.
int MissingTestValue(const char* message) {
    ConsolePrint("%s", message);
    return 1;
}

}  // namespace

// For "1_0_30" the fields start at offsets 0, 2 and 4 and count becomes 3. Two underscores in a
// row, or one at the end, produce an empty field that is counted like the others. A null text
// returns at once with count 0.
TestValueFields SplitTestValue(const char* text) {
    TestValueFields fields;
    for (int i = 0; i < kMaxTestFields; ++i) fields.isNumber[i] = true;  // absent fields read as 0
    if (text == nullptr) return fields;
    const char* start = text;
    for (int index = 0;; ++index) {
        const char* end = std::strchr(start, '_');
        std::size_t n = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
        if (index < kMaxTestFields) {
            char field[kFieldTextSize];
            // Strictly less leaves room for the terminator, so 63 characters is the longest field
            // converted. It also keeps the cast of n to int in range.
            if (n < sizeof field) {
                FormatText(field, sizeof field, "%.*s", static_cast<int>(n), start);
                fields.isNumber[index] = validpara(field, &fields.value[index]) == 0;
            } else {
                fields.isNumber[index] = false;
            }
        }
        // Counting goes on past the eighth field although nothing more is stored: nine fields give
        // count 9, which lets a reader that wants an exact number refuse the text.
        fields.count = index + 1;
        if (end == nullptr) break;
        start = end + 1;
    }
    return fields;
}

// Fields after the fourth are ignored. A missing mode reads as 0 and passes, but a missing zone or
// bits field also reads as 0 and is refused by its range.
int ReadTestValueW(const CmdLineOptions* options, WdBerTestValue* out) {
    if (options->testValue == nullptr) return MissingTestValue("parameter is error, please check it.\n");
    TestValueFields f = SplitTestValue(options->testValue);
    constexpr std::uint64_t kAll = 255;  // every head, every zone
    if (!f.isNumber[0] || f.value[0] > kAll) {
        ConsolePrint("Invalid head!\n");
        return 0;
    }
    // Zones start at 1. Head 255 is accepted only together with zone 255, so "255_3_0_8" fails
    // here while "3_255_0_8" passes.
    if (!f.isNumber[1] || f.value[1] == 0 || f.value[1] > kAll || (f.value[0] == kAll && f.value[1] < kAll)) {
        ConsolePrint("Invalid zone!\n");
        return 0;
    }
    if (!f.isNumber[2] || f.value[2] > 1) {
        ConsolePrint("Invalid mode!\n");
        return 0;
    }
    if (!f.isNumber[3] || f.value[3] < 7 || f.value[3] > 9) {
        ConsolePrint("Invalid bits!\n");
        return 0;
    }
    // Bits is an exponent of ten from 7 to 9. The largest product, 1000000000, still fits 32 bits;
    // for 7 the budget is 10000000 / 4096 = 2441 sectors, the remainder being dropped.
    std::uint32_t bitsTested = 1;
    for (std::uint64_t i = 0; i < f.value[3]; ++i) bitsTested *= 10;
    out->head = static_cast<std::uint32_t>(f.value[0]);
    out->zone = static_cast<std::uint32_t>(f.value[1]);
    out->mode = static_cast<std::uint32_t>(f.value[2]);
    out->sectorBudget = bitsTested / 4096;  // 4096 bits in a 512-byte sector
    return kTestValueOk;
}

int ReadTestValueS(CmdLineOptions* options, std::uint32_t* mode) {
    if (options->testValue == nullptr) return MissingTestValue("parameter is error, please check it.\n");
    TestValueFields f = SplitTestValue(options->testValue);
    // The LBA may use all 64 bits, whereas the length must fit 32.
    if (!f.isNumber[0]) {
        ConsolePrint("Invalid LBA!\n");
        return 0;
    }
    if (!Fits32(f, 1)) {
        ConsolePrint("Invalid length!\n");
        return 0;
    }
    if (!f.isNumber[2] || f.value[2] > 1) {
        ConsolePrint("Invalid mode!\n");
        return 0;
    }
    // The record is changed only here: "2048_8_1" sets lba to 2048 and length to 8, replacing what
    // those fields held, and yields mode 1.
    options->lba = f.value[0];
    options->length = f.value[1];
    *mode = static_cast<std::uint32_t>(f.value[2]);
    return kTestValueOk;
}

int ReadTestValueP(const CmdLineOptions* options, DataTestValue* out) {
    if (options->testValue == nullptr) return MissingTestValue("parameter is error, please check it.\n");
    TestValueFields f = SplitTestValue(options->testValue);
    constexpr std::uint64_t kLastMode = 4;
    constexpr std::uint64_t kMaxSeconds = 36000;
    if (!f.isNumber[0]) {
        ConsolePrint("Invalid mode!\n");
        return 0;
    }
    if (f.value[0] > kLastMode) {
        ConsolePrint("Invalid mode(0,1,2,3,4)!\n");
        return 0;
    }
    if (!f.isNumber[1]) {
        ConsolePrint("Invalid Time!\n");
        return 0;
    }
    // The time has no default: a text with only a mode reads as 0 seconds and is refused.
    if (f.value[1] == 0 || f.value[1] > kMaxSeconds) {
        ConsolePrint("Invalid Time([0-36000]sec)!\n");
        return 0;
    }
    out->mode = static_cast<std::uint32_t>(f.value[0]);
    out->seconds = static_cast<std::uint32_t>(f.value[1]);
    return kTestValueOk;
}

// Only the 32-bit range is checked, so omitted fields pass as 0: "1" gives mode 1 with errorLimit
// 0 and seconds 0.
int ReadTestValueK(const CmdLineOptions* options, DeployScanTestValue* out) {
    if (options->testValue == nullptr) return MissingTestValue("parameter is error, please check it.\n");
    TestValueFields f = SplitTestValue(options->testValue);
    if (!Fits32(f, 0)) {
        ConsolePrint("%s invalid mode, failed.\n", DeviceName);
        return 0;
    }
    if (!Fits32(f, 1)) {
        ConsolePrint("%s invalid count.\n", DeviceName);
        return 0;
    }
    if (!Fits32(f, 2)) {
        ConsolePrint("%s invalid Time.\n", DeviceName);
        return 0;
    }
    out->mode = static_cast<std::uint32_t>(f.value[0]);
    out->errorLimit = static_cast<std::uint32_t>(f.value[1]);
    out->seconds = static_cast<std::uint32_t>(f.value[2]);
    return kTestValueOk;
}

// The row letter chooses only the wording for a missing text. The values array must have room for
// fieldCount numbers.
int ReadTestValueFixed(const CmdLineOptions* options, char row, std::uint32_t* values, int fieldCount) {
    if (options->testValue == nullptr)
        return MissingTestValue(row == 'F' ? "parameter is error, please check it.\n"
                                           : "parameter is error, please check it, failed.\n");
    TestValueFields f = SplitTestValue(options->testValue);
    // The count must match exactly, so neither short nor overlong texts pass. Bounding fieldCount
    // first keeps the loop below inside the eight stored fields.
    bool good = fieldCount > 0 && fieldCount <= kMaxTestFields && f.count == fieldCount;
    for (int i = 0; good && i < fieldCount; ++i) good = Fits32(f, i);
    if (!good) {
        ConsolePrint("%s invalid parameter, failed.\n", DeviceName);
        return 0;
    }
    for (int i = 0; i < fieldCount; ++i) values[i] = static_cast<std::uint32_t>(f.value[i]);
    return kTestValueOk;
}
