// Texts of the additional sense codes (ASC, ASCQ) that the informational exceptions reports
// show beside the codes a disk returns.
#pragma once

#include <cstdint>
#include <span>

struct ScsiAscText {
    std::uint8_t asc;
    std::uint8_t ascq;
    const char* text;  // nullptr in the row that ends the table
};

// The whole table, its end row included.
std::span<const ScsiAscText> ScsiAscTexts();
// The text of a code pair, or nullptr when the table does not know it.
const char* ScsiAscDescription(std::uint8_t asc, std::uint8_t ascq);
