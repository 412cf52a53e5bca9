// Hexadecimal text typed on the command line (commands and data of self-defined commands).
#pragma once

#include <cstddef>
#include <cstdint>

// Pairs of hexadecimal digits into bytes from the start of the buffer; 0, or 1 with a message.
int ParseHexData(const char* text, std::uint8_t* buffer, std::size_t bufferLength);

// Value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
