// Mode pages, START STOP UNIT, REQUEST SENSE, READ DEFECT DATA and log page layouts of the
// simulated SCSI disk.
#include <algorithm>

#include "tests/sim/sim.h"

namespace sim {

namespace {

ScsiReply InvalidOpcode() { return ScsiReply::CheckFixed(0x05, 0x20, 0x00); }
ScsiReply InvalidFieldInCdb() { return ScsiReply::CheckFixed(0x05, 0x24, 0x00); }
ScsiReply InvalidFieldInParameterList() { return ScsiReply::CheckFixed(0x05, 0x26, 0x00); }
ScsiReply ParameterListLengthError() { return ScsiReply::CheckFixed(0x05, 0x1a, 0x00); }
ScsiReply SavingNotSupported() { return ScsiReply::CheckFixed(0x05, 0x39, 0x00); }

std::uint32_t Be16(const Bytes& b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

// Writes the low width bytes of value, highest first, into space that must already exist. The
// value 512 with width 3 becomes 00 02 00; higher bytes are dropped.
void PutBe(Bytes& b, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// The same bytes serve as current, default and saved values. The move into current has to come
// last, since the two copies read from it.
SimModePage MakePage(Bytes current, Bytes changeable) {
    SimModePage page;
    page.changeable = std::move(changeable);
    page.defaults = current;
    page.saved = current;
    page.current = std::move(current);
    return page;
}

// Bit 0x40 of byte 0 marks the longer header with a subpage code and a two-byte length, 4 bytes in
// place of 2.
bool IsSubpageFormat(const Bytes& page) { return !page.empty() && (page[0] & 0x40) != 0; }

}  // namespace

// Each parameter takes a 4-byte header plus its value, whose length field is one byte and so
// allows up to 255. One parameter with a 4-byte value gives a page length of 8, which excludes the
// page's own 4-byte header.
Bytes BuildLogPage(std::uint8_t page, const std::vector<SimLogParameter>& parameters, std::uint8_t subpage) {
    Bytes data = {static_cast<std::uint8_t>(page | (subpage != 0 ? 0x40 : 0)), subpage, 0, 0};
    for (const SimLogParameter& p : parameters) {
        data.push_back(static_cast<std::uint8_t>(p.code >> 8));
        data.push_back(static_cast<std::uint8_t>(p.code));
        data.push_back(p.control);
        data.push_back(static_cast<std::uint8_t>(p.value.size()));
        data.insert(data.end(), p.value.begin(), p.value.end());
    }
    std::size_t length = data.size() - 4;
    data[2] = static_cast<std::uint8_t>(length >> 8);
    data[3] = static_cast<std::uint8_t>(length);
    return data;
}

// The pages of a SAS disk: read-write error recovery, caching, control, protocol specific
// port, informational exceptions control and its background control subpage.
void AddSasModePages(std::map<std::pair<std::uint8_t, std::uint8_t>, SimModePage>& pages) {
    // The second list is a mask in which a set bit may be changed by MODE SELECT. It must be as
    // long as the first because ModeSelect indexes both together. Its header bytes stay zero, as
    // ModeSense fills them in.
    pages[{0x01, 0}] = MakePage({0x01, 0x0a, 0xc0, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00},
                                {0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0xff, 0xff});
    Bytes caching(20, 0);
    caching[0] = 0x08;
    // The page length leaves out the two header bytes: 20 - 2 = 18, or 0x12. ModeSelect compares
    // this sum with the stored size, so the two must agree.
    caching[1] = 0x12;
    caching[2] = 0x04;  // WCE
    PutBe(caching, 4, 0xffff, 2);
    PutBe(caching, 8, 0xffff, 2);
    PutBe(caching, 10, 0xffff, 2);
    caching[12] = 0x80;
    caching[13] = 0x14;
    Bytes cachingChangeable(20, 0);
    cachingChangeable[2] = 0x05;  // WCE, RCD
    cachingChangeable[12] = 0x20;
    pages[{0x08, 0}] = MakePage(caching, cachingChangeable);
    // With a mask of zeros the page can be sent back unchanged, but a MODE SELECT that alters a
    // field is refused.
    pages[{0x0a, 0}] = MakePage({0x0a, 0x0a, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x1e},
                                {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    pages[{0x19, 0}] = MakePage({0x19, 0x06, 0x06, 0x00, 0x07, 0xd0, 0x00, 0x00},
                                {0x00, 0x00, 0x10, 0x00, 0xff, 0xff, 0x00, 0x00});
    pages[{0x1c, 0}] = MakePage({0x1c, 0x0a, 0x10, 0x04, 0x00, 0x00, 0x17, 0x70, 0x00, 0x00, 0x00, 0x01},
                                {0x00, 0x00, 0x8d, 0x0f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    // The first byte is 0x1c with the 0x40 subpage bit, and the length 0x000c is the 16 bytes less
    // the 4-byte header. The key must match this page and subpage code, because ModeSelect looks
    // pages up by the codes it reads from the list.
    pages[{0x1c, 0x01}] = MakePage(
        {0x5c, 0x01, 0x00, 0x0c, 0x01, 0x00, 0x00, 0x18, 0x00, 0x18, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00});
}

// Serves both the 6-byte and 10-byte forms: it selects the pages, checks that the request can be
// met, then assembles header, optional block descriptor and pages. The allocation length is
// applied last, so it shortens the data without affecting the length fields.
ScsiReply SimScsiDisk::ModeSense(const ScsiCommand& command) {
    bool ten = command.cdb[0] == 0x5a;
    if (!ten && refuseMode6) return InvalidOpcode();
    bool dbd = (command.cdb[1] & 0x08) != 0;
    bool llbaa = ten && (command.cdb[1] & 0x10) != 0;
    // Chooses the set of values: 0 is current, 1 the changeable mask, 2 defaults and 3 saved.
    int control = command.cdb[2] >> 6;
    std::uint8_t code = command.cdb[2] & 0x3f;
    std::uint8_t subpage = command.cdb[3];
    std::size_t allocation = ten ? Be16(command.cdb, 7) : command.cdb[4];

    std::vector<const SimModePage*> selected;
    // Page 0x3f asks for the whole collection. Subpage 0 limits that to pages without a subpage,
    // and 0xff includes the subpages too.
    if (code == 0x3f) {
        if (subpage != 0 && subpage != 0xff) return InvalidFieldInCdb();
        for (const auto& [key, page] : modePages)
            if (subpage == 0xff || key.second == 0) selected.push_back(&page);
    } else {
        auto it = modePages.find({code, subpage});
        if (it == modePages.end()) return InvalidFieldInCdb();
        selected.push_back(&it->second);
    }
    // One page that cannot be saved makes a request for saved values fail as a whole, even when
    // the other selected pages could be returned.
    if (control == 3)
        for (const SimModePage* page : selected)
            if (!page->savable) return SavingNotSupported();

    Bytes descriptor;
    if (!dbd) {
        // The descriptor holds a number of blocks, not the last address, so a lastLba of 999 is
        // reported as 1000.
        std::uint64_t blocks = lastLba + 1;
        if (llbaa) {
            descriptor.assign(16, 0);
            PutBe(descriptor, 0, blocks, 8);
            PutBe(descriptor, 12, blockLength, 4);
        } else {
            descriptor.assign(8, 0);
            // The short descriptor has 4 bytes for the count, so larger disks show 0xffffffff. The
            // long form above carries the full 64-bit number.
            PutBe(descriptor, 0, blocks > 0xffffffffull ? 0xffffffffull : blocks, 4);
            PutBe(descriptor, 5, blockLength, 3);
        }
    }
    std::size_t headerLength = ten ? 8 : 4;
    Bytes data(headerLength, 0);
    data.insert(data.end(), descriptor.begin(), descriptor.end());
    for (const SimModePage* page : selected) {
        const Bytes* values = &page->current;
        if (control == 1) values = &page->changeable;
        if (control == 2) values = &page->defaults;
        if (control == 3) values = &page->saved;
        Bytes bytes = *values;
        if (control != 1) {
            // Bit 0x80 tells the caller that the page can be saved. It is set here from savable,
            // whatever the stored byte holds, and must be cleared before the page is sent to
            // ModeSelect.
            bytes[0] = static_cast<std::uint8_t>((page->current[0] & 0x7f) | (page->savable ? 0x80 : 0));
        } else {
            bytes[0] = static_cast<std::uint8_t>((page->current[0] & 0x7f) | (page->savable ? 0x80 : 0));
            // Masks are stored with empty headers, so the length, and for subpages the subpage
            // code as well, is taken from the current page. Without it a caller could not parse
            // the reply.
            bytes[1] = page->current[1];
            if (IsSubpageFormat(page->current)) {
                bytes[2] = page->current[2];
                bytes[3] = page->current[3];
            }
        }
        // The one-byte length of the 6-byte form holds 255 at most.
        if (!ten && data.size() + bytes.size() > 256) break;
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (ten) {
        // The length does not count its own field, two bytes here and one in the short form. It is
        // set before the cut below, so a caller that asked for just the header learns the full
        // size.
        PutBe(data, 0, data.size() - 2, 2);
        data[3] = 0x10;  // DPOFUA
        data[4] = llbaa && !descriptor.empty() ? 0x01 : 0x00;
        PutBe(data, 6, descriptor.size(), 2);
    } else {
        data[0] = static_cast<std::uint8_t>(data.size() - 1);
        data[2] = 0x10;
        data[3] = static_cast<std::uint8_t>(descriptor.size());
    }
    if (data.size() > allocation) data.resize(allocation);
    return ScsiReply::Good(data);
}

// Works in two passes: the entire parameter list is checked and the new pages are collected, and
// only then are they stored. An error in the third page therefore leaves the first two as they
// were.
ScsiReply SimScsiDisk::ModeSelect(const ScsiCommand& command) {
    bool ten = command.cdb[0] == 0x55;
    if (!ten && refuseMode6) return InvalidOpcode();
    bool pf = (command.cdb[1] & 0x10) != 0;
    bool sp = (command.cdb[1] & 0x01) != 0;
    std::size_t length = ten ? Be16(command.cdb, 7) : command.cdb[4];
    // An empty parameter list is a valid command that changes nothing.
    if (length == 0) return ScsiReply::Good();
    if (command.dataOut.size() < length) return ParameterListLengthError();
    const Bytes& list = command.dataOut;
    std::size_t headerLength = ten ? 8 : 4;
    if (length < headerLength) return ParameterListLengthError();
    // The mode data length is reserved in MODE SELECT.
    if (list[0] != 0 || (ten && list[1] != 0)) return InvalidFieldInParameterList();
    // The descriptor is checked for a size that fits the LONGLBA bit and is then skipped. Its
    // contents are not read, so block count and block length stay the same.
    std::size_t descriptorLength = ten ? Be16(list, 6) : list[3];
    bool longLba = ten && (list[4] & 0x01) != 0;
    bool validDescriptor =
        descriptorLength == 0 || (descriptorLength == 8 && !longLba) || (descriptorLength == 16 && longLba);
    if (!validDescriptor) return InvalidFieldInParameterList();
    std::size_t offset = headerLength + descriptorLength;
    if (offset > length) return ParameterListLengthError();
    // The PF bit is required only if pages follow the header and descriptor.
    if (offset < length && !pf) return InvalidFieldInCdb();

    std::vector<std::pair<SimModePage*, Bytes>> changes;
    while (offset < length) {
        if (offset + 2 > length) return ParameterListLengthError();
        // The top bit is meaningful in MODE SENSE data and reserved here, so a page that was read
        // from a savable entry is refused until the caller clears it.
        if ((list[offset] & 0x80) != 0) return InvalidFieldInParameterList();
        bool subpageFormat = (list[offset] & 0x40) != 0;
        std::uint8_t code = list[offset] & 0x3f;
        std::uint8_t subpage = subpageFormat ? list[offset + 1] : 0;
        // Makes sure the two-byte length can be read before the next line does so.
        if (subpageFormat && offset + 4 > length) return ParameterListLengthError();
        // The stored length excludes the header. The caching page gives 0x12 + 2 = 20, the
        // background control subpage 0x0c + 4 = 16.
        std::size_t pageLength = subpageFormat ? Be16(list, offset + 2) + 4 : list[offset + 1] + 2u;
        auto it = modePages.find({code, subpage});
        if (it == modePages.end()) return InvalidFieldInParameterList();
        SimModePage& page = it->second;
        if (pageLength != page.current.size()) return InvalidFieldInParameterList();
        if (offset + pageLength > length) return ParameterListLengthError();
        if (sp && !page.savable) return InvalidFieldInCdb();
        Bytes values(list.begin() + static_cast<long>(offset), list.begin() + static_cast<long>(offset + pageLength));
        std::size_t firstField = subpageFormat ? 4 : 2;
        // The header has been verified through the lookup and the size check, so byte 0 is taken
        // from the stored page and the comparison starts after the header.
        values[0] = page.current[0];
        // The XOR finds the bits that differ, and those outside the mask cause a refusal. In the
        // caching page, byte 2 may go from 0x04 to 0x00, since 0x04 lies within mask 0x05.
        // Clearing 0x80 in byte 12 is refused, as the mask there is 0x20.
        for (std::size_t i = firstField; i < values.size(); ++i)
            if (((values[i] ^ page.current[i]) & ~page.changeable[i]) != 0) return InvalidFieldInParameterList();
        changes.emplace_back(&page, values);
        offset += pageLength;
    }
    // If a page occurs twice in the list, the later copy wins, because entries are stored in list
    // order. The SP bit decides whether the saved values follow the current ones.
    for (auto& [page, values] : changes) {
        page->current = values;
        if (sp) page->saved = values;
    }
    return ScsiReply::Good();
}

// Each call is counted, but the start bit is obeyed only when the power condition field is 0.
// Other power conditions are accepted and leave spinning unchanged.
ScsiReply SimScsiDisk::StartStopUnit(const ScsiCommand& command) {
    ++startStops;
    std::uint8_t powerCondition = command.cdb[4] >> 4;
    if (powerCondition == 0) spinning = (command.cdb[4] & 0x01) != 0;
    return ScsiReply::Good();
}

// Sense is returned as ordinary data with good status. A pending informational exception comes
// before the stopped state, and with neither the key stays 0, meaning no sense.
ScsiReply SimScsiDisk::RequestSense(const ScsiCommand& command) {
    Bytes sense(18, 0);
    sense[0] = 0x70;
    sense[7] = 10;
    auto ie = modePages.find({0x1c, 0});
    // The low four bits of byte 3 say how exceptions are reported, and 6 means on request only.
    // The page starts out with 4, so ieAsc shows up here after a MODE SELECT has changed that
    // field.
    bool onRequest = ie != modePages.end() && ie->second.current.size() > 3 && (ie->second.current[3] & 0x0f) == 6;
    if (onRequest && ieAsc != 0) {
        sense[12] = ieAsc;
        sense[13] = ieAscq;
    } else if (!spinning) {
        sense[2] = 0x02;
        sense[12] = 0x04;
        sense[13] = 0x02;
    }
    // The allocation length is one byte in this command; asking for 8 returns the header without
    // asc and ascq.
    if (sense.size() > command.cdb[4]) sense.resize(command.cdb[4]);
    return ScsiReply::Good(sense);
}

ScsiReply SimScsiDisk::ReadDefectData12(const ScsiCommand& command) {
    bool glist = (command.cdb[1] & 0x08) != 0;
    std::uint8_t format = command.cdb[1] & 0x07;
    // Just format 5, physical sector addresses, can be produced, since the defects are stored as
    // cylinder, head and sector.
    if (format != 5) return InvalidFieldInCdb();
    std::size_t allocation = (std::size_t{command.cdb[6]} << 24) | (std::size_t{command.cdb[7]} << 16) |
                             (std::size_t{command.cdb[8]} << 8) | command.cdb[9];
    Bytes data(8, 0);
    // Repeats which list and format the data describes. Without the grown list bit the reply is a
    // header with length 0.
    data[1] = static_cast<std::uint8_t>((glist ? 0x08 : 0) | format);
    if (glist) {
        // Each entry takes 8 bytes: three for the cylinder, one for the head and four for the
        // sector.
        for (const Defect& d : grownDefects) {
            data.push_back(static_cast<std::uint8_t>(d.cylinder >> 16));
            data.push_back(static_cast<std::uint8_t>(d.cylinder >> 8));
            data.push_back(static_cast<std::uint8_t>(d.cylinder));
            data.push_back(d.head);
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(d.sector >> (24 - 8 * i)));
        }
    }
    // Three defects give a length of 24. It is written before the cut, so a first call with an
    // allocation of 8 reveals the size needed for the full list.
    PutBe(data, 4, data.size() - 8, 4);
    if (data.size() > allocation) data.resize(allocation);
    return ScsiReply::Good(data);
}

}  // namespace sim
