/*
 * Turns hexadecimal text into bytes, checking pointers, even length and room in the buffer before
 * any byte is written.
 */
#include "ata/hex_data.h"

#include <cstring>

#include "output/console.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int ParseHexData(const char* text, std::uint8_t* buffer, std::size_t bufferLength) {
    if (text == nullptr || buffer == nullptr) {
        ConsolePrint("error: output data is NULL!\n");
        return 1;
    }
    std::size_t length = std::strlen(text);
    if (length % 2 != 0) {
        ConsolePrint("error: output data is no integrity!\n");
        return 1;
    }
    if (length / 2 > bufferLength) {
        ConsolePrint("error: output data is too long!\n");
        return 1;
    }
    // Digits are checked pair by pair, so a bad one leaves the earlier bytes already stored:
    // "1fzz" writes 0x1f and then returns 1. Empty text writes nothing and returns 0.
    for (std::size_t i = 0; i < length; i += 2) {
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            ConsolePrint("output data is not hex\n");
            return 1;
        }
        buffer[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return 0;
}
