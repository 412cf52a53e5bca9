// Big- and little-endian field access on byte buffers. Wire formats are always read and
// written through these, never by casting a buffer to a wider type (the array's processor
// does not forgive unaligned loads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bytes {

// Bytes 12 34 (hex) give 0x1234. As in the other accessors, the span does not check its index, so
// the caller must make sure the whole field lies inside it.
inline std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// Each byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 does not
// fit a signed int.
inline std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
// The high half comes first and must be 64 bits wide before it is shifted by 32.
inline std::uint64_t GetBe64(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint64_t{GetBe32(b, at)} << 32) | GetBe32(b, at + 4);
}
// The same bytes 12 34 give 0x3412 here.
inline std::uint16_t GetLe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t GetLe32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// The low half comes first, at the lower offset.
inline std::uint64_t GetLe64(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint64_t{GetLe32(b, at)} | (std::uint64_t{GetLe32(b, at + 4)} << 32);
}

inline void PutBe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
inline void PutBe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void PutBe64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    PutBe32(b, at, static_cast<std::uint32_t>(v >> 32));
    PutBe32(b, at + 4, static_cast<std::uint32_t>(v));
}
inline void PutLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The shifts run 0, 8, 16, 24, so 0x01020304 is stored as 04 03 02 01.
inline void PutLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutLe64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    PutLe32(b, at, static_cast<std::uint32_t>(v));
    PutLe32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace bytes
