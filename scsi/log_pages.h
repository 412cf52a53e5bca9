// SCSI log pages in readable form. A printer gets the bytes of one page that the disk really
// returned (header included) and prints only what lies inside them: the page, each parameter
// and each counted entry are walked by their own lengths and the walk stops at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

// (page, total length) -> 0, or -1 for a page that is too short or malformed.
using ScsiLogPagePrinter = int (*)(const std::uint8_t* page, int length);

struct ScsiLogPagePrinterRow {
    std::uint8_t page;
    ScsiLogPagePrinter printer;
};
std::span<const ScsiLogPagePrinterRow> ScsiLogPagePrinters();

// Reads a page (its header first, then the whole page) and prints it: 0, 1 when no buffer
// could be had, 5 for a page code or length that does not hold, the LOG SENSE failure, or
// the printer's -1.
int scsiLogPageShow(int fd, int page);
// LOG SENSE of the whole page in two steps (header, then as long as it says): the page in
// `buffer`, `length` as long as it says, the allocation and the bytes that came allow. 0, or the
// failing command's result, or 1 when the buffer cannot be had ("Alloc a new buffer failed!").
int scsiLogPageFetch(int fd, int page, std::unique_ptr<std::uint8_t[]>* buffer, int* length);
// The printer of a page code, or the unknown-page dump when the table has none.
int scsiLogPagePrint(const std::uint8_t* page, int length);

int scsiPrintSupportedLogPages(const std::uint8_t* page, int length);
int scsiPrintWriteErrorCounters(const std::uint8_t* page, int length);
int scsiPrintReadErrorCounters(const std::uint8_t* page, int length);
int scsiPrintVerifyErrorCounters(const std::uint8_t* page, int length);
int scsiPrintNonMediumErrors(const std::uint8_t* page, int length);
int scsiPrintTemperature(const std::uint8_t* page, int length);
int scsiPrintStartStopCycles(const std::uint8_t* page, int length);
int scsiPrintSelfTestPage(const std::uint8_t* page, int length);
// The self-test page of an FC-to-ATA bridge: the same rows with "#" before the number.
int scsiPrintSelfTestPageFata(const std::uint8_t* page, int length);
int scsiPrintBackgroundScan(const std::uint8_t* page, int length);
int scsiPrintSasPort(const std::uint8_t* page, int length);
int PrintInfomationExceptionsPage(const std::uint8_t* page, int length);
int scsiPrintHitachiPerformance(const std::uint8_t* page, int length);
int scsiPrintCacheOrMiscellaneous(const std::uint8_t* page, int length);
int scsiPrintFactoryPage(const std::uint8_t* page, int length);
// The vendor attributes of the informational exceptions page in their 24- or 12-byte form.
void PrintVendorInfomationExceptions(const std::uint8_t* page, int length, int entrySize);

// "%d bytes are transferred!" and the bytes, 16 a line.
void scsiLogHexDump(const std::uint8_t* data, int length);

// The informational exception held in fixed-format REQUEST SENSE data of 18 bytes.
void scsiPrintIeSenseData(const std::uint8_t* sense18);

// The counter of a parameter: its last min(length, 8) value bytes, big-endian.
std::uint64_t LogParameterCounter(const std::uint8_t* value, int length);
