/*
 * Sends ATA commands to a disk through SCSI, by one of two routes chosen from IsFataDisk. On both,
 * a table first tells whether and which way data moves, and a command without a row is refused
 * before anything is sent. The pass-through route packs the registers into a single 16-byte CDB,
 * while the bridge route sends a head, moves any data and fetches a status block in separate SCSI
 * commands. The IDENTIFY helpers use the same senders, and AtaCapacity reads the block they
 * return.
 */
#include "device/ata_passthrough.h"

#include <cstring>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/globals.h"
#include "common/text.h"
#include "device/scsi_commands.h"
#include "output/console.h"

// Spreads the registers over the FIS bytes: the first byte is the host-to-device type, and 0x80
// marks the FIS as carrying a command. The LBA is split around the Device byte, bits 0-23 in bytes
// 4-6 and bits 24-47 in bytes 8-10, so 0x123456789ABC gives BC 9A 78, then 56 34 12. Higher bits
// are dropped.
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
    // Each byte is widened to 64 bits first, since shifting an int by 32 or 40 would be undefined.
    return std::uint64_t{b[4]} | (std::uint64_t{b[5]} << 8) | (std::uint64_t{b[6]} << 16) |
           (std::uint64_t{b[8]} << 24) | (std::uint64_t{b[9]} << 32) | (std::uint64_t{b[10]} << 40);
}

