/*
 * Reads SCSI mode pages, checks where a field lies in the answer, and changes single fields by
 * sending the changed page back with MODE SELECT. Two ways lead there: SwitchModePage works in a
 * fixed buffer with 6- or 10-byte commands and asks first whether the field may be changed, while
 * ChangeModePageLong reads the page whole in two 10-byte commands. Both rely on ModeDataAvailable
 * for the number of bytes that count and on LocateModePage for an offset at which the field is
 * inside them. ApplyModeField and ModeFieldMatches test no bounds, so they may run only after
 * that.
 */
#include "scsi/mode_pages.h"

#include <cstring>
#include <new>
#include <span>

#include "common/bytes.h"
#include "device/scsi_commands.h"
#include "output/console.h"
#include "output/oplog.h"

namespace {

// With the largest header (8) and block descriptor (16) that LocateModePage accepts, 40 bytes are
// left for the page. A longer one fails its whole-page check instead of being sent back cut off.
constexpr int kSwitchBufferSize = 64;
constexpr int kPreScanPage = 0x1c;
constexpr int kPreScanSubpage = 0x01;
constexpr int kPortPage = 0x19;
constexpr int kCachingPage = 0x08;
constexpr int kInfoExceptionsPage = 0x1c;
constexpr int kRecoveryPage = 0x01;
// Holds the 8-byte header, an 8-byte block descriptor and the first 4 bytes of the page, enough
// for the write cache bit in page byte 2.
constexpr int kWriteCacheProbeLength = 20;

// Indexed by bit number in byte 2 of the recovery page: bit 0 is DCR and bit 7 is AWRE.
constexpr const char* kRecoveryBitNames[8] = {"DCR", "DTE", "PER", "EER", "RC", "TB", "ARRE", "AWRE"};

// Takes the command size, 6 or 10, which is called form throughout.
int HeaderLength(int form) { return form == 10 ? 8 : 4; }

// A setting that the pre-scan and ready LED sequences change: the page, how its length is
// judged, and the field.
struct ModeSwitch {
    // Name under which a failure is logged.
    const char* function;
    int page;
    int subpage;          // -1: a page without subpages
    int minLengthByte;    // offset from the page start of the length byte that is judged
    int minLength;
    ModeFieldEdit edit;
};

int ReadSwitchPage(int fd, const ModeSwitch& sw, int form, int control, std::uint64_t lastLba,
                   std::uint8_t* buffer, int* received) {
    // The buffer must hold kSwitchBufferSize bytes. It is cleared before each read, because a
    // second attempt may reuse what a refused command left.
    std::memset(buffer, 0, kSwitchBufferSize);
    if (form == 6) {
        if (sw.subpage >= 0)
            return scsiModeSubpageRead6(fd, sw.page, sw.subpage, control, buffer, kSwitchBufferSize, received);
        // The 6-byte commands take no last LBA; only the 10-byte calls below need it.
        return scsiModePageRead6(fd, sw.page, control, buffer, kSwitchBufferSize, received);
    }
    if (sw.subpage >= 0)
        return scsiModeSubpageRead10(fd, sw.page, sw.subpage, control, buffer, kSwitchBufferSize, lastLba,
                                     received);
    return scsiModePageReadLong(fd, sw.page, control, buffer, kSwitchBufferSize, lastLba, received);
}

// The page inside a switch buffer, judged as the sequence specifies; -1 when it fails.
int LocateSwitchPage(const ModeSwitch& sw, const std::uint8_t* buffer, int available, int form) {
    int offset = scsiModePageOffset(buffer, available, form);
    if (offset < 0) return -1;
    // The minimum is judged on a single length byte, and that byte must itself have been received
    // before it is read.
    if (offset + sw.minLengthByte >= available || buffer[offset + sw.minLengthByte] < sw.minLength) return -1;
    // Repeats the search with the strict checks: page code, subpage, field and the complete page,
    // since this buffer is later the parameter list of the select.
    return LocateModePage(buffer, available, form, sw.page, sw.subpage, sw.edit.byte + 1, true);
}

// Sets one field in up to three commands after the capacity read: current values, changeable mask,
// select. It returns 0 without a select when the disk already holds the value, and otherwise the
// first failure or the result of the select.
int SwitchModePage(int fd, const ModeSwitch& sw) {
    std::uint64_t lastLba = 0;
    int status = scsiGetMaxLba(fd, &lastLba);
    if (status != 0) {
        ConsolePrint("Get max lba failed!\n");
        VorlinqLogERR_Other(1, sw.function, __LINE__, "Get max lba failed!\n");
        return status;
    }
    int ModeCmdSize = 6;
    std::uint8_t current[kSwitchBufferSize];
    int received = 0;
    // Disks whose last LBA needs more than 32 bits go straight to the 10-byte command; smaller
    // ones try the 6-byte one first.
    if (lastLba < 0xffffffffull) {
        status = ReadSwitchPage(fd, sw, ModeCmdSize, kModeCurrent, lastLba, current, &received);
        // Only an unsupported opcode leads to the second attempt, other failures are returned.
        // ModeCmdSize keeps the form that worked, and the mask read and the select must use the
        // same one, as their headers differ.
        if (status == kSimpleUnsupportedOpcode) {
            ModeCmdSize = 10;
            status = ReadSwitchPage(fd, sw, ModeCmdSize, kModeCurrent, lastLba, current, &received);
        }
    } else {
        ModeCmdSize = 10;
        status = ReadSwitchPage(fd, sw, ModeCmdSize, kModeCurrent, lastLba, current, &received);
    }
    if (status != 0) return status;
    int available = ModeDataAvailable(current, received, kSwitchBufferSize, ModeCmdSize);
    int offset = LocateSwitchPage(sw, current, available, ModeCmdSize);
    if (offset < 0) return kSimpleSanityFailed;
    if (ModeFieldMatches(current + offset, sw.edit)) return 0;

    // In the changeable values a 1 bit marks a bit that the disk lets an initiator change.
    std::uint8_t changeable[kSwitchBufferSize];
    int changeableReceived = 0;
    status = ReadSwitchPage(fd, sw, ModeCmdSize, kModeChangeable, lastLba, changeable, &changeableReceived);
    if (status != 0) return status;
    int changeableAvailable = ModeDataAvailable(changeable, changeableReceived, kSwitchBufferSize, ModeCmdSize);
    // The mask is only looked at and not sent back, so the field is enough and the page need not
    // be complete.
    int changeableOffset = LocateModePage(changeable, changeableAvailable, ModeCmdSize, sw.page, sw.subpage,
                                          sw.edit.byte + 1, false);
    if (changeableOffset < 0) return kSimpleSanityFailed;
    // Every bit of checkMask must be changeable. For the ready LED the mask is 0x10, so a
    // changeable byte of 0x00 ends here with kSimpleBadParameters before anything is written.
    if ((changeable[changeableOffset + sw.edit.byte] & sw.edit.checkMask) != sw.edit.checkMask)
        return kSimpleBadParameters;

    // The parameter list is what the disk described and returned, never more.
    int selectLength = available;
    // Bit 7 of the first page byte (PS) says that the disk can save the page, and saving is
    // requested only then. It has to be read before the next line clears it.
    int save = (current[offset] & 0x80) != 0 ? 1 : 0;
    // PS is reserved in MODE SELECT data and must be sent as 0: a first byte of 0x99 gives save 1
    // and goes out as 0x19.
    current[offset] &= 0x7f;
    ApplyModeField(current + offset, sw.edit);
    if (ModeCmdSize == 10) return scsiModePageWrite10(fd, save, current, selectLength);
    return scsiModePageWrite6(fd, save, current, selectLength);
}

// The console texts for the steps of ReadModePage10 that can fail. The whole text also serves for
// an answer that came but did not pass LocateModePage.
struct PageTexts {
    const char* header;
    const char* allocation;
    const char* whole;
};

void PrintReadFailure(const PageTexts& texts, ModeReadStep step) {
    switch (step) {
        case ModeReadStep::kHeader: ConsolePrint("%s", texts.header); break;
        case ModeReadStep::kAllocation: ConsolePrint("%s", texts.allocation); break;
        case ModeReadStep::kWhole: ConsolePrint("%s", texts.whole); break;
        case ModeReadStep::kNone: break;
    }
}

// The status is handed on after the failure was printed and logged under the caller's name, so
// callers need no text of their own.
int ReportedMaxLba(int fd, const char* function, std::uint64_t* lastLba) {
    int status = scsiGetMaxLba(fd, lastLba);
    if (status != 0) {
        ConsolePrint("Get max lba failed!\n");
        VorlinqLogERR_Other(1, function, __LINE__, "Get max lba failed!\n");
    }
    return status;
}

// Reads the page whole (LLBAA by the last LBA), locates it with the field inside, changes the
// field and selects the page back. A response failing the checks prints the whole-read text.
// `selected` tells whether the failure (if any) is the MODE SELECT's.
int ChangeModePageLong(int fd, int page, const PageTexts& texts, const ModeFieldEdit& edit, int save,
                       std::uint64_t lastLba, bool* selected) {
    *selected = false;
    ModePageData data;
    ModeReadStep step = ModeReadStep::kNone;
    int status = ReadModePage10(fd, page, true, lastLba, &data, &step);
    if (status != 0) {
        PrintReadFailure(texts, step);
        return status;
    }
    // A writeMask of 0 stands for a 16-bit field, which ends one byte later: byte 10 gives an end
    // of 12, and a masked field in byte 2 gives 3.
    int fieldEnd = edit.byte + (edit.writeMask == 0 ? 2 : 1);
    // The page has to be complete because all of it is sent back, not just the field.
    int offset = LocateModePage(data.bytes.get(), data.available, 10, page, -1, fieldEnd, true);
    if (offset < 0) {
        ConsolePrint("%s", texts.whole);
        return kSimpleSanityFailed;
    }
    ApplyModeField(data.bytes.get() + offset, edit);
    *selected = true;
    // Sends the bytes that count, which can be fewer than the length the header announced.
    return scsiModePageWrite10(fd, save, data.bytes.get(), data.available);
}

// After a successful select: does the disk now hold the value? 0 yes, 1 no, -1 unreadable.
int ReadBackModeField(int fd, int page, const ModeFieldEdit& edit, std::uint64_t lastLba) {
    // A fresh read is needed, as a disk may accept the select and yet keep or round the old value;
    // the buffer that was sent would prove nothing.
    ModePageData data;
    ModeReadStep step = ModeReadStep::kNone;
    if (ReadModePage10(fd, page, true, lastLba, &data, &step) != 0) return -1;
    int fieldEnd = edit.byte + (edit.writeMask == 0 ? 2 : 1);
    int offset = LocateModePage(data.bytes.get(), data.available, 10, page, -1, fieldEnd, false);
    if (offset < 0) return -1;
    return ModeFieldMatches(data.bytes.get() + offset, edit) ? 0 : 1;
}

const PageTexts kRecoveryTexts = {
    "Scsi Get Read-Write Error Recovery Mode Page failed!\n",
    "Alloc a new buffer failed!\n",
    "Scsi Get Read-Write Error Recovery Mode Page failed!\n",
};

const PageTexts kInfoExceptionsTexts = {
    "scsi get the length of IE Log failed.\n",
    "Alloc a new buffer failed.\n",
    "scsi get IE Log failed.\n",
};

}  // namespace

