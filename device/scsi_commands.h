// The SCSI command builders. Each fills one request, sends it and turns the outcome into one
// result: 0, a sense class 1..8, 5 for a response that fails the builder's own check, -22 for
// a length a CDB cannot carry, -5 for a LOG SENSE length the buffer cannot hold, or the
// pass-through's own result.
#pragma once

#include <cstdint>

#include "device/sense.h"
#include "device/sg_io.h"

constexpr std::uint32_t kSenseBufferSize = 32;
constexpr std::uint32_t kTurSenseBufferSize = 64;
constexpr int kLengthTooLarge = -22;
constexpr int kLogBufferTooSmall = -5;

// Page control field of MODE SENSE.
enum ModePageControl : int {
    kModeCurrent = 0,
    kModeChangeable = 1,
    kModeDefault = 2,
    kModeSaved = 3,
};

constexpr int kAllModePages = 0x3f;
// A last LBA above this needs 16-byte commands and long LBA block descriptors.
constexpr std::uint64_t kMaxShortLastLba = 0xfffffffeull;

// Send, decode, filter: the pass-through result when it is not 0, else the sense class.
// After a refused command (7 with CHECK CONDITION) the sense class decides when it is one
// of 1..8, so callers can react to "unsupported opcode" or "unit attention"; any other
// refusal (a medium or hardware error) stays 7.
int ScsiSendCommand(int fd, ScsiCmndIo* io);

// Bytes a finished request really moved: its length less the residual the transport reported.
int ScsiReceivedLength(const ScsiCmndIo& io);

int scsiStdInquiry(int fd, std::uint8_t* buffer, int length);
int scsiInquiryVpd(int fd, int page, std::uint8_t* buffer, int length);
int scsiStdGetCapacity10(int fd, std::uint8_t* buffer, int length, int* received = nullptr);
int scsiStdGetCapacity16(int fd, std::uint8_t* buffer, int length, int* received = nullptr);
// LOG SENSE of the current cumulative values; knownLength 0 discovers the page length first.
// `received`, when given, gets the number of bytes the disk really returned (at most the
// allocation length), which callers use to bound what they read.
int scsiLogPageRead(int fd, int page, std::uint8_t* buffer, int bufferLength, int knownLength,
                    int* received = nullptr);

// MODE SENSE. `received` as for scsiLogPageRead.
int scsiModePageRead6(int fd, int page, int control, std::uint8_t* buffer, int length, int* received = nullptr);
int scsiModeSubpageRead6(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length,
                         int* received = nullptr);
int scsiModePageRead10(int fd, int page, int control, std::uint8_t* buffer, int length, int* received = nullptr);
// MODE SENSE (10) that accepts long LBA block descriptors when the disk is that large.
int scsiModePageReadLong(int fd, int page, int control, std::uint8_t* buffer, int length, std::uint64_t lastLba,
                         int* received = nullptr);
int scsiModeSubpageRead10(int fd, int page, int subpage, int control, std::uint8_t* buffer, int length,
                          std::uint64_t lastLba, int* received = nullptr);
// MODE SELECT of a parameter list as MODE SENSE returned it: the mode data length and the
// first page's PS bit are cleared before sending (the list must hold a first page, else 5).
int scsiModePageWrite6(int fd, int save, std::uint8_t* buffer, int length);
int scsiModePageWrite10(int fd, int save, std::uint8_t* buffer, int length);

int scsiReadBufferCmd(int fd, int mode, int bufferId, std::uint32_t offset, std::uint8_t* data, std::uint32_t length);
int scsiReadBuffer16Cmd(int fd, int mode, int bufferId, std::uint64_t offset, std::uint8_t* data,
                        std::uint32_t length);
int scsiWriteBufferCmd(int fd, int mode, int bufferId, std::uint32_t offset, std::uint8_t* data,
                       std::uint32_t length);
// Code FFh: the default self-test; 0: a parameter list (PF); otherwise the self-test code.
int scsiSendDiagCmd(int fd, int code, std::uint8_t* data, int length);
int scsiRecvDiagCmd(int fd, int pcv, int page, std::uint8_t* data, int length);
// `received`: how many of the bytes asked for the disk really sent.
int scsiRequestSenseRaw(int fd, std::uint8_t* data, int length, int* received = nullptr);
// TEST UNIT READY: the pass-through result; the summary is always filled.
int scsiTurCmd(int fd, SenseDisect* summary);
// START STOP UNIT: the pass-through result; a failure shows the disk's sense line.
int scsiStartStopCmd(int fd, int start);
// READ DEFECT DATA (12) of the grown list in physical sector format.
int scsiReadDefectData12(int fd, std::uint8_t* data, std::uint32_t length, int* received = nullptr);
// FORMAT UNIT with a parameter list: 1 when the pass-through fails, else 0.
int scsiFormatUnitCmd(int fd, std::uint8_t* parameterList, int length);

// Offset of the first mode page in MODE SENSE data of the 6- or 10-byte form, or -1.
int scsiModePageOffset(const std::uint8_t* modeData, int bufferLength, int form);

// Whether the disk needs 16-byte commands (1) or not (0): 0 on success, non-zero on failure.
int scsiGetDiskType(int fd, std::uint8_t* needLongLba);
// 0 on success, 1 on failure.
int scsiGetMaxLba(int fd, std::uint64_t* lastLba);
int scsiGetBlockSize(int fd, std::uint32_t* blockLength);
// TEST UNIT READY as a builder: the pass-through result, else the sense class.
int scsiTestUnitReady(int fd);
// 9 not ready (or the medium error 31h/00h), 8 unit attention, 1 any other sense, 0 none.
int scsiTurClass(const SenseDisect& summary);
// Bytes 4-5 of the block device characteristics page.
int scsiGetRotationRate(int fd, int* rate);
