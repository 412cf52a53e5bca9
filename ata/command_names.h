// The names the ATA error reports print: command names (with the subcommand names of the
// commands that have them), the names of the Error register bits by failing command, and the
// SATA PHY event counter descriptions.
#pragma once

#include <cstddef>
#include <cstdint>

// Name of a command and its Features register; never null or empty.
const char* ataCommandName(std::uint8_t command, std::uint8_t features);

// What the error description of a failing command may say: the names of the Error register
// bits (index 0 = bit 7 ... index 7 = bit 0; null = no name), whether the LBA follows and
// whether the sector count does.
struct AtaErrorBits {
    const char* const* bitNames;  // 8 entries, bit 7 first
    bool withLba;
    bool withSectors;
};
// The row of a failing command (B0h and B1h by their Features), or nullptr when the command
// has no description.
const AtaErrorBits* AtaErrorBitsFor(std::uint8_t command, std::uint8_t features);
// How many commands the error-bit table knows (every one of its rows).
std::size_t AtaErrorBitCommandCount();

// Description of a PHY event counter id (bits 11-0), or nullptr when the table has none.
const char* PhyEventName(std::uint16_t counterId);
constexpr std::size_t kPhyEventNameCount = 19;