// Gives how many bytes of an answer may be looked at: the smallest of what came, what the buffer
// holds and what the header describes.
int ModeDataAvailable(const std::uint8_t* data, int received, int bufferLength, int form) {
    int available = received < bufferLength ? received : bufferLength;
    // Without a complete header there is no length to read, so the received count is returned, or
    // 0 if it is negative. LocateModePage then refuses it as too short.
    if (data == nullptr || available < HeaderLength(form)) return available < 0 ? 0 : available;
    // The length field does not count itself, which is 2 bytes in the 10-byte form and 1 in the
    // other. A 10-byte header starting 00 22 describes 34 + 2 = 36 bytes, so 36 of 64 received
    // bytes count.
    int described = form == 10 ? bytes::GetBe16(std::span<const std::uint8_t>(data, 2), 0) + 2 : data[0] + 1;
    return described < available ? described : available;
}

// Returns the offset of the page from the start of the answer, or -1. A subpage of -1 asks for a
// page without subpages; fieldEnd is the offset just behind the wanted field, counted from the
// page start. With a 10-byte header and one 8-byte descriptor the result is 16.
int LocateModePage(const std::uint8_t* data, int available, int form, int page, int subpage, int fieldEnd,
                   bool wholePage) {
    int headerLength = HeaderLength(form);
    if (data == nullptr || available < headerLength) return -1;
    int descriptorLength = 0;
    bool longLba = false;
    if (form == 10) {
        descriptorLength = bytes::GetBe16(std::span<const std::uint8_t>(data, 8), 6);
        longLba = (data[4] & 0x01) != 0;
    } else {
        descriptorLength = data[3];
    }
    // Accepts no descriptor or exactly one, 8 bytes for short and 16 for long LBAs. The 6-byte
    // header has no long LBA flag, so there only 0 and 8 pass.
    bool validDescriptor = descriptorLength == 0 || (descriptorLength == 8 && !longLba) ||
                           (descriptorLength == 16 && longLba);
    if (!validDescriptor) return -1;
    int offset = headerLength + descriptorLength;
    // The page code and length bytes must be there before they are read.
    if (offset + 2 > available) return -1;
    // The upper two bits are flags, not part of the code: 0x88 is still page 0x08.
    if ((data[offset] & 0x3f) != (page & 0x3f)) return -1;
    // Bit 6 (SPF) tells the two page headers apart. With it the header has 4 bytes and a 16-bit
    // length, without it 2 bytes and an 8-bit length, and neither length counts its header.
    bool subpageFormat = (data[offset] & 0x40) != 0;
    int pageLength = 0;
    if (subpage >= 0) {
        if (!subpageFormat || data[offset + 1] != subpage || offset + 4 > available) return -1;
        pageLength = bytes::GetBe16(std::span<const std::uint8_t>(data + offset, 4), 2) + 4;
    } else {
        if (subpageFormat) return -1;
        pageLength = data[offset + 1] + 2;
    }
    // The field must end inside the page by the page's own length and also inside the bytes that
    // count; either one alone could let a read run into something else.
    if (fieldEnd > pageLength || offset + fieldEnd > available) return -1;
    if (wholePage && offset + pageLength > available) return -1;
    return offset;
}

