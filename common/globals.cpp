/*
 * Gives the settings shared across the program their start values and can put those values back
 * between runs. Each default stands twice, in the definition and in ResetProcessState, so the two
 * must be changed together.
 */
#include "common/globals.h"

#include <cstring>

#include "common/cmdline_options.h"

std::uint32_t DetailLevel = 0;
int g_ProcessId = 0;
char DeviceName[kDeviceNameSize] = {};
int DiskType = 0;
int IsFataDisk = 0;
char LogDirectory[kPathSize] = "/tmp";
char LogFileName[kPathSize] = "diskloginfo.txt";
int g_BinFileSwitch = 0;
int g_ReportFileSwitch = 0;
int sg_io_state = 0;
int g_RaidFlag = 0;
int MegaRaidRoute = 0;
std::uint32_t RaidHostNo = 0;
std::uint32_t RaidTargetId = 0;
std::uint32_t RaidSgeCount = 0;

void ResetProcessState() {
    DetailLevel = 0;
    g_ProcessId = 0;
    std::memset(DeviceName, 0, sizeof DeviceName);
    DiskType = 0;
    IsFataDisk = 0;
    CopyText(LogDirectory, sizeof LogDirectory, "/tmp");
    CopyText(LogFileName, sizeof LogFileName, "diskloginfo.txt");
    g_BinFileSwitch = 0;
    g_ReportFileSwitch = 0;
    sg_io_state = 0;
    g_RaidFlag = 0;
    MegaRaidRoute = 0;
    RaidHostNo = 0;
    RaidTargetId = 0;
    RaidSgeCount = 0;
    // Option settings are stored outside this group and have their own reset.
    ResetOptionSettings();
}
