/*
 * Turns the raw sense bytes of a finished request into a small record, then into one simple class
 * and a text for it. Decoding reads what the pass-through left in the request, so it belongs after
 * the send. The filter sees only the decoded record.
 */
#include "device/sense.h"

#include <cstring>

#include "output/console.h"

// The record is cleared first, so a null request or any status but CHECK CONDITION leaves all
// zeros, which the filter turns into 0.
void scsi_do_sense_disect(const ScsiCmndIo* io, SenseDisect* sense) {
    *sense = SenseDisect{};
    if (io == nullptr || io->scsiStatus != kScsiStatusCheckCondition) return;
    const std::uint8_t* s = io->sense;
    std::uint64_t written = io->senseWritten;
    if (written > io->senseLength) written = io->senseLength;
    if (s != nullptr && written > 0) {
        std::uint8_t responseCode = s[0] & 0x7f;
        // Fixed format needs 15 bytes because the FRU code is byte 14.
        if ((responseCode == 0x70 || responseCode == 0x71) && written > 14) {
            sense->senseKey = s[2] & 0x0f;
            sense->asc = s[12];
            sense->ascq = s[13];
            sense->fru = s[14];
        } else if ((responseCode == 0x72 || responseCode == 0x73) && written > 7) {
            sense->senseKey = s[1] & 0x0f;
            sense->asc = s[2];
            sense->ascq = s[3];
        }
    }
    // A disk being formatted answers every command this way; it is not worth a line each.
    if (sense->senseKey == kSenseKeyNotReady && sense->asc == 0x04 && sense->ascq == 0x04) return;
    ConsolePrint("SENSE = 0x%02x,ASC = 0x%02x,ASCQ = 0x%02x,FRU = 0x%02x\n", sense->senseKey, sense->asc, sense->ascq,
                 sense->fru);
}

// Not ready with 04h/01h gives 7, while 04h/02h falls through to 1. Keys without a case, such as
// medium error (3), give 0, so 0 does not prove that the command succeeded.
int ScsiSimpleSenseFilter(const SenseDisect* sense) {
    switch (sense->senseKey) {
        case kSenseKeyNotReady:
            if (sense->asc == 0x3a) return kSimpleNoMedium;
            if (sense->asc == 0x04 && sense->ascq == 0x01) return kSimpleBecomingReady;
            return kSimpleNotReady;
        case kSenseKeyIllegalRequest:
            if (sense->asc == 0x20) return kSimpleUnsupportedOpcode;
            if (sense->asc == 0x24) return kSimpleUnsupportedField;
            if (sense->asc == 0x26) return kSimpleBadParameters;
            return kSimpleNoError;
        case kSenseKeyUnitAttention:
            return kSimpleUnitAttention;
        default:
            return kSimpleNoError;
    }
}

const char* ScsiErrString(int code) {
    // Negative codes are negated errno values: -22 yields the text for EINVAL.
    if (code < 0) return std::strerror(-code);
    switch (code) {
        case kSimpleNoError: return "no error";
        case kSimpleNotReady: return "device not ready";
        case kSimpleUnsupportedOpcode: return "unsupported scsi opcode";
        case kSimpleUnsupportedField: return "unsupported field in scsi command";
        case kSimpleBadParameters: return "badly formed scsi parameters";
        case kSimpleSanityFailed: return "scsi response fails sanity test";
        case kSimpleNoMedium: return "no medium present";
        case kSimpleBecomingReady: return "device will be ready soon";
        case kSimpleUnitAttention: return "unit attention reported, try again";
        default: return "unknown error";
    }
}
