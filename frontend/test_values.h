// The -B text of the -T rows: numbers joined by underscores ("1_0_30"). Each reader checks
// its row's fields, prints the row's message for the first bad one and tells the run's
// result; kTestValueOk means the operation may run with the values read.
#pragma once

#include <cstdint>

#include "common/cmdline_options.h"

constexpr int kTestValueOk = 5;

constexpr int kMaxTestFields = 8;

// count is the number of fields in the text (underscores + 1). Fields beyond the text read
// as empty texts, i.e. 0. isNumber is false for a field that validpara refuses.
struct TestValueFields {
    int count = 0;
    std::uint64_t value[kMaxTestFields] = {};
    bool isNumber[kMaxTestFields] = {};
};
TestValueFields SplitTestValue(const char* text);

// -T W: head_zone_mode_bits.
struct WdBerTestValue {
    std::uint32_t head = 0;
    std::uint32_t zone = 0;
    std::uint32_t mode = 0;          // pre-write
    std::uint32_t sectorBudget = 0;  // 10^bits / 4096
};
int ReadTestValueW(const CmdLineOptions* options, WdBerTestValue* out);

// -T S: LBA_length_mode; the LBA and the length go into the record's -a and -l fields.
int ReadTestValueS(CmdLineOptions* options, std::uint32_t* mode);

// -T P: mode_time.
struct DataTestValue {
    std::uint32_t mode = 0;
    std::uint32_t seconds = 0;
};
int ReadTestValueP(const CmdLineOptions* options, DataTestValue* out);

// -T K: mode_count_time.
struct DeployScanTestValue {
    std::uint32_t mode = 0;
    std::uint32_t errorLimit = 0;
    std::uint32_t seconds = 0;
};
int ReadTestValueK(const CmdLineOptions* options, DeployScanTestValue* out);

// -T B and -T L take exactly four fields, -T F exactly two.
constexpr int kButterflyFields = 4;
constexpr int kFullStrokeFields = 2;
int ReadTestValueFixed(const CmdLineOptions* options, char row, std::uint32_t* values, int fieldCount);
