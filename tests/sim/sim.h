// Simulated operating system and disks for tests. The simulated system answers the OS seam
// the way the kernel would, decoding the same bytes the program sends: SG_IO headers and
// CDBs, ATA PASS-THROUGH (16), the FATA bridge protocol, NVMe ioctls and the MegaRAID
// management packets. Every device logs what it received and lets a test script answers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/os_interface.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// One command as a device received it.
struct CommandRecord {
    std::string route;  // "SG_IO", "MEGASAS", "MEGADEV", "NVME_ADMIN", "NVME_IO", "NVME_ID", "IOCTL"
    unsigned long request = 0;
    Bytes cdb;
    int direction = 0;  // SG_DXFER_* on SG_IO; 0 none, 1 from device, 2 to device elsewhere
    std::uint32_t transferLength = 0;
    std::uint32_t timeoutMs = 0;
    Bytes dataOut;
    std::uint32_t target = 0;  // MegaRAID target id
};

// What a SCSI command is answered with.
struct ScsiReply {
    std::uint8_t status = 0;
    Bytes sense;
    Bytes data;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    int ioctlErrno = 0;  // non-zero: the ioctl itself fails with this errno

    static ScsiReply Good(Bytes data = {}) {
        ScsiReply r;
        r.data = std::move(data);
        return r;
    }
    static ScsiReply CheckFixed(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::size_t length = 18);
    static ScsiReply CheckDescriptor(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::size_t length = 8);
    static ScsiReply IoctlError(int err) {
        ScsiReply r;
        r.ioctlErrno = err;
        return r;
    }
};

struct ScsiCommand {
    Bytes cdb;
    int direction = 0;  // 0 none, 1 from device, 2 to device
    std::uint32_t transferLength = 0;
    Bytes dataOut;
    std::uint32_t timeoutMs = 0;
};

class SimOs;

// One mode page of a simulated disk, from its page code byte on (PS clear; MODE SENSE sets it
// for a savable page): current, changeable, default and saved values.
struct SimModePage {
    Bytes current;
    Bytes changeable;
    Bytes defaults;
    Bytes saved;
    bool savable = true;
};

// One log parameter: code, control byte and value bytes (the length byte is their count).
struct SimLogParameter {
    std::uint16_t code = 0;
    std::uint8_t control = 0x03;
    Bytes value;
};
// A whole log page in its standard layout: page code, page length, the parameters.
Bytes BuildLogPage(std::uint8_t page, const std::vector<SimLogParameter>& parameters, std::uint8_t subpage = 0);

class SimDevice {
public:
    virtual ~SimDevice() = default;
    // Answers one ioctl of an open descriptor; -1 with errno set on failure.
    virtual int Ioctl(SimOs& os, unsigned long request, void* arg) = 0;

    std::vector<CommandRecord> log;
    int openErrno = 0;     // every open fails with this errno
    bool readOnly = false;  // a read-write open fails with EROFS
    int opens = 0;
    int closes = 0;
    // Answers the array driver's disk-type ioctl (the plain system refuses it).
    bool answersPrivateDiskType = false;
    int privateDiskType = 0;
};

// A test's scripted answer: matched by predicate, used `times` times (-1 = always).
struct ScriptedReply {
    std::function<bool(const ScsiCommand&)> match;
    ScsiReply reply;
    int times = -1;
};

class SimScsiDisk : public SimDevice {
public:
    SimScsiDisk();
    int Ioctl(SimOs& os, unsigned long request, void* arg) override;

    // Answers one command, scripts first.
    ScsiReply Handle(const ScsiCommand& command);
    virtual ScsiReply Execute(const ScsiCommand& command);

    void Script(std::function<bool(const ScsiCommand&)> match, ScsiReply reply, int times = -1);
    void ScriptOpcode(std::uint8_t opcode, ScsiReply reply, int times = -1);
    // The next `count` commands are answered with UNIT ATTENTION (power on/reset).
    void QueueUnitAttention(int count);

    // Identity.
    std::string vendor = "SEAGATE";
    std::string product = "ST600MM0006";
    std::string revision = "0001";
    std::string serial = "S0M1TEST0001";
    std::uint8_t peripheral = 0x00;  // qualifier and device type
    std::uint64_t lastLba = 1172123567;
    std::uint32_t blockLength = 512;
    std::map<std::size_t, Bytes> inquiryExtra;  // bytes placed into the standard INQUIRY data
    std::map<std::uint8_t, Bytes> logPages;      // LOG SENSE pages, whole (header included)
    // Mode pages by (page, subpage); a SAS disk's usual set to start with.
    std::map<std::pair<std::uint8_t, std::uint8_t>, SimModePage> modePages;
    bool refuseMode6 = false;  // MODE SENSE (6) and MODE SELECT (6) are unsupported opcodes
    bool spinning = true;      // START STOP UNIT state; a stopped disk is not ready
    int startStops = 0;
    // Informational exception held for REQUEST SENSE while MRIE is 6 (report on request).
    std::uint8_t ieAsc = 0, ieAscq = 0;
    // The grown defect list of READ DEFECT DATA (12), physical sector format entries.
    struct Defect {
        std::uint32_t cylinder = 0;
        std::uint8_t head = 0;
        std::uint32_t sector = 0;
    };
    std::vector<Defect> grownDefects;