// The header read tells the total length, then a buffer of that size takes the full answer, owned
// by `data`. On failure failedStep names the step so that the caller can choose its text. Callers
// must go by data->available, since the second answer can be shorter than data->length.
int ReadModePage10(int fd, int page, bool longLba, std::uint64_t lastLba, ModePageData* data,
                   ModeReadStep* failedStep) {
    *failedStep = ModeReadStep::kNone;
    std::uint8_t header[8] = {};
    int received = 0;
    int status = longLba ? scsiModePageReadLong(fd, page, kModeCurrent, header, sizeof header, lastLba, &received)
                         : scsiModePageRead10(fd, page, kModeCurrent, header, sizeof header, &received);
    // A short header would leave zeros in the length field, so it counts as a failure even though
    // the command succeeded.
    if (status == 0 && received < static_cast<int>(sizeof header)) status = kSimpleSanityFailed;
    int length = bytes::GetBe16(std::span<const std::uint8_t>(header), 0) + 2;
    // A total below the header's own 8 bytes contradicts itself: a length field of 5 gives 7 and
    // is refused.
    if (status == 0 && length < static_cast<int>(sizeof header)) status = kSimpleSanityFailed;
    if (status != 0) {
        *failedStep = ModeReadStep::kHeader;
        return status;
    }
    // The non-throwing form turns a lack of memory into the kAllocation step, and the trailing
    // parentheses clear the buffer.
    data->bytes.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]());
    if (!data->bytes) {
        *failedStep = ModeReadStep::kAllocation;
        return 1;
    }
    data->length = length;
    status = longLba ? scsiModePageReadLong(fd, page, kModeCurrent, data->bytes.get(), length, lastLba, &received)
                     : scsiModePageRead10(fd, page, kModeCurrent, data->bytes.get(), length, &received);
    if (status != 0) {
        *failedStep = ModeReadStep::kWhole;
        return status;
    }
    data->available = ModeDataAvailable(data->bytes.get(), received, length, 10);
    return 0;
}

