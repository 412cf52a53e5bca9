// The two MegaRAID management routes: packets are built byte by byte in the layouts the
// controller drivers expect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/sg_io.h"

constexpr unsigned long kMegasasIocFirmware = 0xC1944D01ul;  // SAS management node
constexpr unsigned long kMegaIocLegacy = 0xC06E6D00ul;       // legacy megadev node
constexpr std::size_t kMegasasPacketSize = 404;
constexpr std::size_t kMegasasFrameOffset = 20;
constexpr std::size_t kMegasasFrameSize = 128;
constexpr std::size_t kMegasasSglOffset = 48;  // scatter-gather list inside the frame
constexpr std::size_t kMegasasUserSglOffset = kMegasasFrameOffset + kMegasasFrameSize;
constexpr std::size_t kMegaLegacyBlockSize = 110;
constexpr std::size_t kMegaLegacyPthruOffset = 42;
constexpr std::size_t kMegaLegacyCdbArea = 10;
constexpr std::uint8_t kMegasasCmdPdScsiIo = 0x04;
constexpr std::uint32_t kMegaLegacyRefusedTarget = 7;

using MegasasPacket = std::array<std::uint8_t, kMegasasPacketSize>;
using MegaLegacyBlock = std::array<std::uint8_t, kMegaLegacyBlockSize>;

void BuildMegasasPacket(const ScsiCmndIo& io, MegasasPacket& packet);
// False (with a message printed) when the request does not fit the legacy block: a CDB
// longer than its 10-byte area or a buffer beyond 32-bit addresses. pthruAddress is where
// the block's pass-through part will lie when the block is handed to the driver.
bool BuildMegaLegacyBlock(const ScsiCmndIo& io, MegaLegacyBlock& block, std::uint64_t pthruAddress);

// The MegaRAID route of sg_io_cmnd_io_raid1.
int MegaRaidSend(int fd, ScsiCmndIo* io);
