// Identification of the opened disk: FATA detection and the disk descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

enum DiskInterface : std::uint32_t {
    kInterfaceSata = 0,
    kInterfaceSas = 1,
    kInterfaceFata = 3,
    kInterfaceUnknown = 5,
};

enum DiskVendor : std::uint32_t {
    kVendorSeagate = 0,
    kVendorWd = 2,
    kVendorHitachi = 3,
    kVendorToshiba = 5,
    kVendorOwn = 6,
    kVendorOther = 9,
};

struct DiskBaseInfo {
    std::uint32_t InterfaceType = kInterfaceUnknown;
    std::uint32_t VendorId = kVendorOther;
    std::uint32_t DiskCode = 0;
    char ModelNumber[42] = {};
    char SerialNumber[22] = {};
    char FirmwareRevision[10] = {};
    std::uint64_t BlockCount = 0;
    std::uint64_t CapacityBytes = 0;
    std::uint32_t BlockSize = 0;
};

constexpr const char kFataBridgeSignature[] = "EMULEX  BR-2401 BRIDGE";
constexpr std::size_t kFataSignatureOffset = 96;
constexpr std::size_t kFataSignatureLength = 22;
constexpr int kFataIdentifyLogPage = 0x31;

int DetectFataDisk(int fd, int* isFata);
int GetDiskBaseInfo(int fd, DiskBaseInfo* info);
int GetDiskVendorCode(int fd, std::uint32_t* code);
int GetDiskInterface(int fd, int* kind);

// The model and vendor code one collector leaves for one report.
int SetDiskModel(const char* text);
const char* GetDiskModel();
void SetDiskVendorCode(std::uint32_t code);
std::uint32_t GetCurrentVendorCode();

// The bridge's identify page as an ATA IDENTIFY DEVICE block of 512 bytes.
int ReadFataIdentify(int fd, std::uint8_t* identify512);
