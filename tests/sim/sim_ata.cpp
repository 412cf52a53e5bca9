/*
 * Answers ATA commands from IDENTIFY, SMART and log pages held in memory, and carries them over
 * two SCSI routes. The SATA disk decodes a 16-byte pass-through CDB in one step; the bridge disk
 * takes a command head through WRITE BUFFER and hands back data and status through later READ
 * BUFFER commands. Both routes fill an AtaCommand, run it through AtaModel::Execute and turn the
 * AtaResult into a ScsiReply, while other SCSI commands fall through to SimScsiDisk. Feature
 * switches live in the IDENTIFY words themselves, so a change made by one command shows in the
 * next IDENTIFY. On the bridge the head must come first, because it sets the pending data and
 * status that the reads return.
 */
#include <algorithm>

#include "tests/sim/sim.h"

namespace sim {

namespace {

// ILLEGAL REQUEST, invalid field in CDB. It is returned before the ATA model runs, so a command
// refused this way leaves no entry in the model's received list.
ScsiReply InvalidField() { return ScsiReply::CheckFixed(0x05, 0x24, 0x00); }

// What a translator returns when the ATA device aborted the command: ABORTED COMMAND with an
// ATA status return descriptor.
ScsiReply AtaAborted(const AtaResult& result) {
    // Eight header bytes plus one 14-byte descriptor make 22 bytes, so the status register at
    // index 21 is the last byte.
    ScsiReply r = ScsiReply::CheckDescriptor(0x0b, 0x00, 0x00, 8 + 14);
    r.sense[8] = 0x09;
    // The additional length leaves out the descriptor's own two leading bytes: 14 - 2 = 12.
    r.sense[9] = 0x0c;
    r.sense[11] = result.error;
    r.sense[21] = result.status;
    return r;
}

// Protocols 4 (PIO in) and 10 (UDMA in) fix the direction by themselves, as 5 and 11 do for
// output. Protocols 6 and 7 do not, so for them the direction comes from the T_DIR bit of the CDB.
bool IsDataInProtocol(std::uint8_t p) { return p == 4 || p == 10; }
bool IsDataOutProtocol(std::uint8_t p) { return p == 5 || p == 11; }
bool IsDmaProtocol(std::uint8_t p) { return p == 6 || p == 7; }

}  // namespace

AtaModel::AtaModel() {
    // These strings match the INQUIRY identity set by SimSataDisk, so both views describe the same
    // disk.
    SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0TEST", "SN03");
    SetWord(49, (1u << 9) | (1u << 8));  // LBA, DMA
    SetWord(80, 0x01f0);                 // ATA8-ACS and earlier
    // Supported: SMART, write cache, look-ahead; 48-bit addressing, FLUSH CACHE (EXT); SMART
    // error logging and self-test, general purpose logging. Enabled likewise.
    SetWord(82, (1u << 0) | (1u << 5) | (1u << 6) | (1u << 14));
    SetWord(83, (1u << 14) | (1u << 10) | (1u << 12) | (1u << 13));
    SetWord(84, (1u << 14) | (1u << 0) | (1u << 1) | (1u << 5));
    // Words 85 to 87 mirror the supported features in 82 to 84, so this must follow those lines.
    // It also means SMART (bit 0) and the write cache (bit 5) start enabled.
    SetWord(85, Word(82));
    SetWord(86, static_cast<std::uint16_t>(Word(83) & ~(1u << 14)));
    SetWord(87, Word(84));
    SetCapacity(7814037168ull);

    // A Seagate nearline disk after three years in an array.
    smartAttributes = {
        {1, 0x000f, 80, 63, 112345678, 44},   {3, 0x0003, 92, 92, 0, 0},
        {4, 0x0032, 100, 100, 42, 20},        {5, 0x0033, 100, 100, 0, 10},
        {7, 0x000f, 87, 60, 512345678, 30},   {9, 0x0032, 71, 71, 25678, 0},
        {10, 0x0013, 100, 100, 0, 97},        {12, 0x0032, 100, 100, 42, 20},
        {184, 0x0032, 100, 100, 0, 99},       {187, 0x0032, 100, 100, 0, 0},
        {188, 0x0032, 100, 100, 0, 0},        {189, 0x003a, 100, 100, 0, 0},
        {190, 0x0022, 66, 57, 0x22150022, 45}, {191, 0x0032, 100, 100, 0, 0},
        {192, 0x0032, 100, 100, 25, 0},       {193, 0x0032, 100, 100, 1093, 0},
        {194, 0x0022, 34, 43, 0x1100000022ull, 0}, {195, 0x001a, 119, 99, 112345678, 0},
        {197, 0x0012, 100, 100, 0, 0},        {198, 0x0010, 100, 100, 0, 0},
        {199, 0x003e, 200, 200, 0, 0},
    };
    // Bytes 364-365 give 0259h, or 601 seconds of offline collection. FFh at 373 says that the
    // extended self-test time is in the word at 375-376 instead: 0210h, or 528 minutes.
    smartDataBytes = {{364, 0x59}, {365, 0x02}, {372, 1}, {373, 0xff}, {375, 0x10}, {376, 0x02}, {374, 0}};

    // One sector that is zero but for its version byte serves as the empty page of the three error
    // logs.
    Bytes emptyErrorLog(512, 0);
    emptyErrorLog[0] = 1;
    smartLogs[0x01] = emptyErrorLog;
    smartLogs[0x02] = emptyErrorLog;
    smartLogs[0x06] = SmartSelfTestLogPage({{1, 0x00, 25600, 0}, {2, 0x00, 25610, 0}});
    gplLogs[0x03] = emptyErrorLog;
    gplLogs[0x07] = ExtSelfTestLogPage({{1, 0x00, 25600, 0}, {2, 0x00, 25610, 0}});
    Bytes phy(512, 0);
    // Command failed with ICRC, R_ERRP for data FIS, PHYRDY transitions, COMRESET signatures.
    const std::uint8_t records[] = {0x01, 0x10, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x09, 0x20, 0x05,
                                    0x00, 0x00, 0x00, 0x0a, 0x10, 0x02, 0x00};
    // The counters start after a 4-byte header. Each has a 2-byte little-endian identifier whose
    // bits 14:12 give the value's size in words: 1001h is followed by 2 bytes, 2009h by 4 bytes
    // (value 5), 100Ah by 2 bytes (value 2). The zeros after them end the list.
    std::copy(std::begin(records), std::end(records), phy.begin() + 4);
    gplLogs[0x11] = phy;
}

// Reads, changes and writes back the whole word, so its other 15 bits keep their values. The SMART
// and write cache switches both share word 85 through this.
void AtaModel::SetWordBit(int word, int bit, bool on) {
    std::uint16_t value = Word(word);
    value = static_cast<std::uint16_t>(on ? (value | (1u << bit)) : (value & ~(1u << bit)));
    SetWord(word, value);
}

// Stores the low byte first, the order in which Word reads it back. The word must be 0 to 255,
// since identify holds 512 bytes.
void AtaModel::SetWord(int word, std::uint16_t value) {
    identify[static_cast<std::size_t>(word) * 2] = static_cast<std::uint8_t>(value);
    identify[static_cast<std::size_t>(word) * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t AtaModel::Word(int word) const {
    return static_cast<std::uint16_t>(identify[static_cast<std::size_t>(word) * 2] |
                                      (identify[static_cast<std::size_t>(word) * 2 + 1] << 8));
}

// Offsets are in bytes, twice the IDENTIFY word number: serial at word 10, firmware at word 23,
// model at word 27.
void AtaModel::SetIdentityStrings(const std::string& model, const std::string& serial, const std::string& firmware) {
    PutAtaString(identify, 20, 20, serial);
    PutAtaString(identify, 46, 8, firmware);
    PutAtaString(identify, 54, 40, model);
}

void AtaModel::SetCapacity(std::uint64_t sectors, std::uint32_t logicalSectorSize) {
    // Words 60-61 can only express 28-bit addressing, so larger disks report the ceiling there and
    // the true size in words 100-103. For 7814037168 sectors (1D1C0BEB0h), words 60-61 hold
    // 0FFFFFFFh and words 100-103 hold BEB0h, D1C0h, 0001h and 0.
    std::uint64_t lba28 = sectors > 0x0fffffffull ? 0x0fffffffull : sectors;
    SetWord(60, static_cast<std::uint16_t>(lba28));
    SetWord(61, static_cast<std::uint16_t>(lba28 >> 16));
    for (int i = 0; i < 4; ++i) SetWord(100 + i, static_cast<std::uint16_t>(sectors >> (16 * i)));
    if (logicalSectorSize != 512) {
        // Bit 14 marks word 106 as valid and bit 12 says that the logical sector is longer than
        // 512 bytes, which makes words 117-118 meaningful.
        SetWord(106, static_cast<std::uint16_t>(Word(106) | (1u << 14) | (1u << 12)));
        // The size is given in 16-bit words, so 4096-byte sectors are stored as 2048.
        std::uint32_t words = logicalSectorSize / 2;
        SetWord(117, static_cast<std::uint16_t>(words));
        SetWord(118, static_cast<std::uint16_t>(words >> 16));
    }
}

namespace {

// The common refusal: status 51h has the error bit set, and the ok flag is what the SCSI routes
// test to report a failure.
AtaResult Aborted() {
    AtaResult result;
    result.ok = false;
    result.error = 0x04;  // ABRT
    result.status = 0x51;
    return result;
}

AtaResult WithData(Bytes data) {
    AtaResult result;
    result.data = std::move(data);
    return result;
}

bool NonData(const AtaCommand& c) { return !c.dataIn && !c.dataOut && c.transferLength == 0; }
bool OneSectorIn(const AtaCommand& c) { return c.dataIn && c.transferLength == 512; }

// Writes the lowest `length` bytes of the value, least significant first; higher bits are dropped.
// The caller makes sure that the range fits in the buffer.
void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A page a test set byte for byte, cut or padded to the one sector the disk sends.
Bytes SectorOf(const Bytes& raw) {
    Bytes page = raw;
    page.resize(512, 0);
    return page;
}

// Sets byte 511 so that all 512 bytes add up to 0 modulo 256: a sum of 30h gives D0h, and a sum of
// 0 gives 0. It must run after the last change to the page and expects exactly 512 bytes.
void SetChecksum(Bytes& page) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < page.size(); ++i) sum = static_cast<std::uint8_t>(sum + page[i]);
    page[511] = static_cast<std::uint8_t>(0x100 - sum);
}

}  // namespace

Bytes AtaModel::SmartDataPage() const {
    // A raw page skips the checksum step, so a test can send a page with a wrong checksum or
    // revision.
    if (!smartDataRaw.empty()) return SectorOf(smartDataRaw);
    Bytes page(512, 0);
    PutLe(page, 0, smartRevision, 2);
    for (std::size_t slot = 0; slot < smartAttributes.size() && slot < 30; ++slot) {
        const SmartAttribute& a = smartAttributes[slot];
        // Slots are 12 bytes each from offset 2. The 30th starts at 350 and ends at 361, just
        // below the collection and self-test times.
        std::size_t at = 2 + slot * 12;
        page[at] = a.id;
        PutLe(page, at + 1, a.flags, 2);
        page[at + 3] = a.value;
        page[at + 4] = a.worst;
        PutLe(page, at + 5, a.raw, 6);
    }
    // Applied after the attributes, so an entry here overrides whatever a slot wrote at that
    // offset. Byte 511 is left out because the checksum takes it.
    for (const auto& [offset, value] : smartDataBytes)
        if (offset < 511) page[offset] = value;
    SetChecksum(page);
    return page;
}

Bytes AtaModel::SmartThresholdPage() const {
    if (!smartThresholdRaw.empty()) return SectorOf(smartThresholdRaw);
    Bytes page(512, 0);
    PutLe(page, 0, smartRevision, 2);
    for (std::size_t slot = 0; slot < smartAttributes.size() && slot < 30; ++slot) {
        const SmartAttribute& a = smartAttributes[slot];
        std::size_t at = 2 + slot * 12;
        // The id normally repeats the one in the same slot of the data page. An override of 0 or
        // more replaces it, so 0 makes an empty slot and another id makes the two pages disagree.
        page[at] = a.thresholdId >= 0 ? static_cast<std::uint8_t>(a.thresholdId) : a.id;
        page[at + 1] = a.threshold;
    }
    SetChecksum(page);
    return page;
}

// Serves both log commands. With wholeWords the count has 16 bits and the LBA carries a page
// number; without it the count has 8 bits, and the LBA's middle byte is part of the SMART key, not
// a page.
AtaResult AtaModel::ReadLog(const AtaCommand& command, const std::map<std::uint8_t, Bytes>& logs,
                            const Bytes& directory, bool hasDirectory, bool wholeWords) {
    std::uint32_t count = wholeWords ? command.count : (command.count & 0xffu);
    // A count of 0 is refused rather than read as a maximum, and the transfer must match the count
    // exactly: 2 pages need 1024 bytes.
    if (!command.dataIn || count == 0 || command.transferLength != count * 512u) return Aborted();
    std::uint8_t address = static_cast<std::uint8_t>(command.lba);
    // READ LOG EXT carries a page number in LBA 15:8 and 39:32; SMART READ LOG starts at 0.
    std::uint32_t page = wholeWords ? static_cast<std::uint32_t>(((command.lba >> 8) & 0xff) |
                                                                 (((command.lba >> 32) & 0xff) << 8))
                                    : 0;
    Bytes log;
    if (address == 0) {
        if (!hasDirectory) return Aborted();
        if (!directory.empty()) {
            log = directory;
        } else {
            std::map<std::uint8_t, std::uint16_t> pages;
            // Only full pages are counted, so a log of 700 bytes is announced as 1 page.
            for (const auto& [a, contents] : logs) pages[a] = static_cast<std::uint16_t>(contents.size() / 512);
            log = LogDirectoryPage(pages);
        }
        // Brings a directory supplied by a test to exactly one sector, which limits a directory
        // read to a single page.
        log.resize(512, 0);
    } else {
        auto it = logs.find(address);
        if (it == logs.end()) return Aborted();
        log = it->second;
    }
    std::size_t pages = log.size() / 512;
    // The whole range must exist; nothing is cut short. In a 17-page log, page 16 with count 1 is
    // served, but count 2 is aborted. A log shorter than one sector has no pages, so every read of
    // it aborts.
    if (page + count > pages) return Aborted();
    return WithData(Bytes(log.begin() + static_cast<std::ptrdiff_t>(page * 512),
                          log.begin() + static_cast<std::ptrdiff_t>((page + count) * 512)));
}

AtaResult AtaModel::Execute(const AtaCommand& command) {
    // Recorded before any check, so tests also see the commands that the disk goes on to refuse.
    received.push_back(command);
    // A case that rejects its command breaks out of the switch and reaches the single abort at the
    // end; accepted commands return directly.
    switch (command.command) {
        case 0xec:
            if (!OneSectorIn(command)) break;
            return WithData(identify);
        case 0xb0: {
            // LBA mid 4Fh and LBA high C2h, or the disk refuses the SMART command.
            if (((command.lba >> 8) & 0xffff) != 0xc24f) break;
            std::uint8_t feature = static_cast<std::uint8_t>(command.features);
            // ENABLE is handled ahead of the enabled check below, since otherwise SMART could not
            // be switched on again once disabled.
            if (feature == 0xd8) {
                if (!NonData(command)) break;
                SetSmartEnabled(true);
                return AtaResult{};
            }
            if (!SmartEnabled()) break;
            switch (feature) {
                case 0xd9:
                    if (!NonData(command)) break;
                    SetSmartEnabled(false);
                    return AtaResult{};
                case 0xd0:
                    if (!OneSectorIn(command)) break;
                    return WithData(SmartDataPage());
                case 0xd1:
                    if (!OneSectorIn(command)) break;
                    return WithData(SmartThresholdPage());
                case 0xd5:
                    return ReadLog(command, smartLogs, smartLogDirectory, hasSmartLogDirectory, false);
                default:
                    break;
            }
            // Reached by a refused or unknown SMART feature: the breaks in the inner switch only
            // get this far.
            break;
        }
        case 0x2f:
            return ReadLog(command, gplLogs, gplLogDirectory, hasGplLogDirectory, true);
        case 0x47:  // READ LOG DMA EXT: the same logs by DMA
            // Protocol 6 is the only one accepted here, so the same read sent as PIO is aborted,
            // while 2Fh above does not look at the protocol.
            if (command.protocol != 6) break;
            return ReadLog(command, gplLogs, gplLogDirectory, hasGplLogDirectory, true);
        case 0xef: {
            if (!NonData(command)) break;
            std::uint8_t feature = static_cast<std::uint8_t>(command.features);
            if (feature != 0x02 && feature != 0x82) break;
            if ((Word(82) & (1u << 5)) == 0) break;  // no write cache to switch
            // 02h sets the bit and 82h clears it. Repeating the current setting succeeds and
            // changes nothing.
            SetWordBit(85, 5, feature == 0x02);
            return AtaResult{};
        }
        default:
            break;
    }
    return Aborted();
}

Bytes SmartSelfTestLogPage(const std::vector<SelfTestEntry>& entries, std::uint16_t revision) {
    Bytes page(512, 0);
    PutLe(page, 0, revision, 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The slots form a ring of 21 entries of 24 bytes, so a 22nd entry overwrites slot 0.
        std::size_t at = 2 + (i % 21) * 24;
        page[at] = entries[i].type;
        page[at + 1] = entries[i].status;
        PutLe(page, at + 2, entries[i].hours, 2);
        PutLe(page, at + 5, entries[i].lba, 4);
    }
    // The index counts from 1 and names the slot written last; 0 means an empty log. 21 entries
    // give 21, and 22 entries give 1.
    page[508] = entries.empty() ? 0 : static_cast<std::uint8_t>((entries.size() - 1) % 21 + 1);
    SetChecksum(page);
    return page;
}

Bytes ExtSelfTestLogPage(const std::vector<SelfTestEntry>& entries, std::uint8_t revision) {
    Bytes page(512, 0);
    page[0] = revision;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Same ring as in the SMART log, but with 19 slots of 26 bytes after a 4-byte header, and
        // room for a 48-bit LBA.
        std::size_t at = 4 + (i % 19) * 26;
        page[at] = entries[i].type;
        page[at + 1] = entries[i].status;
        PutLe(page, at + 2, entries[i].hours, 2);
        PutLe(page, at + 5, entries[i].lba, 6);
    }
    PutLe(page, 2, entries.empty() ? 0 : (entries.size() - 1) % 19 + 1, 2);
    SetChecksum(page);
    return page;
}