// Changes the field in place and leaves its neighbours alone. With mask 0x04 and value 0, a byte
// of 0x14 becomes 0x10. The 16-bit form stores the value big-endian.
void ApplyModeField(std::uint8_t* page, const ModeFieldEdit& edit) {
    if (edit.writeMask == 0) {
        bytes::PutBe16(std::span<std::uint8_t>(page + edit.byte, 2), 0, static_cast<std::uint16_t>(edit.value));
        return;
    }
    page[edit.byte] = static_cast<std::uint8_t>((page[edit.byte] & ~edit.writeMask) | (edit.value & edit.writeMask));
}

// The 16-bit form compares the low 16 bits, the part that ApplyModeField stores. The one-byte form
// goes by checkMask, so bits outside it may differ.
bool ModeFieldMatches(const std::uint8_t* page, const ModeFieldEdit& edit) {
    if (edit.writeMask == 0)
        return bytes::GetBe16(std::span<const std::uint8_t>(page + edit.byte, 2), 0) == (edit.value & 0xffff);
    return (page[edit.byte] & edit.checkMask) == (edit.value & edit.checkMask);
}

int scsiSetPreScan(int fd, int enable) {
    // The field is in byte 5. This page has the 4-byte subpage header, so the length is judged by
    // byte 3, and the minimum of 12 means a page of 16 bytes.
    ModeSwitch sw{"scsiSetPreScan", kPreScanPage, kPreScanSubpage, 3, 12,
                    ModeFieldEdit{5, 0xff, 0x01, enable != 0 ? 1u : 0u}};
    return SwitchModePage(fd, sw);
}

