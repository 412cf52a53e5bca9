// Console, debug and report printing, and the small formatting routines beside them. Every
// print is flushed at once: scripts capture the output and child processes (zip) write to
// the same stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Printed only when the detail level is above 0; otherwise nothing is formatted.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Report text: the console, or with -t only the report file LogDirectory/LogFileName.
void Print_DiskInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::uint32_t GetDetailLevel();

// 16 bytes a line in an 80-column field: offset, hex bytes, and (noChars == 0) their
// characters. A null pointer or a length below 1 prints nothing.
void HexDump(const std::uint8_t* data, long length, int noChars);
void HexDumpToFile(const std::uint8_t* data, long length, int noChars, std::FILE* stream);

// Copies a fixed-length field without leading and trailing white space into dst (bounded by
// dstSize). A null source is written to the operation log and leaves dst empty.
void trim_add(char* dst, const std::uint8_t* src, std::size_t length, std::size_t dstSize);
void trim_add(char* dst, const char* src, std::size_t length, std::size_t dstSize);

// trim_add, then prints the field as a report line, or "[No Information Found]" when empty.
void PrintField(char* dst, const std::uint8_t* src, std::size_t length, std::size_t dstSize);
void PrintField(char* dst, const char* src, std::size_t length, std::size_t dstSize);

// "Local time: <asctime text>\n" on the console.
void PrintLocalTime();

constexpr std::size_t kDurationTextSize = 32;
// " 1d+01:01:01.001" for 90061001 ms; no day part below one day.
void FormatDuration(std::uint64_t milliseconds, char* buffer, std::size_t bufferSize = kDurationTextSize);
