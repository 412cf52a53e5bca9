#include "device/ata_passthrough.h"

#include <span>

#include "common/bytes.h"
#include "common/globals.h"
#include "device/scsi_commands.h"
#include "output/console.h"

AtaCmdFis AtaCmdFis::Make(std::uint8_t command, std::uint16_t features, std::uint16_t count, std::uint64_t lba,
                          std::uint8_t device) {
    AtaCmdFis f;
    f.b[0] = 0x27;
    f.b[1] = 0x80;
    f.b[2] = command;
    f.b[3] = static_cast<std::uint8_t>(features);
    f.b[4] = static_cast<std::uint8_t>(lba);
    f.b[5] = static_cast<std::uint8_t>(lba >> 8);
    f.b[6] = static_cast<std::uint8_t>(lba >> 16);
    f.b[7] = device;
    f.b[8] = static_cast<std::uint8_t>(lba >> 24);
    f.b[9] = static_cast<std::uint8_t>(lba >> 32);
    f.b[10] = static_cast<std::uint8_t>(lba >> 40);
    f.b[11] = static_cast<std::uint8_t>(features >> 8);
    f.b[12] = static_cast<std::uint8_t>(count);
    f.b[13] = static_cast<std::uint8_t>(count >> 8);
    return f;
}

std::uint64_t AtaCmdFis::lba() const {
    return std::uint64_t{b[4]} | (std::uint64_t{b[5]} << 8) | (std::uint64_t{b[6]} << 16) |
           (std::uint64_t{b[8]} << 24) | (std::uint64_t{b[9]} << 32) | (std::uint64_t{b[10]} << 40);
}