namespace {

// Lies outside 0 to 255, so it cannot equal a real Features byte; this is also why the row field
// is an int.
constexpr int kAnyFeatures = -1;

struct PassThroughRow {
    std::uint8_t command;
    int features;  // kAnyFeatures, or the one Features 7:0 value the row is for
    AtaTransferClass cls;
};

// Values in field order: protocol, direction, tLength, tDir, sgeCount. Protocol 4 is PIO data-in,
// 5 PIO data-out and 3 non-data; a tLength of 2 says the transfer length stands in the Count
// register, and tDir 1 means from the device.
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
    // SMART DISABLE OPERATIONS moves no data like ENABLE; sent as a data-in command it is
    // refused by the kernel before it reaches the disk.
    {0xb0, 0xd4, kNonData}, {0xb0, 0xd8, kNonData}, {0xb0, 0xd9, kNonData}, {0xb0, 0xe0, kNonData},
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
// Has fromDevice without data: the flag still goes into the head, but AtaBridgeSend runs no data
// step because that needs data set as well.
constexpr AtaBridgeClass kBridgeNoDataIn{true, false, true};
constexpr AtaBridgeClass kBridgeNoData{true, false, false};

// The 0xb0 rows with a Features value must stay ahead of the general one; otherwise 0xb0 with 0xd8
// would be taken for a PIO read. The two tables cover different commands: 0x78 and 0xc3 have rows
// for pass-through but not here.
constexpr BridgeRow kAtaBridgeTransferClasses[] = {
    {0xb0, 0xd4, kBridgeNoData}, {0xb0, 0xd8, kBridgeNoData}, {0xb0, 0xd9, kBridgeNoData},
    {0xb0, 0xd6, kBridgePioOut},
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

// Returns the class of the first row that matches command and Features, so row order decides
// between a specific and a general row. When no row matches, the result is false and *out keeps
// its old value.
template <typename Row, typename Class, std::size_t N>
bool Lookup(const Row (&table)[N], const AtaCmdFis& fis, Class* out) {
    // Rows compare Features 7:0 alone: 0x01d8 matches a row for 0xd8.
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
    // The table starts at 0x20, so a row added for a lower command would have no effect while this
    // test stands.
    if (fis.command() < 0x20) return false;
    return Lookup(kAtaBridgeTransferClasses, fis, out);
}

// Translates the FIS registers into the CDB. IDENTIFY (0xec, protocol 4, tLength 2, tDir 1) gives
// byte 1 = 0x09 and byte 2 = 0x0e; a kNonData command gives 0x07 and 0x04.
void BuildAtaPassThrough16(const AtaCmdFis& fis, const AtaTransferClass& cls, std::uint8_t cdb[16]) {
    const auto& b = fis.b;
    cdb[0] = 0x85;
    // The low bit is EXTEND; it is set for 28-bit commands as well, so the high register bytes are
    // passed on in either case. In the next byte, 0x04 counts the length in blocks instead of
    // bytes.
    cdb[1] = static_cast<std::uint8_t>((cls.protocol << 1) | 0x01);
    cdb[2] = static_cast<std::uint8_t>((cls.tLength & 0x03) | 0x04 | ((cls.tDir & 0x01) << 3));
    cdb[3] = b[11];
    cdb[4] = b[3];
    // Each register pair goes high byte first. The LBA bytes are interleaved in the order 31:24,
    // 7:0, 39:32, 15:8, 47:40, 23:16, which is why b is not read in sequence.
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

namespace {

// Shared body of the pass-through senders, which differ in time-out, message and sense copy.
// Returns 1 without sending when the command has no class, otherwise the status of
// ScsiSendCommand; fis must not be null.
int PassThrough(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeout,
                const char* unknownText, std::uint8_t* senseCopy32) {
    AtaTransferClass cls{};
    if (!ClassifyForPassThrough(*fis, &cls)) {
        ConsolePrint("%s", unknownText);
        return 1;
    }
    // Describes the next command, so it must be set before the send; left alone it would still
    // hold the previous command's count.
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
    int status = ScsiSendCommand(fd, &io);
    // On success the caller's copy is left as it was; on failure it needs room for
    // kSenseBufferSize bytes.
    if (status != 0 && senseCopy32 != nullptr) std::memcpy(senseCopy32, sense, sizeof sense);
    return status;
}

// "[Debug]Command head :" and the bytes, sixteen on the first line.
void DebugBridgeBytes(const std::uint8_t* bytes, std::size_t count) {
    if (DetailLevel == 0) return;
    // The heading takes 21 characters and each byte 3, so the 28 bytes that callers pass at most
    // need 105 and a NUL.
    char line[160];
    FormatText(line, sizeof line, "[Debug]Command head :");
    for (std::size_t i = 0; i < count; ++i) {
        bool lineEnd = i == 15 || i + 1 == count;
        AppendText(line, sizeof line, "%02X%s", bytes[i], lineEnd ? "\n" : " ");
    }
    if (count == 0) AppendText(line, sizeof line, "\n");
    ConsolePrint("%s", line);
}

// Performs one step of the bridge exchange: 0x3b is WRITE BUFFER, 0x3c READ BUFFER, and bufferId
// picks what is moved, 0x06 for the head or status block and 0x07 for incoming data.
int BridgeBuffer(int fd, std::uint8_t opcode, std::uint8_t bufferId, std::uint8_t* data, std::uint32_t length,
                 std::uint32_t timeout) {
    std::uint8_t cdb[10] = {};
    cdb[0] = opcode;
    cdb[1] = 0x01;  // vendor specific buffer mode
    cdb[2] = bufferId;
    // The length field has 24 bits, high byte first: 540 bytes become 00 02 1C. AtaBridgeSend
    // keeps larger lengths out.
    cdb[6] = static_cast<std::uint8_t>(length >> 16);
    cdb[7] = static_cast<std::uint8_t>(length >> 8);
    cdb[8] = static_cast<std::uint8_t>(length);
    std::uint8_t sense[kSenseBufferSize] = {};
    ScsiCmndIo io;
    io.cdb = cdb;
    io.cdbLength = sizeof cdb;
    io.direction = opcode == 0x3b ? kDirToDevice : kDirFromDevice;
    io.data = data;
    io.dataLength = length;
    io.sense = sense;
    io.senseLength = sizeof sense;
    io.timeout = timeout;
    // Stays 1 even for an ATA command without data, since the head and the status block are
    // themselves SCSI data.
    RaidSgeCount = 1;
    return ScsiSendCommand(fd, &io);
}

constexpr std::uint32_t kBridgeReadTimeout = 30;

}  // namespace

void BuildBridgeHead(const AtaCmdFis& fis, const AtaBridgeClass& cls, std::uint32_t length, std::uint8_t head[28]) {
    const auto& b = fis.b;
    std::memset(head, 0, kBridgeHeadSize);
    head[0] = 0x75;  // 'u'
    head[1] = 0x30;  // '0'
    // One flag each for direction, data and PIO: a PIO read gives 0x07, a DMA write 0x02, and
    // kBridgeNoDataIn 0x05.
    head[3] = static_cast<std::uint8_t>((cls.fromDevice ? 0x01 : 0) | (cls.data ? 0x02 : 0) | (cls.pio ? 0x04 : 0));
    head[5] = static_cast<std::uint8_t>(length >> 16);
    head[6] = static_cast<std::uint8_t>(length >> 8);
    head[7] = static_cast<std::uint8_t>(length);
    // Registers go high byte first: Features, Count, Device, LBA 23:0, and after a zero byte LBA
    // 47:24. The command sits in byte 23.
    head[8] = b[11];
    head[9] = b[3];
    head[10] = b[13];
    head[11] = b[12];
    head[12] = b[7];
    head[13] = b[6];
    head[14] = b[5];
    head[15] = b[4];
    head[17] = b[10];
    head[18] = b[9];
    head[19] = b[8];
    head[23] = b[2];
}

// Runs the steps strictly in order and returns the status of the first one that fails, skipping
// the rest. A refused command or length returns 1 before anything is sent.
int AtaBridgeSend(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, bool userTimeout,
                  std::uint32_t timeout) {
    AtaBridgeClass cls{};
    if (!ClassifyForBridge(*fis, &cls)) {
        ConsolePrint("unknown commond!\n");
        return 1;
    }
    bool dataOut = cls.data && !cls.fromDevice;
    bool dataIn = cls.data && cls.fromDevice;
    if (dataOut) {
        if (length == 0) {
            ConsolePrint("bufLen can not be 0\n");
            return 1;
        }
        if (length % 4 != 0) {
            ConsolePrint("bufLen is %d, which must be multiple of 4\n", static_cast<int>(length));
            return 1;
        }
    }
    // The length fields have 24 bits and outgoing data shares its transfer with the head, so the
    // limit is 0xffffff - 28 = 16777187 bytes. Subtracting from the constant avoids the wrap that
    // length + 28 could cause.
    if ((dataOut || dataIn) && length > 0xffffffu - kBridgeHeadSize) {
        ConsolePrint("bufLen is %u, which the bridge cannot carry\n", length);
        return 1;
    }
    // Head and outgoing data travel as one block, 540 bytes for a 512-byte write. Zero filling
    // means a null buffer sends zeros.
    std::vector<std::uint8_t> command(kBridgeHeadSize + (dataOut ? length : 0), 0);
    // The head counts the payload alone, not itself, and says 0 for a command without data
    // whatever length the caller gave.
    BuildBridgeHead(*fis, cls, cls.data ? length : 0, command.data());
    if (dataOut && buffer != nullptr) std::memcpy(command.data() + kBridgeHeadSize, buffer, length);
    DebugBridgeBytes(command.data(), kBridgeHeadSize);
    int status = BridgeBuffer(fd, 0x3b, 0x06, command.data(), static_cast<std::uint32_t>(command.size()),
                              userTimeout ? timeout : 0);
    if (status != 0) return status;

    if (dataIn) {
        // A user time-out of 0 is passed on as 0 and does not turn into the 30 used by default.
        status = BridgeBuffer(fd, 0x3c, 0x07, buffer, length, userTimeout ? timeout : kBridgeReadTimeout);
        if (status != 0) return status;
        // Only what the caller's buffer holds can be shown.
        DebugBridgeBytes(buffer, length < kBridgeHeadSize ? length : kBridgeHeadSize);
    }

    std::uint8_t block[kBridgeStatusSize] = {};
    std::uint32_t statusTimeout = userTimeout ? timeout : (dataIn ? kBridgeReadTimeout : 0);
    status = BridgeBuffer(fd, 0x3c, 0x06, block, sizeof block, statusTimeout);
    if (status == 0) DebugBridgeBytes(block, sizeof block);
    return status;
}

int AtaSendCommand(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length) {
    if (IsFataDisk == 1) return AtaBridgeSend(fd, fis, buffer, length, false, 0);
    return scsi_ata_transfer_cmd_sata(fd, fis, buffer, length);
}

int AtaSendCommandBER(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                      std::uint8_t* senseCopy32) {
    // The bridge route has no sense copy, so senseCopy32 stays unchanged there even on failure.
    if (IsFataDisk == 1) return AtaBridgeSend(fd, fis, buffer, length, false, 0);
    return scsi_ata_transfer_cmd_sata_BER(fd, fis, buffer, length, senseCopy32);
}

int AtaSendUserCommand(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                       std::uint32_t timeout) {
    if (IsFataDisk == 1) return AtaBridgeSend(fd, fis, buffer, length, true, timeout);
    return SATAToSCSI(fd, fis, buffer, length, timeout);
}

int SATAToSCSI(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeout) {
    return PassThrough(fd, fis, buffer, length, timeout, "unknown ATA commond!\n", nullptr);
}

int scsi_ata_transfer_cmd_sata(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length) {
    return PassThrough(fd, fis, buffer, length, 0, "unknown ATA commond!\n", nullptr);
}

int scsi_ata_transfer_cmd_sata_BER(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint8_t* senseCopy32) {
    return PassThrough(fd, fis, buffer, length, 0, "unknown ATA command!\n", senseCopy32);
}

int AtaSendIdentify(int fd, std::uint8_t* buffer512, std::uint8_t lbaLow, std::uint8_t device) {
    // Count 1 matches the 512 bytes below; on the pass-through route the CDB takes its length from
    // Count, so the two must agree.
    AtaCmdFis fis = AtaCmdFis::Make(0xec, 0, 1, lbaLow, device);
    return AtaSendCommand(fd, &fis, buffer512, 512);
}

namespace {

int IdentifyOrSay(int fd, std::uint8_t* buffer512, std::uint8_t lbaLow, std::uint8_t device) {
    if (AtaSendIdentify(fd, buffer512, lbaLow, device) == 0) return 0;
    ConsolePrint("Identify device failed or this is not a SATA device! !\n");
    return 1;
}

}  // namespace

int AtaIdentifyDevice(int fd, std::uint8_t* buffer512) { return IdentifyOrSay(fd, buffer512, 0x01, 0xa0); }

int AtaIdentifyDevice40(int fd, std::uint8_t* buffer512) { return IdentifyOrSay(fd, buffer512, 0x00, 0x40); }

// src and dst must be separate buffers: in place, "AB" would become "BB" because the first write
// destroys the byte the second one needs. "BADC" gives "ABCD", and an odd last byte is copied as
// it is.
void AtaSwapWordBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t length) {
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
    }
    if (length % 2 != 0) dst[length - 1] = src[length - 1];
}

// Needs a full 512-byte block. Takes the larger of the 28-bit and 48-bit sector counts, as a big
// disk reports a capped 28-bit value; 3907029168 sectors of 512 bytes give 2000398934016 bytes.
// Without LBA support (word 49 bit 9) both results are 0.
void AtaCapacity(const std::uint8_t* identify512, std::uint64_t* sectors, std::uint64_t* bytesOut) {
    std::span<const std::uint8_t> id(identify512, 512);
    auto word = [&](int w) { return bytes::GetLe16(id, static_cast<std::size_t>(w) * 2); };
    std::uint64_t s = 0;
    if (word(49) & (1u << 9)) {
        std::uint16_t w83 = word(83);
        // Word 83 counts as valid with bit 14 set and bit 15 clear; bit 10 then announces 48-bit
        // addressing, whose count stands in words 100-103.
        if ((w83 & (1u << 14)) && !(w83 & (1u << 15)) && (w83 & (1u << 10))) s = bytes::GetLe64(id, 200);
        std::uint64_t lba28 = bytes::GetLe32(id, 120);
        if (lba28 > s) s = lba28;
    }
    std::uint64_t sectorSize = 512;
    // Words 117-118 give the sector size in 16-bit words, so 2048 stands for 4096 bytes.
    if (word(106) & (1u << 12)) sectorSize = 2ull * bytes::GetLe32(id, 234);
    *sectors = s;
    *bytesOut = s * sectorSize;
}