    SimModePage& ModePage(std::uint8_t page, std::uint8_t subpage = 0) { return modePages[{page, subpage}]; }
    // The current value of one byte of a page (from its page code byte on).
    std::uint8_t ModeByte(std::uint8_t page, std::uint8_t subpage, std::size_t at) {
        return ModePage(page, subpage).current.at(at);
    }
    // SCSI address (host, channel, id, lun) for the get-id-and-LUN request.
    std::uint8_t host = 0, channel = 0, id = 0, lun = 0;

    std::vector<ScriptedReply> scripts;
    int pendingUnitAttentions = 0;

protected:
    ScsiReply Inquiry(const ScsiCommand& command);
    ScsiReply ReadCapacity10(const ScsiCommand& command);
    ScsiReply ReadCapacity16(const ScsiCommand& command);
    ScsiReply LogSense(const ScsiCommand& command);
    ScsiReply ModeSense(const ScsiCommand& command);
    ScsiReply ModeSelect(const ScsiCommand& command);
    ScsiReply StartStopUnit(const ScsiCommand& command);
    ScsiReply RequestSense(const ScsiCommand& command);
    ScsiReply ReadDefectData12(const ScsiCommand& command);
};

// ATA disk model behind SAT or the FATA bridge.
struct AtaCommand {
    std::uint8_t command = 0;
    std::uint16_t features = 0;
    std::uint16_t count = 0;
    std::uint64_t lba = 0;
    std::uint8_t device = 0;
    std::uint8_t protocol = 0;   // SAT protocol as received
    bool dataIn = false;
    bool dataOut = false;
    std::uint32_t transferLength = 0;
    Bytes data;  // outgoing data
};

struct AtaResult {
    bool ok = true;
    std::uint8_t error = 0;
    std::uint8_t status = 0x50;
    Bytes data;
};

// One slot of the SMART attribute data and threshold pages.
struct SmartAttribute {
    std::uint8_t id = 0;  // 0: an empty slot
    std::uint16_t flags = 0;
    std::uint8_t value = 100;
    std::uint8_t worst = 100;
    std::uint64_t raw = 0;  // 48 bits
    std::uint8_t threshold = 0;
    int thresholdId = -1;  // the id the threshold page carries in this slot; -1: the same id
};

class AtaModel {
public:
    AtaModel();
    virtual ~AtaModel() = default;
    virtual AtaResult Execute(const AtaCommand& command);

    void SetIdentityStrings(const std::string& model, const std::string& serial, const std::string& firmware);
    void SetCapacity(std::uint64_t sectors, std::uint32_t logicalSectorSize = 512);
    void SetWord(int word, std::uint16_t value);
    std::uint16_t Word(int word) const;
    void SetWordBit(int word, int bit, bool on);

    Bytes identify = Bytes(512, 0);
    std::vector<AtaCommand> received;

    // SMART. While SMART is disabled every SMART command but ENABLE is aborted; the switch
    // shows in IDENTIFY word 85 bit 0 as on a real disk.
    bool SmartEnabled() const { return (Word(85) & 1u) != 0; }
    void SetSmartEnabled(bool on) { SetWordBit(85, 0, on); }
    std::uint16_t smartRevision = 10;
    std::vector<SmartAttribute> smartAttributes;  // slot order, at most 30
    // Offline collection time (bytes 364-365) and self-test polling times (bytes 372-376).
    std::map<std::size_t, std::uint8_t> smartDataBytes;
    // Whole pages that replace the ones made from the attributes (hostile pages).
    Bytes smartDataRaw;
    Bytes smartThresholdRaw;
    Bytes SmartDataPage() const;
    Bytes SmartThresholdPage() const;

    // Logs by address, whole pages: SMART READ LOG reads smartLogs, READ LOG EXT gplLogs.
    // Address 0 is the log directory: the one given here, or made from the logs present;
    // a disk without a directory aborts its read.
    std::map<std::uint8_t, Bytes> smartLogs;
    std::map<std::uint8_t, Bytes> gplLogs;
    Bytes smartLogDirectory;
    Bytes gplLogDirectory;
    bool hasSmartLogDirectory = true;
    bool hasGplLogDirectory = true;
    // Seagate's vendor logs answer on both routes: the grown defect list A8h, the pending list
    // A9h and the critical event log A1h (READ LOG DMA EXT reads them too).
    void SetSeagateLog(std::uint8_t address, const Bytes& contents);
    // Empty ones of the sizes such a disk has (17, 1 and 20 pages).
    void AddSeagateVendorLogs();

