// Console, debug and report printing. Every print is flushed at once: scripts capture the
// output and child processes (zip) write to the same stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Printed only when the detail level is above 0.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Report text: the console, or with -t only the report file.
void Print_DiskInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::uint32_t GetDetailLevel();

// 16 bytes a line: offset, hex bytes, and (noChars == 0) their characters.
void HexDump(const std::uint8_t* data, long length, int noChars);
void HexDumpToFile(const std::uint8_t* data, long length, int noChars, std::FILE* stream);
