/*
 * Sends a SCSI command to a disk behind a MegaRAID controller, by a packet for the SAS management
 * node or a block for the legacy node. MegaRaidSend picks the route from the global MegaRaidRoute,
 * has the matching builder lay out the bytes, issues the ioctl and reads the status back out of
 * the same memory. The builders take host and target from RaidHostNo and RaidTargetId, and the SAS
 * packet also takes RaidSgeCount, so these globals must be set before the call. The legacy route
 * passes its data through a LowBuffer.
 */
#include "device/megaraid.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/globals.h"
#include "device/os_interface.h"
#include "output/console.h"
#include "output/oplog.h"

namespace {

std::uint64_t AddressOf(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The legacy controller only takes 32-bit addresses; a 64-bit process gives it a bounce
// buffer mapped below 4 GiB that holds the request block and the data.
class LowBuffer {
public:
    // Construction does not throw on failure: a failed or unsuitable mapping leaves data_ null,
    // and the user must test data() before writing.
    explicit LowBuffer(std::size_t size) : size_(size) {
        int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
        flags |= MAP_32BIT;
#endif
        void* hint = reinterpret_cast<void*>(std::uintptr_t{0x40000000});
        void* p = mmap(hint, size_, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (p == MAP_FAILED) return;
        // The address is only a hint, and MAP_32BIT is not defined everywhere, so the kernel may
        // map elsewhere. The end of the mapping is tested, not just its start, because the data
        // area must lie below 4 GiB too.
        if (AddressOf(p) + size_ > 0x100000000ull) {
            munmap(p, size_);
            return;
        }
        data_ = static_cast<std::uint8_t*>(p);
    }
    // A copy would unmap the same pages a second time.
    LowBuffer(const LowBuffer&) = delete;
    LowBuffer& operator=(const LowBuffer&) = delete;
    ~LowBuffer() {
        if (data_ != nullptr) munmap(data_, size_);
    }
    std::uint8_t* data() const { return data_; }

private:
    std::size_t size_;
    std::uint8_t* data_ = nullptr;
};

}  // namespace

// The packet is a 20-byte head, the 128-byte controller frame, and from byte 148 the user buffer
// list. The data buffer is described twice: with a 32-bit address in the frame's own list at frame
// offset 48, and with the full 64-bit address in the user list.
void BuildMegasasPacket(const ScsiCmndIo& io, MegasasPacket& packet) {
    packet.fill(0);
    std::span<std::uint8_t> p(packet);
    bytes::PutLe16(p, 0, static_cast<std::uint16_t>(RaidHostNo));
    bytes::PutLe32(p, 4, kMegasasSglOffset);
    bytes::PutLe32(p, 8, RaidSgeCount);
    // sense offset and sense length stay 0: the controller returns no sense on this route.
    std::span<std::uint8_t> frame = p.subspan(kMegasasFrameOffset, kMegasasFrameSize);
    frame[0] = kMegasasCmdPdScsiIo;
    frame[1] = 0;     // sense length
    frame[2] = 0xff;  // command status, overwritten by the controller
    frame[3] = 0;
    frame[4] = static_cast<std::uint8_t>(RaidTargetId);
    frame[5] = 0;
    // The CDB area covers frame bytes 32 to 47; a seventeenth byte would land in the
    // scatter-gather list at 48.
    std::size_t cdbLength = io.cdbLength > 16 ? 16 : static_cast<std::size_t>(io.cdbLength);
    frame[6] = static_cast<std::uint8_t>(cdbLength);
    frame[7] = static_cast<std::uint8_t>(RaidSgeCount);
    bytes::PutLe16(frame, 16, 0x10);
    bytes::PutLe16(frame, 18, 0);
    bytes::PutLe32(frame, 20, static_cast<std::uint32_t>(io.dataLength));
    std::uint64_t senseAddress = AddressOf(io.sense);
    bytes::PutLe32(frame, 24, static_cast<std::uint32_t>(senseAddress));
    bytes::PutLe32(frame, 28, static_cast<std::uint32_t>(senseAddress >> 32));
    if (io.cdb != nullptr) std::memcpy(&frame[32], io.cdb, cdbLength);
    std::uint64_t dataAddress = AddressOf(io.data);
    bytes::PutLe32(frame, kMegasasSglOffset, static_cast<std::uint32_t>(dataAddress));
    bytes::PutLe32(frame, kMegasasSglOffset + 4, static_cast<std::uint32_t>(io.dataLength));
    // The user buffer list the driver copies through.
    bytes::PutLe64(p, kMegasasUserSglOffset, dataAddress);
    bytes::PutLe64(p, kMegasasUserSglOffset + 8, io.dataLength);
}

// Layout of the 110 bytes: a head, an 18-byte mailbox at 24, the 60-byte pass-through part at 42
// and the 64-bit data address at 102. The mailbox points to pthruAddress, so that must be the
// part's address in the memory given to the driver, not in this array. On false the block has not
// been written.
bool BuildMegaLegacyBlock(const ScsiCmndIo& io, MegaLegacyBlock& block, std::uint64_t pthruAddress) {
    if (io.cdbLength > kMegaLegacyCdbArea) {
        ConsolePrint("The legacy RAID route carries at most a %zu-byte CDB, this command has %llu bytes!\n",
                     kMegaLegacyCdbArea, static_cast<unsigned long long>(io.cdbLength));
        return false;
    }
    std::uint64_t dataAddress = AddressOf(io.data);
    if (dataAddress > 0xffffffffull || pthruAddress > 0xffffffffull || io.dataLength > 0xffffffffull) {
        ConsolePrint("The legacy RAID route carries 32-bit addresses only, this buffer lies beyond them!\n");
        return false;
    }
    block.fill(0);
    std::span<std::uint8_t> b(block);
    bytes::PutLe32(b, 0, static_cast<std::uint32_t>(io.dataLength));
    bytes::PutLe32(b, 4, static_cast<std::uint32_t>(io.dataLength));
    b[8] = 0x80;  // opcode
    b[9] = 0;
    // The low byte selects the host: host 3 gives 0x6d03.
    bytes::PutLe16(b, 10, static_cast<std::uint16_t>(0x6d00u | (RaidHostNo & 0xffu)));
    // bytes 12..23: buffer pointer and length of the fcs part, unused for pass-through
    std::span<std::uint8_t> mbox = b.subspan(24, 18);
    mbox[0] = 0x03;  // pass-through
    bytes::PutLe32(mbox, 8, static_cast<std::uint32_t>(pthruAddress));
    std::span<std::uint8_t> pthru = b.subspan(kMegaLegacyPthruOffset, 60);
    pthru[0] = 0x02 | 0x08;  // timeout code 2, automatic request sense
    pthru[1] = 0;            // logical drive
    pthru[2] = 0;            // channel
    pthru[3] = static_cast<std::uint8_t>(RaidTargetId);
    // The copy fills at most bytes 6 to 15, as the length was limited to 10 above; byte 16 holds
    // the CDB length.
    if (io.cdb != nullptr) std::memcpy(&pthru[6], io.cdb, static_cast<std::size_t>(io.cdbLength));
    pthru[16] = static_cast<std::uint8_t>(io.cdbLength);
    pthru[17] = 32;  // request-sense length
    pthru[51] = 0;   // SCSI status, returned
    bytes::PutLe32(pthru, 52, static_cast<std::uint32_t>(dataAddress));
    bytes::PutLe32(pthru, 56, static_cast<std::uint32_t>(io.dataLength));
    bytes::PutLe64(b, 102, dataAddress);
    return true;
}

// Returns 0 on success, -1 on a failure and 1 for the target the legacy route refuses. The ioctl
// succeeding is not enough on either route: the status byte left in the packet or block must be
// zero as well.
int MegaRaidSend(int fd, ScsiCmndIo* io) {
    // Cleared first so that values from an earlier use of the same request cannot be taken for
    // results of this one.
    io->senseWritten = 0;
    io->scsiStatus = 0;
    io->residual = 0;
    if (MegaRaidRoute == 0) {
        MegasasPacket packet;
        BuildMegasasPacket(*io, packet);
        // The request code carries the packet size in its upper half, 0x194 = 404, so size and
        // code must change together. The legacy code does the same with 0x6e = 110.
        int status = Os().Ioctl(fd, kMegasasIocFirmware, packet.data());
        if (status != 0) {
            LOG_ERR("%s:MegaRAID firmware ioctl failed, errno=%d [%s].\n", DeviceName, errno, std::strerror(errno));
            return -1;
        }
        // The builder set this byte to 0xff, so a frame that was never completed counts as failed
        // too.
        std::uint8_t commandStatus = packet[kMegasasFrameOffset + 2];
        if (commandStatus != 0) {
            LOG_ERR("%s:MegaRAID command status 0x%02x.\n", DeviceName, commandStatus);
            return -1;
        }
        return 0;
    }
    if (RaidTargetId == kMegaLegacyRefusedTarget) return 1;
    // The builder makes the same test, but here it comes before any memory is mapped.
    if (io->cdbLength > kMegaLegacyCdbArea) {
        ConsolePrint("The legacy RAID route carries at most a %zu-byte CDB, this command has %llu bytes!\n",
                     kMegaLegacyCdbArea, static_cast<unsigned long long>(io->cdbLength));
        return -1;
    }
    // Block and data share one mapping, so their sum must fit 32 bits; the largest data length is
    // 4294967295 - 110 = 4294967185.
    if (io->dataLength > 0xffffffffull - kMegaLegacyBlockSize) {
        ConsolePrint("The legacy RAID route carries 32-bit addresses only, this buffer lies beyond them!\n");
        return -1;
    }
    // The request block takes the first 110 bytes and the data follows directly.
    LowBuffer low(kMegaLegacyBlockSize + static_cast<std::size_t>(io->dataLength));
    if (low.data() == nullptr) {
        ConsolePrint("The legacy RAID route carries 32-bit addresses only, this buffer lies beyond them!\n");
        return -1;
    }
    // A shallow copy in which only the data pointer is redirected; the caller's request keeps its
    // own buffer.
    ScsiCmndIo lowIo = *io;
    lowIo.data = io->dataLength > 0 ? low.data() + kMegaLegacyBlockSize : nullptr;
    if (io->direction == kDirToDevice && io->data != nullptr && io->dataLength > 0)
        std::memcpy(lowIo.data, io->data, static_cast<std::size_t>(io->dataLength));
    MegaLegacyBlock block;
    // The block is built in a local array and then copied down, so the address passed is that of
    // the pass-through part in the low mapping.
    if (!BuildMegaLegacyBlock(lowIo, block, AddressOf(low.data() + kMegaLegacyPthruOffset))) return -1;
    std::memcpy(low.data(), block.data(), block.size());
    int status = Os().Ioctl(fd, kMegaIocLegacy, low.data());
    if (status != 0) {
        LOG_ERR("%s:MegaRAID legacy ioctl failed, errno=%d [%s].\n", DeviceName, errno, std::strerror(errno));
        return -1;
    }
    // The driver wrote its results into the low copy; the local array still holds the block as
    // sent until this line.
    std::memcpy(block.data(), low.data(), block.size());
    // Data goes back before the SCSI status is judged, so the caller's buffer may have changed
    // even when -1 is returned.
    if (io->direction == kDirFromDevice && io->data != nullptr && io->dataLength > 0)
        std::memcpy(io->data, lowIo.data, static_cast<std::size_t>(io->dataLength));
    std::uint8_t scsiStatus = block[kMegaLegacyPthruOffset + 51];
    io->scsiStatus = scsiStatus;
    if (scsiStatus != 0) return -1;
    return 0;
}