namespace {

constexpr int kAnyFeatures = -1;

struct PassThroughRow {
    std::uint8_t command;
    int features;  // kAnyFeatures, or the one Features 7:0 value the row is for
    AtaTransferClass cls;
};

constexpr AtaTransferClass kPioIn{4, 1, 2, 1, 1};
constexpr AtaTransferClass kPioOut{5, 2, 2, 0, 1};
constexpr AtaTransferClass kNonData{3, 0, 0, 0, 0};

// Searched from the start; rows with a Features value come before the row for any Features.
constexpr PassThroughRow kAtaTransferClasses[] = {
    {0x20, kAnyFeatures, kPioIn}, {0x21, kAnyFeatures, kPioIn}, {0x24, kAnyFeatures, kPioIn},
    {0x29, kAnyFeatures, kPioIn}, {0x2f, kAnyFeatures, kPioIn}, {0xc4, kAnyFeatures, kPioIn},
    {0xe4, kAnyFeatures, kPioIn}, {0xec, kAnyFeatures, kPioIn},
    {0x30, kAnyFeatures, kPioOut}, {0x31, kAnyFeatures, kPioOut}, {0x34, kAnyFeatures, kPioOut},
    {0x39, kAnyFeatures, kPioOut}, {0x3f, kAnyFeatures, kPioOut}, {0x92, kAnyFeatures, kPioOut},
    {0xc5, kAnyFeatures, kPioOut}, {0xcd, kAnyFeatures, kPioOut}, {0xce, kAnyFeatures, kPioOut},
    {0xe8, kAnyFeatures, kPioOut}, {0xf1, kAnyFeatures, kPioOut}, {0xf2, kAnyFeatures, kPioOut},
    {0xf4, kAnyFeatures, kPioOut}, {0xf6, kAnyFeatures, kPioOut},
    {0x47, kAnyFeatures, {6, 1, 2, 1, 1}},
    {0x25, kAnyFeatures, {10, 1, 2, 1, 1}}, {0xc8, kAnyFeatures, {10, 1, 2, 1, 1}},
    {0xc9, kAnyFeatures, {10, 1, 2, 1, 1}},
    {0x35, kAnyFeatures, {11, 2, 2, 0, 1}}, {0x3d, kAnyFeatures, {11, 2, 2, 0, 1}},
    {0x57, kAnyFeatures, {11, 2, 2, 0, 1}}, {0xca, kAnyFeatures, {11, 2, 2, 0, 1}},
    {0xcb, kAnyFeatures, {11, 2, 2, 0, 1}},
    {0x06, kAnyFeatures, {11, 2, 2, 0, 1}},
    {0x26, kAnyFeatures, {7, 1, 2, 1, 1}}, {0xc7, kAnyFeatures, {7, 1, 2, 1, 1}},
    {0x36, kAnyFeatures, {7, 2, 2, 0, 1}}, {0x3e, kAnyFeatures, {7, 2, 2, 0, 1}},
    {0xcc, kAnyFeatures, {7, 2, 2, 0, 1}},
    {0x27, kAnyFeatures, kNonData}, {0x37, kAnyFeatures, kNonData}, {0x40, kAnyFeatures, kNonData},
    {0x41, kAnyFeatures, kNonData}, {0x42, kAnyFeatures, kNonData}, {0x45, kAnyFeatures, kNonData},
    {0x80, kAnyFeatures, kNonData}, {0x8b, kAnyFeatures, kNonData}, {0xb1, kAnyFeatures, kNonData},
    {0xc0, kAnyFeatures, kNonData}, {0xc6, kAnyFeatures, kNonData}, {0xd1, kAnyFeatures, kNonData},
    {0xe0, kAnyFeatures, kNonData}, {0xe1, kAnyFeatures, kNonData}, {0xe2, kAnyFeatures, kNonData},
    {0xe3, kAnyFeatures, kNonData}, {0xe5, kAnyFeatures, kNonData}, {0xe6, kAnyFeatures, kNonData},
    {0xe7, kAnyFeatures, kNonData}, {0xea, kAnyFeatures, kNonData}, {0xef, kAnyFeatures, kNonData},
    {0xf3, kAnyFeatures, kNonData}, {0xf5, kAnyFeatures, kNonData}, {0xf8, kAnyFeatures, kNonData},
    {0xf9, kAnyFeatures, kNonData},
    {0x8f, kAnyFeatures, {3, 0, 0, 1, 0}}, {0xc1, kAnyFeatures, {3, 0, 0, 1, 0}},
    {0xc2, kAnyFeatures, {3, 0, 0, 1, 0}}, {0xff, kAnyFeatures, {3, 0, 0, 1, 0}},
    {0x90, kAnyFeatures, {8, 0, 0, 0, 0}},
    {0x89, kAnyFeatures, {4, 1, 2, 1, 0}}, {0x8a, kAnyFeatures, {4, 1, 2, 1, 0}},
    {0xfe, kAnyFeatures, {4, 1, 2, 1, 0}},
    {0xb0, 0xd4, kNonData}, {0xb0, 0xd8, kNonData}, {0xb0, 0xe0, kNonData},
    {0xb0, 0xd6, kPioOut},
    {0xb0, kAnyFeatures, kPioIn},
    {0x78, 0x00, kPioIn}, {0x78, 0x01, kPioOut}, {0x78, 0x02, kNonData},
    {0xc3, 0x02, {10, 1, 2, 1, 0}}, {0xc3, 0x01, {11, 2, 2, 0, 0}},
    {0xc3, kAnyFeatures, kNonData},
};

struct BridgeRow {
    std::uint8_t command;
    int features;
    AtaBridgeClass cls;
};

constexpr AtaBridgeClass kBridgePioIn{true, true, true};
constexpr AtaBridgeClass kBridgePioOut{true, true, false};
constexpr AtaBridgeClass kBridgeDmaIn{false, true, true};
constexpr AtaBridgeClass kBridgeDmaOut{false, true, false};
constexpr AtaBridgeClass kBridgeNoDataIn{true, false, true};
constexpr AtaBridgeClass kBridgeNoData{true, false, false};

constexpr BridgeRow kAtaBridgeTransferClasses[] = {
    {0xb0, 0xd4, kBridgeNoData}, {0xb0, 0xd8, kBridgeNoData}, {0xb0, 0xd6, kBridgePioOut},
    {0xb0, kAnyFeatures, kBridgePioIn},
    {0x20, kAnyFeatures, kBridgePioIn}, {0x21, kAnyFeatures, kBridgePioIn}, {0x24, kAnyFeatures, kBridgePioIn},
    {0x29, kAnyFeatures, kBridgePioIn}, {0x2f, kAnyFeatures, kBridgePioIn}, {0xc4, kAnyFeatures, kBridgePioIn},
    {0xe4, kAnyFeatures, kBridgePioIn}, {0xec, kAnyFeatures, kBridgePioIn},
    {0x30, kAnyFeatures, kBridgePioOut}, {0x34, kAnyFeatures, kBridgePioOut}, {0x39, kAnyFeatures, kBridgePioOut},
    {0x3f, kAnyFeatures, kBridgePioOut}, {0x92, kAnyFeatures, kBridgePioOut}, {0xc5, kAnyFeatures, kBridgePioOut},
    {0xcd, kAnyFeatures, kBridgePioOut}, {0xce, kAnyFeatures, kBridgePioOut}, {0xe8, kAnyFeatures, kBridgePioOut},
    {0xf1, kAnyFeatures, kBridgePioOut}, {0xf2, kAnyFeatures, kBridgePioOut}, {0xf4, kAnyFeatures, kBridgePioOut},
    {0xf6, kAnyFeatures, kBridgePioOut},
    {0x25, kAnyFeatures, kBridgeDmaIn}, {0x47, kAnyFeatures, kBridgeDmaIn}, {0xc8, kAnyFeatures, kBridgeDmaIn},
    {0xc9, kAnyFeatures, kBridgeDmaIn},
    {0x35, kAnyFeatures, kBridgeDmaOut}, {0x3d, kAnyFeatures, kBridgeDmaOut}, {0x57, kAnyFeatures, kBridgeDmaOut},
    {0xca, kAnyFeatures, kBridgeDmaOut}, {0xcb, kAnyFeatures, kBridgeDmaOut},
    {0x27, kAnyFeatures, kBridgeNoDataIn}, {0x37, kAnyFeatures, kBridgeNoDataIn}, {0x40, kAnyFeatures, kBridgeNoDataIn},
    {0x42, kAnyFeatures, kBridgeNoDataIn}, {0x45, kAnyFeatures, kBridgeNoDataIn}, {0x80, kAnyFeatures, kBridgeNoDataIn},
    {0x8f, kAnyFeatures, kBridgeNoDataIn}, {0xb1, kAnyFeatures, kBridgeNoDataIn}, {0xc0, kAnyFeatures, kBridgeNoDataIn},
    {0xc1, kAnyFeatures, kBridgeNoDataIn}, {0xc2, kAnyFeatures, kBridgeNoDataIn}, {0xc6, kAnyFeatures, kBridgeNoDataIn},
    {0xd1, kAnyFeatures, kBridgeNoDataIn}, {0xe0, kAnyFeatures, kBridgeNoDataIn}, {0xe1, kAnyFeatures, kBridgeNoDataIn},
    {0xe2, kAnyFeatures, kBridgeNoDataIn}, {0xe3, kAnyFeatures, kBridgeNoDataIn}, {0xe5, kAnyFeatures, kBridgeNoDataIn},
    {0xe6, kAnyFeatures, kBridgeNoDataIn}, {0xe7, kAnyFeatures, kBridgeNoDataIn}, {0xea, kAnyFeatures, kBridgeNoDataIn},
    {0xef, kAnyFeatures, kBridgeNoDataIn}, {0xf3, kAnyFeatures, kBridgeNoDataIn}, {0xf5, kAnyFeatures, kBridgeNoDataIn},
    {0xf8, kAnyFeatures, kBridgeNoDataIn}, {0xf9, kAnyFeatures, kBridgeNoDataIn}, {0xff, kAnyFeatures, kBridgeNoDataIn},
};

template <typename Row, typename Class, std::size_t N>
bool Lookup(const Row (&table)[N], const AtaCmdFis& fis, Class* out) {
    std::uint8_t features = static_cast<std::uint8_t>(fis.features());
    for (const Row& row : table) {
        if (row.command != fis.command()) continue;
        if (row.features != kAnyFeatures && row.features != features) continue;
        *out = row.cls;
        return true;
    }
    return false;
}

}  // namespace

