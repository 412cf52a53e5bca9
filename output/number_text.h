// Numbers typed on the command line: decimal, or hexadecimal after "0x"/"0X". Shared by the
// option parser and by the operations that read numbers out of option texts; they live here
// because refusing a text prints or logs a message.
#pragma once

#include <cstdint>

// Reads digits from text until the first one that is not a digit of the base, wrapping in
// 64 bits. Base 0: 16 when "0x" is followed by a hexadecimal digit, otherwise 10 (a leading
// zero never means octal). *end (when end is not null) points past the last digit read.
std::uint64_t simple_strtoul(const char* text, const char** end, unsigned base);

// 0 and *value set when text is a whole number (an empty text reads as 0); -1 and *value
// untouched otherwise. A number that does not fit 64 bits is refused, not wrapped.
int validpara(const char* text, std::uint64_t* value);

// validpara for the format mode, whose words are also refused above 1024 characters.
constexpr unsigned long kFormatParameterMaxLength = 1024;
int validparaFormat(const char* text, std::uint64_t* value);

// A cylinder/head/sector address, hexadecimal only ("0x..."); prints the expected form when
// the text is something else.
int validparaforchs(const char* text, std::uint64_t* value);