// The word at twice the address holds that log's page count, so 17 pages at A8h put 11h at byte
// 336. Address 0 is skipped because its word holds the directory version.
Bytes LogDirectoryPage(const std::map<std::uint8_t, std::uint16_t>& pages) {
    Bytes page(512, 0);
    page[0] = 1;  // directory version
    for (const auto& [address, count] : pages)
        if (address != 0) PutLe(page, std::size_t{address} * 2, count, 2);
    return page;
}

// Each route gets its own copy, so a later edit of one map does not show in the other.
void AtaModel::SetSeagateLog(std::uint8_t address, const Bytes& contents) {
    smartLogs[address] = contents;
    gplLogs[address] = contents;
}

void AtaModel::AddSeagateVendorLogs() {
    SetSeagateLog(0xa8, Bytes(17 * 512, 0));  // grown defect list, no entries
    SetSeagateLog(0xa9, Bytes(512, 0));       // pending list, no entries
    SetSeagateLog(0xa1, Bytes(20 * 512, 0));  // critical event log, no events
    // The logs were copied into both maps above, so the first byte has to be set in each of them.
    smartLogs[0xa8][0] = 1;
    gplLogs[0xa8][0] = 1;
    smartLogs[0xa9][0] = 1;
    gplLogs[0xa9][0] = 1;
}