int scsiSetReadyLedMeaning(int fd, int set) {
    // Here the length is in byte 1 and must be at least 6, which makes a page of 8 bytes. The
    // setting is bit 4 of byte 2.
    ModeSwitch sw{"scsiSetReadyLedMeaning", kPortPage, -1, 1, 6,
                    ModeFieldEdit{2, 0x10, 0x10, set != 0 ? 0x10u : 0u}};
    return SwitchModePage(fd, sw);
}

int scsiEnableWriteCache(int fd, int enable) {
    if (enable != 0 && enable != 1) {
        ConsolePrint("enable /disable type error\n");
        return 1;
    }
    std::uint64_t lastLba = 0;
    if (ReportedMaxLba(fd, "scsiEnableWriteCache", &lastLba) != 0) return 1;
    const PageTexts texts = {"scsi get caching mode log header failed\n", "Malloc a new buffer failed!\n",
                             "scsi get caching mode log failed\n"};
    // The write cache enable bit is bit 2 of byte 2, so on is 0x04 and not 1.
    ModeFieldEdit edit{2, 0x04, 0x04, enable != 0 ? 0x04u : 0u};
    bool selected = false;
    // The argument 1 asks the disk to save the page, so the setting outlasts a power cycle; the
    // other callers of ChangeModePageLong pass 0.
    if (ChangeModePageLong(fd, kCachingPage, texts, edit, 1, lastLba, &selected) != 0) {
        // Read failures have been printed by ChangeModePageLong; only a failed select still needs
        // its text.
        if (selected) ConsolePrint("scsi set caching mode Log failed\n");
        return 1;
    }
    return 0;
}

int scsiSetIELogMRIE(int fd, std::uint32_t value) {
    std::uint64_t lastLba = 0;
    int status = ReportedMaxLba(fd, "scsiSetIELogMRIE", &lastLba);
    if (status != 0) return status;
    // MRIE is the low four bits of byte 3. Setting 6 turns 0x83 into 0x86, so the flags in the
    // upper half stay as they were.
    ModeFieldEdit edit{3, 0x0f, 0x0f, value};
    bool selected = false;
    status = ChangeModePageLong(fd, kInfoExceptionsPage, kInfoExceptionsTexts, edit, 0, lastLba, &selected);
    if (status != 0 && selected) ConsolePrint("scsi select IE log page failed.\n");
    return status;
}

int scsiReadWriteErrRecoveryERC(int fd, std::uint32_t value) {
    std::uint64_t lastLba = 0;
    if (ReportedMaxLba(fd, "scsiReadWriteErrRecoveryERC", &lastLba) != 0) return 1;
    // Zero masks choose the 16-bit form, here bytes 10 and 11 of the recovery page.
    ModeFieldEdit edit{10, 0, 0, value};
    int shown = static_cast<int>(value);
    bool selected = false;
    if (ChangeModePageLong(fd, kRecoveryPage, kRecoveryTexts, edit, 0, lastLba, &selected) != 0) {
        if (selected) ConsolePrint("Set ERC register value = %d failed!\n", shown);
        return 1;
    }
    // A select that succeeded is not yet a success: only a read-back with the same value returns
    // 0, while a different value and an unreadable page both return 1 with their own texts.
    switch (ReadBackModeField(fd, kRecoveryPage, edit, lastLba)) {
        case 0: ConsolePrint("Set ERC register value = %d successfully!\n", shown); return 0;
        case 1: ConsolePrint("Set ERC register value = %d failed, the disk not support the value!\n", shown); return 1;
        default:
            ConsolePrint("Send the cmd to set ERC register value = %d successfully, but read failed!\n", shown);
            return 1;
    }
}

