// Sense data decoding and the simple error codes every command builder returns.
#pragma once

#include <cstdint>

#include "device/sg_io.h"

struct SenseDisect {
    std::uint8_t reserved = 0;
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::uint8_t fru = 0;
};

enum SimpleError : int {
    kSimpleNoError = 0,
    kSimpleNotReady = 1,
    kSimpleUnsupportedOpcode = 2,
    kSimpleUnsupportedField = 3,
    kSimpleBadParameters = 4,
    kSimpleSanityFailed = 5,
    kSimpleNoMedium = 6,
    kSimpleBecomingReady = 7,
    kSimpleUnitAttention = 8,
};

constexpr std::uint8_t kSenseKeyRecoveredError = 1;
constexpr std::uint8_t kSenseKeyNotReady = 2;
constexpr std::uint8_t kSenseKeyIllegalRequest = 5;
constexpr std::uint8_t kSenseKeyUnitAttention = 6;

// Fills the record from the request's sense data after CHECK CONDITION and prints the
// SENSE line (not for a disk that reports a format in progress).
void scsi_do_sense_disect(const ScsiCmndIo* io, SenseDisect* sense);

int ScsiSimpleSenseFilter(const SenseDisect* sense);

const char* ScsiErrString(int code);
