// The SCSI command builders that identification needs. Each fills one request, sends it
// and turns the outcome into one result: 0, a sense class 1..8, 5 for a response that fails
// the builder's own check, -22 for a length a CDB cannot carry, -5 for a LOG SENSE length
// the buffer cannot hold, or the pass-through's own result.
#pragma once

#include <cstdint>

#include "device/sense.h"
#include "device/sg_io.h"

constexpr std::uint32_t kSenseBufferSize = 32;

// Send, decode, filter: the pass-through result when it is not 0, else the sense class.
// After a refused command (7 with CHECK CONDITION) the sense class decides when it is one
// of 1..8, so callers can react to "unsupported opcode" or "unit attention"; any other
// refusal (a medium or hardware error) stays 7.
int ScsiSendCommand(int fd, ScsiCmndIo* io);

int scsiStdInquiry(int fd, std::uint8_t* buffer, int length);
int scsiInquiryVpd(int fd, int page, std::uint8_t* buffer, int length);
int scsiStdGetCapacity10(int fd, std::uint8_t* buffer, int length);
int scsiStdGetCapacity16(int fd, std::uint8_t* buffer, int length);
// LOG SENSE of the current cumulative values; knownLength 0 discovers the page length first.
int scsiLogPageRead(int fd, int page, std::uint8_t* buffer, int bufferLength, int knownLength);
