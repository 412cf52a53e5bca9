#include <algorithm>

#include "tests/sim/sim.h"

namespace sim {

namespace {

ScsiReply InvalidField() { return ScsiReply::CheckFixed(0x05, 0x24, 0x00); }

// What a translator returns when the ATA device aborted the command: ABORTED COMMAND with an
// ATA status return descriptor.
ScsiReply AtaAborted(const AtaResult& result) {
    ScsiReply r = ScsiReply::CheckDescriptor(0x0b, 0x00, 0x00, 8 + 14);
    r.sense[8] = 0x09;
    r.sense[9] = 0x0c;
    r.sense[11] = result.error;
    r.sense[21] = result.status;
    return r;
}

bool IsDataInProtocol(std::uint8_t p) { return p == 4 || p == 10; }
bool IsDataOutProtocol(std::uint8_t p) { return p == 5 || p == 11; }
bool IsDmaProtocol(std::uint8_t p) { return p == 6 || p == 7; }

}  // namespace

AtaModel::AtaModel() {
    SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0TEST", "SN03");
    SetWord(49, 1u << 9);  // LBA
    SetWord(83, (1u << 14) | (1u << 10));
    SetCapacity(7814037168ull);
}

void AtaModel::SetWord(int word, std::uint16_t value) {
    identify[static_cast<std::size_t>(word) * 2] = static_cast<std::uint8_t>(value);
    identify[static_cast<std::size_t>(word) * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t AtaModel::Word(int word) const {
    return static_cast<std::uint16_t>(identify[static_cast<std::size_t>(word) * 2] |
                                      (identify[static_cast<std::size_t>(word) * 2 + 1] << 8));
}

void AtaModel::SetIdentityStrings(const std::string& model, const std::string& serial, const std::string& firmware) {
    PutAtaString(identify, 20, 20, serial);
    PutAtaString(identify, 46, 8, firmware);
    PutAtaString(identify, 54, 40, model);
}

void AtaModel::SetCapacity(std::uint64_t sectors, std::uint32_t logicalSectorSize) {
    std::uint64_t lba28 = sectors > 0x0fffffffull ? 0x0fffffffull : sectors;
    SetWord(60, static_cast<std::uint16_t>(lba28));
    SetWord(61, static_cast<std::uint16_t>(lba28 >> 16));
    for (int i = 0; i < 4; ++i) SetWord(100 + i, static_cast<std::uint16_t>(sectors >> (16 * i)));
    if (logicalSectorSize != 512) {
        SetWord(106, static_cast<std::uint16_t>(Word(106) | (1u << 14) | (1u << 12)));
        std::uint32_t words = logicalSectorSize / 2;
        SetWord(117, static_cast<std::uint16_t>(words));
        SetWord(118, static_cast<std::uint16_t>(words >> 16));
    }
}

AtaResult AtaModel::Execute(const AtaCommand& command) {
    received.push_back(command);
    AtaResult result;
    switch (command.command) {
        case 0xec:
            if (!command.dataIn || command.transferLength != 512) break;
            result.data = identify;
            return result;
        default:
            break;
    }
    result.ok = false;
    result.error = 0x04;  // ABRT
    result.status = 0x51;
    return result;
}

SimSataDisk::SimSataDisk() {
    vendor = "ATA";
    product = "ST4000NM0033-9ZM";
    revision = "SN03";
    serial = "Z1Z0TEST";
    // The translator's own pages: no SAS port page, no informational exceptions, no saving.
    modePages.erase({0x19, 0});
    modePages.erase({0x1c, 0});
    modePages.erase({0x1c, 0x01});
    for (auto& entry : modePages) entry.second.savable = false;
}

ScsiReply SimSataDisk::Execute(const ScsiCommand& command) {
    if (command.cdb[0] == 0x85 && command.cdb.size() == 16) return AtaPassThrough16(command);
    return SimScsiDisk::Execute(command);
}

ScsiReply SimSataDisk::AtaPassThrough16(const ScsiCommand& command) {
    const Bytes& c = command.cdb;
    AtaCommand ata;
    ata.protocol = static_cast<std::uint8_t>((c[1] >> 1) & 0x0f);
    bool extend = (c[1] & 0x01) != 0;
    std::uint8_t tLength = c[2] & 0x03;
    bool byteBlock = (c[2] & 0x04) != 0;
    bool tDirIn = (c[2] & 0x08) != 0;
    ata.features = static_cast<std::uint16_t>(c[4] | (extend ? c[3] << 8 : 0));
    ata.count = static_cast<std::uint16_t>(c[6] | (extend ? c[5] << 8 : 0));
    ata.lba = std::uint64_t{c[8]} | (std::uint64_t{c[10]} << 8) | (std::uint64_t{c[12]} << 16);
    if (extend) ata.lba |= (std::uint64_t{c[7]} << 24) | (std::uint64_t{c[9]} << 32) | (std::uint64_t{c[11]} << 40);
    ata.device = c[13];
    ata.command = c[14];

    bool dataProtocol = IsDataInProtocol(ata.protocol) || IsDataOutProtocol(ata.protocol) || IsDmaProtocol(ata.protocol);
    if (dataProtocol) {
        // The translator computes the transfer from the registers and refuses a mismatch.
        if (tLength != 2 || !byteBlock) return InvalidField();
        std::uint32_t expected = std::uint32_t{ata.count} * 512u;
        if (expected != command.transferLength) return InvalidField();
        bool wantIn = IsDataInProtocol(ata.protocol) || (IsDmaProtocol(ata.protocol) && tDirIn);
        if (IsDataInProtocol(ata.protocol) && !tDirIn) return InvalidField();
        if (IsDataOutProtocol(ata.protocol) && tDirIn) return InvalidField();
        if (wantIn && command.direction != 1) return InvalidField();
        if (!wantIn && command.direction != 2) return InvalidField();
        ata.dataIn = wantIn;
        ata.dataOut = !wantIn;
        ata.transferLength = expected;
        ata.data = command.dataOut;
    } else if (ata.protocol == 3 || ata.protocol == 8 || ata.protocol == 9) {
        if (tLength != 0 || command.transferLength != 0) return InvalidField();
    } else {
        return InvalidField();
    }
    AtaResult result = this->ata.Execute(ata);
    if (!result.ok) return AtaAborted(result);
    ScsiReply reply = ScsiReply::Good(result.data);
    if (reply.data.size() > command.transferLength) reply.data.resize(command.transferLength);
    return reply;
}

SimFataDisk::SimFataDisk() {
    vendor = "ATA";
    product = "WDC WD1002FBYS-0";
    revision = "0C03";
    serial = "";
    static const char kSignature[] = "EMULEX  BR-2401 BRIDGE";
    inquiryExtra[96] = Bytes(kSignature, kSignature + 22);
    ata.SetIdentityStrings("WDC WD1002FBYS-02A6B0", "WD-WMATV1234567", "03.00C06");
    ata.SetCapacity(1953525168ull);
}

ScsiReply SimFataDisk::Execute(const ScsiCommand& command) {
    // The bridge's identify page carries the ATA disk's IDENTIFY DEVICE block.
    if (command.cdb[0] == 0x4d && (command.cdb[2] & 0x3f) == 0x31) {
        Bytes page(4 + 512, 0);
        page[0] = 0x31;
        page[2] = 0x02;
        page[3] = 0x00;
        std::copy(ata.identify.begin(), ata.identify.end(), page.begin() + 4);
        std::size_t allocation = (std::size_t{command.cdb[7]} << 8) | command.cdb[8];
        if (page.size() > allocation) page.resize(allocation);
        return ScsiReply::Good(page);
    }
    if (command.cdb[0] == 0x3b && (command.cdb[1] & 0x1f) == 0x01 && command.cdb[2] == 0x06)
        return WriteCommandHead(command);
    if (command.cdb[0] == 0x3c && (command.cdb[1] & 0x1f) == 0x01 && command.cdb.size() == 10) {
        std::uint32_t length = (std::uint32_t{command.cdb[6]} << 16) | (std::uint32_t{command.cdb[7]} << 8) |
                               command.cdb[8];
        if (length != command.transferLength) return InvalidField();
        if (command.cdb[2] == 0x07) {
            if (!pendingDataIn || length != pendingData.size()) return InvalidField();
            pendingDataIn = false;
            return ScsiReply::Good(pendingData);
        }
        if (command.cdb[2] == 0x06) {
            if (length != 24) return InvalidField();
            if (!lastCommandOk) return ScsiReply::CheckFixed(0x0b, 0x00, 0x00);
            return ScsiReply::Good(statusBlock);
        }
        return InvalidField();
    }
    // The bridge does not translate ATA PASS-THROUGH.
    if (command.cdb[0] == 0x85) return ScsiReply::CheckFixed(0x05, 0x20, 0x00);
    return SimScsiDisk::Execute(command);
}

ScsiReply SimFataDisk::WriteCommandHead(const ScsiCommand& command) {
    const Bytes& out = command.dataOut;
    std::uint32_t length = (std::uint32_t{command.cdb[6]} << 16) | (std::uint32_t{command.cdb[7]} << 8) |
                           command.cdb[8];
    if (length != command.transferLength || out.size() != length || out.size() < 28) return InvalidField();
    if (out[0] != 0x75 || out[1] != 0x30) return InvalidField();
    std::uint8_t flags = out[3];
    bool fromDevice = (flags & 0x01) != 0;
    bool data = (flags & 0x02) != 0;
    std::uint32_t dataLength = (std::uint32_t{out[5]} << 16) | (std::uint32_t{out[6]} << 8) | out[7];
    if (data && !fromDevice && out.size() != 28 + dataLength) return InvalidField();
    if ((!data || fromDevice) && out.size() != 28) return InvalidField();
    AtaCommand ata;
    ata.features = static_cast<std::uint16_t>((out[8] << 8) | out[9]);
    ata.count = static_cast<std::uint16_t>((out[10] << 8) | out[11]);
    ata.device = out[12];
    ata.lba = std::uint64_t{out[15]} | (std::uint64_t{out[14]} << 8) | (std::uint64_t{out[13]} << 16) |
              (std::uint64_t{out[19]} << 24) | (std::uint64_t{out[18]} << 32) | (std::uint64_t{out[17]} << 40);
    ata.command = out[23];
    ata.protocol = (flags & 0x04) ? 4 : 6;
    ata.dataIn = data && fromDevice;
    ata.dataOut = data && !fromDevice;
    // The disk moves whole sectors; the bridge hands on what the head asked for.
    ata.transferLength = ata.dataIn ? std::uint32_t{ata.count} * 512u : (data ? dataLength : 0);
    if (ata.dataOut) ata.data.assign(out.begin() + 28, out.end());
    AtaResult result = this->ata.Execute(ata);
    lastCommandOk = result.ok;
    statusBlock.assign(24, 0);
    statusBlock[0] = result.status;
    statusBlock[1] = result.error;
    pendingDataIn = ata.dataIn && result.ok;
    pendingData = result.data;
    if (pendingDataIn) pendingData.resize(dataLength, 0);
    return ScsiReply::Good();
}

}  // namespace sim