SimSataDisk::SimSataDisk() {
    // The translator presents the fixed vendor "ATA" and the first 16 characters of the model,
    // which is all the INQUIRY product field can hold.
    vendor = "ATA";
    product = "ST4000NM0033-9ZM";
    revision = "SN03";
    serial = "Z1Z0TEST";
    // The translator's own pages: no SAS port page, no informational exceptions, no saving.
    modePages.erase({0x19, 0});
    modePages.erase({0x1c, 0});
    modePages.erase({0x1c, 0x01});
    for (auto& entry : modePages) entry.second.savable = false;
}

ScsiReply SimSataDisk::Execute(const ScsiCommand& command) {
    if (command.cdb[0] == 0x85 && command.cdb.size() == 16) return AtaPassThrough16(command);
    return SimScsiDisk::Execute(command);
}

// Unpacks the CDB into ATA registers, applies the translator's own checks and only then runs the
// command on the model. CDB faults come back as an invalid field, a disk refusal as ABORTED
// COMMAND with the ATA registers in the sense data.
ScsiReply SimSataDisk::AtaPassThrough16(const ScsiCommand& command) {
    const Bytes& c = command.cdb;
    AtaCommand ata;
    ata.protocol = static_cast<std::uint8_t>((c[1] >> 1) & 0x0f);
    bool extend = (c[1] & 0x01) != 0;
    std::uint8_t tLength = c[2] & 0x03;
    bool byteBlock = (c[2] & 0x04) != 0;
    bool tDirIn = (c[2] & 0x08) != 0;
    // The high register bytes count only when the extend bit is set; otherwise they are ignored
    // even if the CDB holds values there.
    ata.features = static_cast<std::uint16_t>(c[4] | (extend ? c[3] << 8 : 0));
    ata.count = static_cast<std::uint16_t>(c[6] | (extend ? c[5] << 8 : 0));
    // Low and high LBA bytes alternate in the CDB, with the low ones at 8, 10 and 12. A SMART READ
    // LOG of address 06h has 06h, 4Fh and C2h there, giving C24F06h: the model checks the upper
    // two bytes as the key and takes the lowest as the log address.
    ata.lba = std::uint64_t{c[8]} | (std::uint64_t{c[10]} << 8) | (std::uint64_t{c[12]} << 16);
    if (extend) ata.lba |= (std::uint64_t{c[7]} << 24) | (std::uint64_t{c[9]} << 32) | (std::uint64_t{c[11]} << 40);
    ata.device = c[13];
    ata.command = c[14];

    bool dataProtocol = IsDataInProtocol(ata.protocol) || IsDataOutProtocol(ata.protocol) || IsDmaProtocol(ata.protocol);
    // The kernel's translator does not issue a data protocol without data: it fails the
    // command before the disk sees it.
    if (dataProtocol && command.transferLength == 0) return ScsiReply::CheckFixed(0x0b, 0x00, 0x00);
    if (dataProtocol) {
        // The translator computes the transfer from the registers and refuses a mismatch.
        if (tLength != 2 || !byteBlock) return InvalidField();
        std::uint32_t expected = std::uint32_t{ata.count} * 512u;
        // A count of 0 also ends here, because the transfer length is known to be non-zero by now.
        if (expected != command.transferLength) return InvalidField();
        // Three sources must agree on the direction: the protocol, the T_DIR bit and the direction
        // of the SCSI transfer itself.
        bool wantIn = IsDataInProtocol(ata.protocol) || (IsDmaProtocol(ata.protocol) && tDirIn);
        if (IsDataInProtocol(ata.protocol) && !tDirIn) return InvalidField();
        if (IsDataOutProtocol(ata.protocol) && tDirIn) return InvalidField();
        if (wantIn && command.direction != 1) return InvalidField();
        if (!wantIn && command.direction != 2) return InvalidField();
        ata.dataIn = wantIn;
        ata.dataOut = !wantIn;
        ata.transferLength = expected;
        ata.data = command.dataOut;
    } else if (ata.protocol == 3 || ata.protocol == 8 || ata.protocol == 9) {
        if (tLength != 0 || command.transferLength != 0) return InvalidField();
    } else {
        return InvalidField();
    }
    // The local variable hides the member of the same name, so the disk model has to be reached
    // through this.
    AtaResult result = this->ata.Execute(ata);
    if (!result.ok) return AtaAborted(result);
    ScsiReply reply = ScsiReply::Good(result.data);
    if (reply.data.size() > command.transferLength) reply.data.resize(command.transferLength);
    return reply;
}