bool ClassifyForPassThrough(const AtaCmdFis& fis, AtaTransferClass* out) {
    return Lookup(kAtaTransferClasses, fis, out);
}

bool ClassifyForBridge(const AtaCmdFis& fis, AtaBridgeClass* out) {
    if (fis.command() < 0x20) return false;
    return Lookup(kAtaBridgeTransferClasses, fis, out);
}

void BuildAtaPassThrough16(const AtaCmdFis& fis, const AtaTransferClass& cls, std::uint8_t cdb[16]) {
    const auto& b = fis.b;
    cdb[0] = 0x85;
    cdb[1] = static_cast<std::uint8_t>((cls.protocol << 1) | 0x01);
    cdb[2] = static_cast<std::uint8_t>((cls.tLength & 0x03) | 0x04 | ((cls.tDir & 0x01) << 3));
    cdb[3] = b[11];
    cdb[4] = b[3];
    cdb[5] = b[13];
    cdb[6] = b[12];
    cdb[7] = b[8];
    cdb[8] = b[4];
    cdb[9] = b[9];
    cdb[10] = b[5];
    cdb[11] = b[10];
    cdb[12] = b[6];
    cdb[13] = b[7];
    cdb[14] = b[2];
    cdb[15] = 0;
}

int SATAToSCSI(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeout) {
    AtaTransferClass cls{};
    if (!ClassifyForPassThrough(*fis, &cls)) {
        ConsolePrint("unknown ATA commond!\n");
        return 1;
    }
    RaidSgeCount = cls.sgeCount;
    std::uint8_t cdb[16];
    BuildAtaPassThrough16(*fis, cls, cdb);
    std::uint8_t sense[kSenseBufferSize] = {};
    ScsiCmndIo io;
    io.cdb = cdb;
    io.cdbLength = sizeof cdb;
    io.direction = cls.direction;
    io.data = buffer;
    io.dataLength = length;
    io.sense = sense;
    io.senseLength = sizeof sense;
    io.timeout = timeout;
    DebugPrint("[Debug]CDB:%02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", cdb[0],
               cdb[1], cdb[2], cdb[3], cdb[4], cdb[5], cdb[6], cdb[7], cdb[8], cdb[9], cdb[10], cdb[11], cdb[12],
               cdb[13], cdb[14], cdb[15]);
    return ScsiSendCommand(fd, &io);
}

