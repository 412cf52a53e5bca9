// The self-defined ATA command (-f x): a command typed as hexadecimal register text, with
// optional data in or out.
#pragma once

#include <cstdint>

#include "device/ata_passthrough.h"

// 16 characters (8 bytes, 28-bit form) or 24 characters (12 bytes, 48-bit form); 0 or 1.
int analyseAtaCommand(const char* text, AtaCmdFis* command);

// direction 'r' (data in), 'w' (data out from dataText) or 'n' (no data); timeout in seconds,
// 0 for the pass-through default. Returns 0 when the command was sent and succeeded.
int SendUserAtaCommand(int fd, const char* commandText, char direction, std::uint32_t length, const char* dataText,
                       std::uint32_t timeout);