SimFataDisk::SimFataDisk() {
    vendor = "ATA";
    product = "WDC WD1002FBYS-0";
    revision = "0C03";
    serial = "";
    static const char kSignature[] = "EMULEX  BR-2401 BRIDGE";
    // The bridge's signature goes at byte 96 of the INQUIRY data; the 22 bytes leave out the
    // string's terminating zero.
    inquiryExtra[96] = Bytes(kSignature, kSignature + 22);
    ata.SetIdentityStrings("WDC WD1002FBYS-02A6B0", "WD-WMATV1234567", "03.00C06");
    ata.SetCapacity(1953525168ull);
}

// A bridged command takes up to three steps: WRITE BUFFER 06h with the head, READ BUFFER 07h for
// incoming data, and READ BUFFER 06h for the status.
ScsiReply SimFataDisk::Execute(const ScsiCommand& command) {
    // The bridge's identify page carries the ATA disk's IDENTIFY DEVICE block.
    if (command.cdb[0] == 0x4d && (command.cdb[2] & 0x3f) == 0x31) {
        Bytes page(4 + 512, 0);
        page[0] = 0x31;
        // Page length 0200h is the 512 bytes of IDENTIFY data after the 4-byte header. It stays
        // 512 even when a smaller allocation length cuts the reply.
        page[2] = 0x02;
        page[3] = 0x00;
        std::copy(ata.identify.begin(), ata.identify.end(), page.begin() + 4);
        std::size_t allocation = (std::size_t{command.cdb[7]} << 8) | command.cdb[8];
        if (page.size() > allocation) page.resize(allocation);
        return ScsiReply::Good(page);
    }
    if (command.cdb[0] == 0x3b && (command.cdb[1] & 0x1f) == 0x01 && command.cdb[2] == 0x06)
        return WriteCommandHead(command);
    if (command.cdb[0] == 0x3c && (command.cdb[1] & 0x1f) == 0x01 && command.cdb.size() == 10) {
        std::uint32_t length = (std::uint32_t{command.cdb[6]} << 16) | (std::uint32_t{command.cdb[7]} << 8) |
                               command.cdb[8];
        if (length != command.transferLength) return InvalidField();
        if (command.cdb[2] == 0x07) {
            // The length must equal what the head asked for, and the data can be fetched only
            // once: a second read finds nothing pending.
            if (!pendingDataIn || length != pendingData.size()) return InvalidField();
            pendingDataIn = false;
            return ScsiReply::Good(pendingData);
        }
        if (command.cdb[2] == 0x06) {
            if (length != 24) return InvalidField();
            // A failed ATA command surfaces here, not at the write that started it. Reading the
            // status clears nothing, so it can be repeated until the next head replaces it.
            if (!lastCommandOk) return ScsiReply::CheckFixed(0x0b, 0x00, 0x00);
            return ScsiReply::Good(statusBlock);
        }
        return InvalidField();
    }
    // The bridge does not translate ATA PASS-THROUGH.
    if (command.cdb[0] == 0x85) return ScsiReply::CheckFixed(0x05, 0x20, 0x00);
    return SimScsiDisk::Execute(command);
}