    // Write cache: SET FEATURES 02h / 82h switch IDENTIFY word 85 bit 5.
    bool WriteCacheEnabled() const { return (Word(85) & (1u << 5)) != 0; }

private:
    AtaResult ReadLog(const AtaCommand& command, const std::map<std::uint8_t, Bytes>& logs, const Bytes& directory,
                      bool hasDirectory, bool wholeWords);
};

// Page builders for the ATA logs, as a disk lays them out.
struct SelfTestEntry {
    std::uint8_t type = 1;
    std::uint8_t status = 0;  // result in the high nibble, remaining tenths in the low one
    std::uint16_t hours = 0;
    std::uint64_t lba = 0;
};
// SMART self-test log (21 slots, index at byte 508) and extended self-test log (19 slots,
// index at bytes 2-3); entries fill slots 0, 1, ... in the order given, index = count.
Bytes SmartSelfTestLogPage(const std::vector<SelfTestEntry>& entries, std::uint16_t revision = 1);
Bytes ExtSelfTestLogPage(const std::vector<SelfTestEntry>& entries, std::uint8_t revision = 1);
// A log directory announcing the given page counts.
Bytes LogDirectoryPage(const std::map<std::uint8_t, std::uint16_t>& pages);

// A SATA disk behind the kernel's SCSI/ATA translation.
class SimSataDisk : public SimScsiDisk {
public:
    SimSataDisk();
    ScsiReply Execute(const ScsiCommand& command) override;
    AtaModel ata;

private:
    ScsiReply AtaPassThrough16(const ScsiCommand& command);
};

// An ATA disk behind the Fibre Channel bridge board.
class SimFataDisk : public SimScsiDisk {
public:
    SimFataDisk();
    ScsiReply Execute(const ScsiCommand& command) override;
    AtaModel ata;
    // What the bridge holds between the steps of one command.
    Bytes pendingData;
    bool pendingDataIn = false;
    bool lastCommandOk = true;
    Bytes statusBlock = Bytes(24, 0);

private:
    ScsiReply WriteCommandHead(const ScsiCommand& command);
};

// An NVMe namespace node.
class SimNvmeDisk : public SimDevice {
public:
    int Ioctl(SimOs& os, unsigned long request, void* arg) override;
    std::uint32_t namespaceId = 1;
    std::uint32_t adminStatus = 0;  // value the admin pass-through returns
    int adminErrno = 0;
};

// A MegaRAID controller's management node, routing pass-through frames to its disks.
class SimMegaRaid : public SimDevice {
public:
    explicit SimMegaRaid(bool legacy) : legacy_(legacy) {}
    int Ioctl(SimOs& os, unsigned long request, void* arg) override;
    std::map<std::uint32_t, std::shared_ptr<SimScsiDisk>> targets;
    std::uint8_t failCommandStatus = 0;  // non-zero: the frame comes back with this status

private:
    int SasFrame(std::uint8_t* packet);
    int LegacyBlock(std::uint8_t* block);
    bool legacy_;
};

class SimOs final : public OsInterface {
public:
    int Open(const char* path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    int Mknod(const char* path, mode_t mode, dev_t dev) override;
    bool ReadProcDevices(std::string& text) override;
    std::time_t WallClock() override { return static_cast<std::time_t>(baseTime + nowMs / 1000); }
    std::uint64_t MonotonicMs() override { return nowMs; }
    void SleepSeconds(unsigned seconds) override {
        nowMs += std::uint64_t{seconds} * 1000;
        sleeps.push_back(seconds);
    }

    void Add(const std::string& path, std::shared_ptr<SimDevice> device) { devices[path] = std::move(device); }
    // A character device that appears at the path mknod creates for this major number.
    void AddCharMajor(int major, const std::string& procName, std::shared_ptr<SimDevice> device);
    SimDevice* Find(const std::string& path) const;
    template <typename T>
    T* Get(const std::string& path) const {
        return dynamic_cast<T*>(Find(path));
    }

    std::map<std::string, std::shared_ptr<SimDevice>> devices;
    std::map<int, std::pair<std::string, std::shared_ptr<SimDevice>>> charMajors;
    std::string procDevicesExtra;  // lines added to "/proc/devices"
    bool procDevicesReadable = true;
    std::vector<std::pair<std::string, dev_t>> mknods;
    std::vector<std::string> openLog;  // every path opened (or tried)
    std::uint64_t nowMs = 0;
    std::time_t baseTime = 1766000000;
    std::vector<unsigned> sleeps;
    int openFds() const { return static_cast<int>(fds_.size()); }

private:
    std::map<int, SimDevice*> fds_;
    int nextFd_ = 100;
};

// Named sets of disks built in code.
std::unique_ptr<SimOs> BuildSet(const std::string& name);
std::vector<std::string> SetNames();

// Writes every device's command log as text (one line per command) to a file.
void WriteCommandLog(const SimOs& os, const std::string& path);
std::string FormatRecord(const std::string& path, const CommandRecord& record);

// Helpers for building answers.
void PutAtaString(Bytes& identify, std::size_t offset, std::size_t length, const std::string& text);

}  // namespace sim
