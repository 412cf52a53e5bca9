// The disk list: one table line per disk with its node, device type, vendor, product and
// firmware revision.
#pragma once

#include <cstddef>
#include <cstdint>

// Every node name of the disk slots, in slot order; names that do not open are skipped.
void ScanDiskList();

// The header and the line of one opened disk, under the given path. 0, or 1 when fd is not
// a descriptor.
int ShowSingleDisk(int fd, const char* path);

// The device type name of INQUIRY byte 0 (peripheral device type, low five bits).
const char* PeripheralTypeName(std::uint8_t byte0, char* buffer, std::size_t bufferSize);
