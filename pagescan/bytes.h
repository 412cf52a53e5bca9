// Little- and big-endian field readers over fixed-size byte views. The offset is a template
// argument so that a field that does not lie inside its view is a compile error, not a read
// past the end of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pagescan {

template <std::size_t Off, std::size_t N>
constexpr std::uint8_t GetU8(std::span<const std::uint8_t, N> bytes)
{
    static_assert(Off < N, "field outside its view");
    return bytes[Off];
}

template <std::size_t Off, std::size_t N>
constexpr std::uint16_t GetLe16(std::span<const std::uint8_t, N> bytes)
{
    static_assert(Off + 2 <= N, "field outside its view");
    return static_cast<std::uint16_t>(std::uint32_t{bytes[Off]} | (std::uint32_t{bytes[Off + 1]} << 8));
}

template <std::size_t Off, std::size_t N>
constexpr std::uint16_t GetBe16(std::span<const std::uint8_t, N> bytes)
{
    static_assert(Off + 2 <= N, "field outside its view");
    return static_cast<std::uint16_t>((std::uint32_t{bytes[Off]} << 8) | std::uint32_t{bytes[Off + 1]});
}

template <std::size_t Off, std::size_t N>
constexpr std::uint32_t GetLe32(std::span<const std::uint8_t, N> bytes)
{
    static_assert(Off + 4 <= N, "field outside its view");
    return std::uint32_t{bytes[Off]} | (std::uint32_t{bytes[Off + 1]} << 8) |
           (std::uint32_t{bytes[Off + 2]} << 16) | (std::uint32_t{bytes[Off + 3]} << 24);
}

}  // namespace pagescan
