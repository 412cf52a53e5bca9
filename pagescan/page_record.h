// The layout of one captured cache page as it lies in the input file: 4096 bytes of page data
// followed by the 64-byte page trailer (the DIF).
#pragma once

#include <cstddef>

inline constexpr std::size_t kPageDataSize = 4096;
inline constexpr std::size_t kDifSize = 64;
inline constexpr std::size_t kRecordSize = kPageDataSize + kDifSize;
inline constexpr std::size_t kKeySize = 15;
