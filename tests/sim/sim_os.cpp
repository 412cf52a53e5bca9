/*
 * Plays the operating system for simulated devices: a path opens to a descriptor, and an ioctl on
 * that descriptor goes to the device behind it. Failures are reported as the system calls do, with
 * -1 and errno. Character majors registered with AddCharMajor show up in the /proc/devices text
 * and become openable once Mknod creates a node for them. The logs gathered by this class and by
 * the devices are finally written out as text by WriteCommandLog. Helpers for building sense data
 * and ATA strings are here as well.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/sim/sim.h"

namespace sim {

ScsiReply ScsiReply::CheckFixed(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::size_t length) {
    ScsiReply r;
    r.status = 0x02;
    // The buffer starts with at least 18 bytes so the fixed offsets below can be written, and is
    // trimmed to the requested length at the end. A length of 8 thus keeps the key but loses asc
    // and ascq.
    r.sense.assign(length < 18 ? 18 : length, 0);
    r.sense[0] = 0x70;
    r.sense[2] = key;
    r.sense[7] = 10;
    r.sense[12] = asc;
    r.sense[13] = ascq;
    r.sense.resize(length);
    return r;
}

ScsiReply ScsiReply::CheckDescriptor(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::size_t length) {
    ScsiReply r;
    r.status = 0x02;
    r.sense.assign(length < 8 ? 8 : length, 0);
    r.sense[0] = 0x72;
    r.sense[1] = key;
    r.sense[2] = asc;
    r.sense[3] = ascq;
    // Counts the bytes after the 8-byte header, so a length of 20 gives 12. Shorter requests give
    // 0 and avoid an unsigned wrap.
    r.sense[7] = static_cast<std::uint8_t>(length > 8 ? length - 8 : 0);
    r.sense.resize(length);
    return r;
}

int SimOs::Open(const char* path, int flags) {
    // The attempt is logged first, so paths that fail to open are listed as well.
    openLog.emplace_back(path);
    auto it = devices.find(path);
    if (it == devices.end()) {
        errno = ENOENT;
        return -1;
    }
    SimDevice* device = it->second.get();
    if (device->openErrno != 0) {
        errno = device->openErrno;
        return -1;
    }
    if (device->readOnly && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    device->opens++;
    int fd = nextFd_++;
    // The table holds a plain pointer, so a device must stay alive for as long as a descriptor to
    // it is open. Close does not give numbers back, so a stale descriptor yields EBADF instead of
    // reaching a later device.
    fds_[fd] = device;
    return fd;
}

int SimOs::Close(int fd) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) {
        errno = EBADF;
        return -1;
    }
    it->second->closes++;
    fds_.erase(it);
    return 0;
}

int SimOs::Ioctl(int fd, unsigned long request, void* arg) {
    auto it = fds_.find(fd);
    if (it == fds_.end()) {
        errno = EBADF;
        return -1;
    }
    return it->second->Ioctl(*this, request, arg);
}

int SimOs::Mknod(const char* path, mode_t mode, dev_t dev) {
    mknods.emplace_back(path, dev);
    if (!S_ISCHR(mode)) {
        errno = EINVAL;
        return -1;
    }
    if (devices.count(path) != 0) {
        errno = EEXIST;
        return -1;
    }
    auto it = charMajors.find(static_cast<int>(major(dev)));
    // Only minor 0 of a registered major leads to a device. For other numbers the call succeeds
    // but adds no entry to devices, so a later Open of that path gives ENOENT.
    if (it == charMajors.end() || minor(dev) != 0) {
        // A node for a driver nobody registered: it exists, but nothing answers behind it.
        errno = 0;
        return 0;
    }
    // The node shares the registered device, so its log and open counts are the same through every
    // path that leads to it.
    devices[path] = it->second.second;
    return 0;
}

bool SimOs::ReadProcDevices(std::string& text) {
    if (!procDevicesReadable) {
        errno = EACCES;
        return false;
    }
    std::ostringstream out;
    out << "Character devices:\n  1 mem\n  4 tty\n 10 misc\n 21 sg\n";
    for (const auto& [major, entry] : charMajors) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d %s\n", major, entry.first.c_str());
        out << line;
    }
    out << procDevicesExtra;
    out << "\nBlock devices:\n  8 sd\n259 blkext\n";
    text = out.str();
    return true;
}

void SimOs::AddCharMajor(int majorNumber, const std::string& procName, std::shared_ptr<SimDevice> device) {
    charMajors[majorNumber] = {procName, std::move(device)};
}

SimDevice* SimOs::Find(const std::string& path) const {
    auto it = devices.find(path);
    return it == devices.end() ? nullptr : it->second.get();
}

std::string FormatRecord(const std::string& path, const CommandRecord& record) {
    std::ostringstream out;
    out << path << ' ' << record.route;
    if (record.route == "MEGASAS" || record.route == "MEGADEV") out << " target=" << record.target;
    if (!record.cdb.empty()) {
        out << " cdb=";
        for (std::size_t i = 0; i < record.cdb.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", record.cdb[i]);
            out << (i ? " " : "") << hex;
        }
    }
    out << " dir=" << record.direction << " len=" << record.transferLength << " timeout=" << record.timeoutMs;
    if (!record.dataOut.empty()) out << " out=" << record.dataOut.size();
    if (record.route == "IOCTL") {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%#lx", record.request);
        out << " request=" << hex;
    }
    return out.str();
}

void WriteCommandLog(const SimOs& os, const std::string& path) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& opened : os.openLog) out << opened << " OPEN\n";
    // Keyed by device so that one reachable through several paths has its log written once, under
    // the first path met. Paths win over the driver names from charMajors, which serve devices
    // without a node.
    std::map<const SimDevice*, std::string> names;
    for (const auto& [name, device] : os.devices)
        if (names.count(device.get()) == 0) names[device.get()] = name;
    for (const auto& [major, entry] : os.charMajors)
        if (names.count(entry.second.get()) == 0) names[entry.second.get()] = entry.first;
    for (const auto& [device, name] : names)
        for (const CommandRecord& record : device->log) out << FormatRecord(name, record) << '\n';
}

// The field is padded with spaces and longer text is cut. For "AB" at offset 0, 'A' goes to byte 1
// and 'B' to byte 0. The length must be even, since an odd one would put its last character one
// byte past the field.
void PutAtaString(Bytes& identify, std::size_t offset, std::size_t length, const std::string& text) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = i < text.size() ? text[i] : ' ';
        // ATA strings hold the first character of each pair in the high byte of the word.
        identify[offset + (i ^ 1)] = static_cast<std::uint8_t>(c);
    }
}

}  // namespace sim
