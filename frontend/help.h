// The program documents itself: the version line, the help text, and the version held in a
// firmware or loader image of the maker's SAS SSDs (read from the file, no disk touched).
#pragma once

#include <string>

void PrintVersion();

// The whole help text as printed by PrintHelp.
std::string HelpText();
void PrintHelp();

// Prints the image's version, or why it could not be read.
void QueryFirmwareVersionFromFile(const char* path);
