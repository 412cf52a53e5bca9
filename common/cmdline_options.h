// The parsed options of one ordinary run, handed to every option handler and every
// function-table handler, and the few settings that options keep process-wide.
#pragma once

#include <cstdint>

#include "common/text.h"

// One byte per option whose presence matters apart from its value (1 = given).
struct GivenFlags {
    std::uint8_t lba = 0;        // -a
    std::uint8_t length = 0;     // -l
    std::uint8_t chs = 0;        // -p
    std::uint8_t bufferIn = 0;   // -i
    std::uint8_t bufferOut = 0;  // -o
    std::uint8_t content = 0;    // -C
    std::uint8_t value = 0;      // -V
    std::uint8_t unused = 0;
};
static_assert(sizeof(GivenFlags) == 8);

// Texts point into the argument vector (nullptr = not given); nothing is copied or freed.
struct CmdLineOptions {
    const char* functionF = nullptr;   // -f
    const char* functionS = nullptr;   // -S
    const char* subCommand = nullptr;  // -z
    const char* functionA = nullptr;   // -A
    const char* commandText = nullptr; // -c
    const char* bufferText = nullptr;  // -b
    const char* functionT = nullptr;   // -T
    const char* testValue = nullptr;   // -B
    const char* textP = nullptr;       // -P
    const char* textQ = nullptr;       // -q
    const char* textW = nullptr;       // -W
    const char* keyText = nullptr;     // -k
    const char* textN = nullptr;       // -n
    const char* functionN = nullptr;   // -N
    GivenFlags given;
    std::uint64_t chs = 0;             // -p
    std::uint64_t bufferLength = 1;    // -i and -o share it
    std::uint64_t length = 1;          // -l
    std::uint64_t content = 0;         // -C
    std::uint64_t id = 0;              // -I: 1 SAS/FC/FATA, 2 SATA
    std::uint64_t value = 0;           // -V
    std::uint64_t size = 30;           // -x, MiB
    std::uint64_t timer = 1;           // -R: 1 read, 2 write
    std::uint64_t lba = 0;             // -a
    std::uint64_t verbose = 0;         // -v among other options
};
static_assert(sizeof(CmdLineOptions) == 25 * sizeof(std::uint64_t));

// -w: the file or content text (shorter than kPathSize), and a pointer to it once given.
extern char g_WriteText[kPathSize];
extern const char* g_WriteTextPtr;

// -m: firmware download mode.
constexpr std::uint32_t kDefaultDownloadMode = 7;
extern std::uint32_t g_DownloadMode;

// Returns the settings above to their start values (runs share one process in tests).
void ResetOptionSettings();
