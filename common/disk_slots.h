// The disk slots of the scan, format and all-disk modes: every node name the array can give
// a disk, in a fixed order. Slots below 65536 are the array's own nodes, the rest the
// kernel's /dev/sda ... /dev/sdbxx.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kDiskSlotCount = 67536;
constexpr std::uint32_t kArrayNodeSlotCount = 65536;

// The longest name, "/dev/sd-4095p", with its terminator.
constexpr std::size_t kDiskSlotPathSize = 14;

// Writes the node path of slot into dst. False (and dst empty) for a slot outside the table
// or a buffer too small for the whole name.
bool DiskSlotPath(std::uint32_t slot, char* dst, std::size_t dstSize);
