/*
 * Turns typed register text into an ATA command, sends it and dumps the data that comes back. The
 * command text, and for a write the data text, must parse before anything reaches the disk. A
 * single buffer serves either direction.
 */
#include "ata/self_defined.h"

#include <cstring>
#include <vector>

#include "ata/hex_data.h"
#include "output/console.h"
#include "output/oplog.h"

int analyseAtaCommand(const char* text, AtaCmdFis* command) {
    if (text == nullptr) {
        LOG_ERR("The variable i is nullptr!\n");
        return 1;
    }
    std::size_t length = std::strlen(text);
    // Two digits make a byte, so these are the 8-byte and 12-byte forms.
    if (length != 16 && length != 24) {
        ConsolePrint("cdb length error!\n");
        return 1;
    }
    std::uint8_t b[12] = {};
    for (std::size_t i = 0; i < length; i += 2) {
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            ConsolePrint("cdb input not hex\n");
            return 1;
        }
        // "ec" gives 14 and 12, so 0xec. The command is filled in only after all digits pass, so
        // bad text leaves it untouched.
        b[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
    }
    std::uint16_t features = 0;
    std::uint16_t count = 0;
    std::uint64_t lba = 0;
    std::uint8_t device = 0;
    std::uint8_t code = 0;
    if (length == 24) {
        features = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
        count = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
        // The LBA is typed highest byte first: 00 00 00 00 01 00 gives 256.
        for (int i = 4; i <= 9; ++i) lba = (lba << 8) | b[i];
        device = b[10];
        code = b[11];
    } else {
        features = b[0];
        count = b[1];
        for (int i = 2; i <= 5; ++i) lba = (lba << 8) | b[i];
        device = b[6];
        code = b[7];
    }
    *command = AtaCmdFis::Make(code, features, count, lba, device);
    return 0;
}

namespace {

void PrintSectors(const std::uint8_t* data, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        if (i % 512 == 0) ConsolePrint("\nsector %d\n", static_cast<int>(i / 512));
        // Offsets restart in each sector: byte 528 is sector 1, row 16.
        if (i % 16 == 0) ConsolePrint("\n%3d: ", static_cast<int>(i % 512));
        ConsolePrint("%02x ", data[i]);
    }
    ConsolePrint("\n");
}

}  // namespace

int SendUserAtaCommand(int fd, const char* commandText, char direction, std::uint32_t length, const char* dataText,
                       std::uint32_t timeout) {
    AtaCmdFis command;
    std::vector<std::uint8_t> buffer;
    // With a length of 0 or another direction the buffer stays empty and the command goes out with
    // a null pointer and length 0.
    bool withData = length > 0 && (direction == 'r' || direction == 'w');
    if (withData) buffer.assign(length, 0);
    if (analyseAtaCommand(commandText, &command) != 0) {
        ConsolePrint("Command format error!\n");
        return 1;
    }
    if (withData && direction == 'w' && ParseHexData(dataText, buffer.data(), buffer.size()) != 0) {
        ConsolePrint("data out format error!\n");
        return 1;
    }
    int status = AtaSendUserCommand(fd, &command, withData ? buffer.data() : nullptr,
                                    withData ? length : 0, timeout);
    if (status != 0) {
        ConsolePrint("send user command failed! !\n");
        // The pass-through status is handed on unchanged, and no data is printed.
        return status;
    }
    if (withData && direction == 'r') PrintSectors(buffer.data(), length);
    return 0;
}
