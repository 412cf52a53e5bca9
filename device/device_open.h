// Opening the disk node (directly or through the RAID controller's management node) and
// deciding what kind of node it is.
#pragma once

constexpr unsigned long kPrivateIoctlDiskType = 0xC0045040ul;
constexpr unsigned long kScsiIoctlGetIdLun = 0x5382ul;
constexpr const char* kMegasasNode = "/dev/megaraid_sas_ioctl_node";
constexpr const char* kMegadevNode = "/dev/megadev0";

// Interface word "SCSI" (read-write, read-only on a read-only file system) or "ATA"
// (read-only). Returns a descriptor of the seam or a negative value.
int OpenDevice(const char* path, const char* interfaceWord);

int IoctlGetDiskType(int fd, int flag, int* type, unsigned detailLevel);
// 0, or -1 when the type can be decided neither by the array driver nor by the path.
int GetDiskType(int fd, const char* path, int* diskType);

// The RAID selector of -M ("mode_target").
void ApplyRaidSelector(const char* selector);