// Runs the ATA command while the head is being written and keeps the outcome for the later reads.
// A malformed head is refused before any state changes, so the previous command's data and status
// remain.
ScsiReply SimFataDisk::WriteCommandHead(const ScsiCommand& command) {
    const Bytes& out = command.dataOut;
    std::uint32_t length = (std::uint32_t{command.cdb[6]} << 16) | (std::uint32_t{command.cdb[7]} << 8) |
                           command.cdb[8];
    if (length != command.transferLength || out.size() != length || out.size() < 28) return InvalidField();
    if (out[0] != 0x75 || out[1] != 0x30) return InvalidField();
    std::uint8_t flags = out[3];
    bool fromDevice = (flags & 0x01) != 0;
    bool data = (flags & 0x02) != 0;
    std::uint32_t dataLength = (std::uint32_t{out[5]} << 16) | (std::uint32_t{out[6]} << 8) | out[7];
    // Outgoing data travels right behind the 28-byte head, so writing one sector needs 540 bytes.
    // For reads and non-data commands the head must stand alone.
    if (data && !fromDevice && out.size() != 28 + dataLength) return InvalidField();
    if ((!data || fromDevice) && out.size() != 28) return InvalidField();
    AtaCommand ata;
    ata.features = static_cast<std::uint16_t>((out[8] << 8) | out[9]);
    ata.count = static_cast<std::uint16_t>((out[10] << 8) | out[11]);
    ata.device = out[12];
    // The low 24 bits are in bytes 13-15 and the high 24 bits in 17-19, each group with its most
    // significant byte first. Byte 16 is not used.
    ata.lba = std::uint64_t{out[15]} | (std::uint64_t{out[14]} << 8) | (std::uint64_t{out[13]} << 16) |
              (std::uint64_t{out[19]} << 24) | (std::uint64_t{out[18]} << 32) | (std::uint64_t{out[17]} << 40);
    ata.command = out[23];
    // With flag 04h clear the protocol is DMA, which READ LOG DMA EXT requires in the model.
    ata.protocol = (flags & 0x04) ? 4 : 6;
    ata.dataIn = data && fromDevice;
    ata.dataOut = data && !fromDevice;
    // The disk moves whole sectors; the bridge hands on what the head asked for.
    ata.transferLength = ata.dataIn ? std::uint32_t{ata.count} * 512u : (data ? dataLength : 0);
    if (ata.dataOut) ata.data.assign(out.begin() + 28, out.end());
    AtaResult result = this->ata.Execute(ata);
    lastCommandOk = result.ok;
    statusBlock.assign(24, 0);
    statusBlock[0] = result.status;
    statusBlock[1] = result.error;
    // A failed read leaves nothing to fetch, so a data read after it is refused.
    pendingDataIn = ata.dataIn && result.ok;
    pendingData = result.data;
    // Fits the data to the length in the head: a request for 256 bytes gets the first half of a
    // sector, and a longer one is padded with zeros.
    if (pendingDataIn) pendingData.resize(dataLength, 0);
    // GOOD only means that the bridge accepted the head; the ATA result is held in lastCommandOk
    // and the status block.
    return ScsiReply::Good();
}

}  // namespace sim