int scsiReadWriteErrRecoveryByte2(int fd, int bit, std::uint32_t value) {
    if (value != 0 && value != 1) {
        ConsolePrint("Wrong value!The value must be 0 or 1\n");
        return 1;
    }
    // Guards the shift below as well as the index into kRecoveryBitNames.
    if (bit < 0 || bit > 7) {
        ConsolePrint("Wrong flag! The flag must be 0 =< value =< 7\n");
        return 1;
    }
    std::uint64_t lastLba = 0;
    if (ReportedMaxLba(fd, "scsiReadWriteErrRecoveryByte2", &lastLba) != 0) return 1;
    std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
    // The value is moved to its bit: bit 5 (TB) with value 1 gives mask 0x20 and value 0x20, with
    // value 0 the same mask and 0.
    ModeFieldEdit edit{2, mask, mask, value << bit};
    const char* name = kRecoveryBitNames[bit];
    int shown = static_cast<int>(value);
    bool selected = false;
    if (ChangeModePageLong(fd, kRecoveryPage, kRecoveryTexts, edit, 0, lastLba, &selected) != 0) {
        if (selected) ConsolePrint("Set %s value = %d failed!\n", name, shown);
        return 1;
    }
    switch (ReadBackModeField(fd, kRecoveryPage, edit, lastLba)) {
        case 0: ConsolePrint("Set %s value = %d successfully!\n", name, shown); return 0;
        case 1: ConsolePrint("Set %s value = %d failed, the disk not support the value!\n", name, shown); return 1;
        default:
            ConsolePrint("Send the cmd to set %s value = %d successfully, but read failed!\n", name, shown);
            return 1;
    }
}

// One short read is enough, as only a single bit is wanted. `enabled` is written only on success.
int scsiGetWriteCacheState(int fd, int* enabled) {
    std::uint8_t buffer[kWriteCacheProbeLength] = {};
    int received = 0;
    int status = scsiModePageRead10(fd, kCachingPage, kModeCurrent, buffer, sizeof buffer, &received);
    int offset = -1;
    if (status == 0) {
        int available = ModeDataAvailable(buffer, received, sizeof buffer, 10);
        // The page may be cut off by the small buffer, so only the first 3 bytes are required.
        // Behind an 8-byte descriptor the page starts at 16 and the flag byte is at 18, inside the
        // 20.
        offset = LocateModePage(buffer, available, 10, kCachingPage, -1, 3, false);
    }
    if (status != 0 || offset < 0) {
        ConsolePrint("scsi get caching mode log failed\n");
        // The command may have succeeded with an unusable answer; its status of 0 must not be
        // passed on as success then.
        return status != 0 ? status : kSimpleSanityFailed;
    }
    *enabled = (buffer[offset + 2] & 0x04) != 0 ? 1 : 0;
    return 0;
}

int scsiGetIELogMRIE(int fd, std::uint32_t* mrie) {
    ModePageData data;
    ModeReadStep step = ModeReadStep::kNone;
    // Without the long LBA form the last LBA is not used, so no capacity read is needed and 0
    // stands in its place.
    int status = ReadModePage10(fd, kInfoExceptionsPage, false, 0, &data, &step);
    if (status != 0) {
        PrintReadFailure(kInfoExceptionsTexts, step);
        return status;
    }
    // A field end of 4 covers byte 3. The page is not written back, so it need not be complete.
    int offset = LocateModePage(data.bytes.get(), data.available, 10, kInfoExceptionsPage, -1, 4, false);
    if (offset < 0) {
        ConsolePrint("%s", kInfoExceptionsTexts.whole);
        return kSimpleSanityFailed;
    }
    *mrie = data.bytes[static_cast<std::size_t>(offset) + 3] & 0x0f;
    return 0;
}

int scsiGetRecoveryTimeLimit(int fd, std::uint32_t* limit) {
    ModePageData data;
    ModeReadStep step = ModeReadStep::kNone;
    int status = ReadModePage10(fd, kRecoveryPage, false, 0, &data, &step);
    if (status != 0) {
        PrintReadFailure(kRecoveryTexts, step);
        return status;
    }
    // The limit takes bytes 10 and 11, hence an end of 12, the same that ChangeModePageLong works
    // out when it sets this field.
    int offset = LocateModePage(data.bytes.get(), data.available, 10, kRecoveryPage, -1, 12, false);
    if (offset < 0) {
        ConsolePrint("%s", kRecoveryTexts.whole);
        return kSimpleSanityFailed;
    }
    *limit = bytes::GetBe16(std::span<const std::uint8_t>(data.bytes.get() + offset, 12), 10);
    return 0;
}