int scsi_ata_transfer_cmd_sata(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length) {
    return SATAToSCSI(fd, fis, buffer, length, 0);
}

int AtaIdentifyDevice(int fd, std::uint8_t* buffer512) {
    AtaCmdFis fis = AtaCmdFis::Make(0xec, 0, 1, 0, 0);
    return scsi_ata_transfer_cmd_sata(fd, &fis, buffer512, 512);
}

void AtaSwapWordBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t length) {
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
    }
    if (length % 2 != 0) dst[length - 1] = src[length - 1];
}

void AtaCapacity(const std::uint8_t* identify512, std::uint64_t* sectors, std::uint64_t* bytesOut) {
    std::span<const std::uint8_t> id(identify512, 512);
    auto word = [&](int w) { return bytes::GetLe16(id, static_cast<std::size_t>(w) * 2); };
    std::uint64_t s = 0;
    if (word(49) & (1u << 9)) {
        std::uint16_t w83 = word(83);
        if ((w83 & (1u << 14)) && !(w83 & (1u << 15)) && (w83 & (1u << 10))) s = bytes::GetLe64(id, 200);
        std::uint64_t lba28 = bytes::GetLe32(id, 120);
        if (lba28 > s) s = lba28;
    }
    std::uint64_t sectorSize = 512;
    if (word(106) & (1u << 12)) sectorSize = 2ull * bytes::GetLe32(id, 234);
    *sectors = s;
    *bytesOut = s * sectorSize;
}
