// Mode page settings: every change is one read-modify-write of one page (MODE SENSE of the
// current values, one field changed, MODE SELECT back), and every position inside the mode
// data is checked against the bytes the disk really returned before it is read or written.
#pragma once

#include <cstdint>
#include <memory>

// One field of a mode page: `byte` is its offset from the start of the page. A writeMask of 0
// is the 16-bit big-endian field at byte and byte + 1; otherwise the bits of writeMask are
// replaced by those of value, and checkMask are the bits that tell the setting.
struct ModeFieldEdit {
    int byte = 0;
    std::uint8_t writeMask = 0;
    std::uint8_t checkMask = 0;
    std::uint32_t value = 0;
};

// Where the first page lies in MODE SENSE data of the 6- or 10-byte form of which `available`
// bytes were received: the page must be the one asked for (subpage < 0: a page without
// subpages), follow a block descriptor of a valid length, and hold the bytes up to fieldEnd;
// with wholePage also lie wholly inside the data. The offset, or -1.
int LocateModePage(const std::uint8_t* data, int available, int form, int page, int subpage, int fieldEnd,
                   bool wholePage);

// The bytes of MODE SENSE data that are both received and described by its own header.
int ModeDataAvailable(const std::uint8_t* data, int received, int bufferLength, int form);

// A page read whole with MODE SENSE (10): first its 8-byte header, then mode data length + 2.
struct ModePageData {
    std::unique_ptr<std::uint8_t[]> bytes;
    int length = 0;     // the buffer: mode data length + 2 of the header read
    int available = 0;  // bytes received and described
};
enum class ModeReadStep { kNone, kHeader, kAllocation, kWhole };
// With longLba, LLBAA follows the last LBA (scsiModePageReadLong); otherwise plain MODE SENSE (10).
int ReadModePage10(int fd, int page, bool longLba, std::uint64_t lastLba, ModePageData* data,
                   ModeReadStep* failedStep);

// The pre-scan switch (EN_PS of the background control subpage) and READY LED MEANING of the
// protocol specific port page: 0 done (or already so), 4 not changeable, 5 a response that
// fails the checks, else the failing command's result.
int scsiSetPreScan(int fd, int enable);
int scsiSetReadyLedMeaning(int fd, int set);

// Write cache (WCE of the caching page): 0 or 1.
int scsiEnableWriteCache(int fd, int enable);
// MRIE of the informational exceptions control page: 0 or the failing result.
int scsiSetIELogMRIE(int fd, std::uint32_t value);
// The read-write error recovery page: recovery time limit, and bit `bit` of byte 2.
int scsiReadWriteErrRecoveryERC(int fd, std::uint32_t value);
int scsiReadWriteErrRecoveryByte2(int fd, int bit, std::uint32_t value);

// Readers of single fields: 0 with the value, else non-zero (messages printed).
int scsiGetWriteCacheState(int fd, int* enabled);
int scsiGetIELogMRIE(int fd, std::uint32_t* mrie);
int scsiGetRecoveryTimeLimit(int fd, std::uint32_t* limit);

// Field change inside a located page, and the test of it.
void ApplyModeField(std::uint8_t* page, const ModeFieldEdit& edit);
bool ModeFieldMatches(const std::uint8_t* page, const ModeFieldEdit& edit);
