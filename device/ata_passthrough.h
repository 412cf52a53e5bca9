// ATA commands inside SCSI commands: the ATA PASS-THROUGH (16) route of SATA disks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// An ATA command laid out as a SATA Register Host-to-Device FIS (20 bytes).
struct AtaCmdFis {
    std::array<std::uint8_t, 20> b{};

    static AtaCmdFis Make(std::uint8_t command, std::uint16_t features, std::uint16_t count, std::uint64_t lba,
                          std::uint8_t device);
    std::uint8_t command() const { return b[2]; }
    std::uint16_t features() const { return static_cast<std::uint16_t>(b[3] | (b[11] << 8)); }
    std::uint16_t count() const { return static_cast<std::uint16_t>(b[12] | (b[13] << 8)); }
    std::uint8_t device() const { return b[7]; }
    std::uint64_t lba() const;
};

// How a command moves data on the ATA PASS-THROUGH route.
struct AtaTransferClass {
    std::uint8_t protocol;
    std::uint8_t direction;  // ScsiDirection
    std::uint8_t tLength;
    std::uint8_t tDir;
    std::uint8_t sgeCount;
};

// How a command moves data on the FC-to-ATA bridge route.
struct AtaBridgeClass {
    bool pio;
    bool data;
    bool fromDevice;
};

bool ClassifyForPassThrough(const AtaCmdFis& fis, AtaTransferClass* out);
bool ClassifyForBridge(const AtaCmdFis& fis, AtaBridgeClass* out);

// The ATA PASS-THROUGH (16) CDB of a command.
void BuildAtaPassThrough16(const AtaCmdFis& fis, const AtaTransferClass& cls, std::uint8_t cdb[16]);

// The usual entry: the bridge route on a FATA disk, the pass-through route otherwise.
int AtaSendCommand(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length);
// As AtaSendCommand; on the pass-through route a failed send also copies the 32 sense bytes.
int AtaSendCommandBER(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                      std::uint8_t* senseCopy32);
// A command typed by the user: the caller's time-out (0 = default) on either route.
int AtaSendUserCommand(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                       std::uint32_t timeout);

// FC-to-ATA bridge route: WRITE BUFFER of the command head (and outgoing data), READ BUFFER
// of incoming data, READ BUFFER of the status block. With userTimeout set, every step uses
// `timeout`; otherwise the default time-outs.
int AtaBridgeSend(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, bool userTimeout,
                  std::uint32_t timeout);
constexpr std::size_t kBridgeHeadSize = 28;
constexpr std::size_t kBridgeStatusSize = 24;
void BuildBridgeHead(const AtaCmdFis& fis, const AtaBridgeClass& cls, std::uint32_t length, std::uint8_t head[28]);

// Pass-through route with the caller's time-out in seconds (0 = default).
int SATAToSCSI(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeout);
int scsi_ata_transfer_cmd_sata(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length);
int scsi_ata_transfer_cmd_sata_BER(int fd, const AtaCmdFis* fis, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint8_t* senseCopy32);

// IDENTIFY DEVICE (ECh, Count 1, one 512-byte sector) with the given LBA low and Device
// registers, on the disk's own route; the sender's result, nothing printed. Identification
// and the disk list use it where a failing IDENTIFY only means "no ATA identity".
int AtaSendIdentify(int fd, std::uint8_t* buffer512, std::uint8_t lbaLow, std::uint8_t device);
// IDENTIFY DEVICE as the SATA operations send it (LBA low 1, Device A0h): 0, or 1 after
// printing "Identify device failed or this is not a SATA device! !".
int AtaIdentifyDevice(int fd, std::uint8_t* buffer512);
// The same with Device 40h and LBA low 0, the form of the identify report and the vendor
// collectors.
int AtaIdentifyDevice40(int fd, std::uint8_t* buffer512);

// The bytes of every 16-bit word swapped, as ATA strings are stored.
void AtaSwapWordBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t length);

// The ATA capacity rule over an IDENTIFY DEVICE block: sectors and bytes.
void AtaCapacity(const std::uint8_t* identify512, std::uint64_t* sectors, std::uint64_t* bytes);
