/*
 * Builds the simulated machines that a run works against, picked by set name. BuildSet creates a
 * fresh SimOs and passes it to one Add function, which sets up a disk completely before
 * registering it under a device path. The caller owns the result and must keep it alive while it
 * is installed as the OS interface. Disks are shared objects, so one disk can have its own node
 * and also sit behind a RAID controller. SetNames and BuildSet list the same names by hand, so a
 * new set has to be added to both.
 */
#include <algorithm>
#include <cerrno>
#include <string>

#include "tests/sim/sim.h"
#include "tests/sim/vendor_logs.h"

namespace sim {

namespace {

constexpr int kMegasasMajor = 249;

void AddDemoDisks(SimOs& os) {
    auto sas = std::make_shared<SimScsiDisk>();
    sas->vendor = "SEAGATE";
    sas->product = "ST600MM0006";
    sas->revision = "B001";
    sas->serial = "S0M1ABCD0000B001";
    // Address of the last block, not the count: 1172123568 blocks of 512 bytes make about 600 GB,
    // as the model name says.
    sas->lastLba = 1172123567;
    // Parameter 0 is the current temperature and parameter 1 the reference, with the degrees in
    // the second byte. Page 2Fh below repeats the same 34 and 68; change both pages together or
    // the disk contradicts itself.
    sas->logPages[0x0d] = BuildLogPage(0x0d, {{0x0000, 0x03, {0x00, 34}}, {0x0001, 0x03, {0x00, 68}}});
    sas->logPages[0x2f] = BuildLogPage(0x2f, {{0x0000, 0x03, {0x00, 0x00, 34, 68}}});
    sas->grownDefects = {{0x000123, 2, 0x00000456}, {0x000a10, 0, 0x00000012}};
    os.Add("/dev/sda", sas);

    auto sata = std::make_shared<SimSataDisk>();
    os.Add("/dev/sdb", sata);

    auto fata = std::make_shared<SimFataDisk>();
    os.Add("/dev/sdc", fata);

    auto raidDisk = std::make_shared<SimScsiDisk>();
    raidDisk->vendor = "HGST";
    raidDisk->product = "HUC101860CSS200";
    raidDisk->revision = "A3B0";
    raidDisk->serial = "0BGXRAID";
    raidDisk->host = 2;
    raidDisk->id = 3;
    os.Add("/dev/sdd", raidDisk);
    auto controller = std::make_shared<SimMegaRaid>(false);
    // The key equals the id given to the disk above. This is the same object as /dev/sdd, so state
    // changed through one route shows through the other.
    controller->targets[3] = raidDisk;
    os.AddCharMajor(kMegasasMajor, "megaraid_sas_ioctl", controller);

    auto nvme = std::make_shared<SimNvmeDisk>();
    os.Add("/dev/nvme0n1", nvme);
}

// Disks that fail in the ways a live array shows: a refused INQUIRY, an endless unit
// attention, a node on a read-only file system, a node that cannot be opened.
void AddFaultyDisks(SimOs& os) {
    auto refusing = std::make_shared<SimScsiDisk>();
    // Opcode 12h is INQUIRY; the reply is sense key 4 (hardware error) with 44h/00h, internal
    // target failure.
    refusing->ScriptOpcode(0x12, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    os.Add("/dev/sda", refusing);
    auto attention = std::make_shared<SimScsiDisk>();
    // A caller that retries until the attention clears would never finish on this disk, so it
    // needs a retry limit.
    attention->QueueUnitAttention(-1);
    os.Add("/dev/sdb", attention);
    auto readOnly = std::make_shared<SimScsiDisk>();
    readOnly->readOnly = true;
    os.Add("/dev/sdc", readOnly);
    auto closed = std::make_shared<SimScsiDisk>();
    closed->openErrno = EACCES;
    os.Add("/dev/sdd", closed);
}

// An array as the disk list sees it: the array's own node names and the kernel's, with the
// device kinds that are listed and those that are not.
void AddArrayDisks(SimOs& os) {
    auto sas = std::make_shared<SimScsiDisk>();
    os.Add("/dev/sd-0a", sas);

    auto sata = std::make_shared<SimSataDisk>();
    // INQUIRY has room for 16 product characters and 4 of revision, so these are the first 16
    // characters of the ATA model and the last 4 of the firmware "01.01K02". Keep them in step
    // with the identity strings.
    sata->product = "WDC WD4000FYYZ-0";
    sata->revision = "1K02";
    sata->ata.SetIdentityStrings("WDC WD4000FYYZ-01UL1B2", "WD-WCC136ABCDEF", "01.01K02");
    os.Add("/dev/sd-5b", sata);

    auto enclosure = std::make_shared<SimScsiDisk>();
    enclosure->vendor = "LSI";
    enclosure->product = "SAS2X36";
    // Peripheral device type 0Dh is an enclosure services device, not a disk.
    enclosure->peripheral = 0x0d;
    os.Add("/dev/sd-7a", enclosure);

    auto notConnected = std::make_shared<SimScsiDisk>();
    notConnected->peripheral = 0x20;  // qualifier 1: no disk attached at this node
    os.Add("/dev/sd-8a", notConnected);

    auto unopenable = std::make_shared<SimScsiDisk>();
    unopenable->openErrno = ENXIO;
    os.Add("/dev/sd-9a", unopenable);

    auto refusing = std::make_shared<SimScsiDisk>();
    refusing->ScriptOpcode(0x12, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    os.Add("/dev/sd-10a", refusing);

    os.Add("/dev/sda", std::make_shared<SimFataDisk>());

    auto zoned = std::make_shared<SimScsiDisk>();
    zoned->vendor = "HGST";
    zoned->product = "HSH721414AL52M0";
    zoned->revision = "A220";
    // Device type 14h is a host-managed zoned disk, which does not report the plain disk type 0.
    zoned->peripheral = 0x14;
    os.Add("/dev/sdb", zoned);

    auto sataNoIdentify = std::make_shared<SimSataDisk>();
    // Opcode 85h is ATA PASS-THROUGH (16). It is refused as an invalid operation code
    // (05h/20h/00h), so IDENTIFY data cannot be fetched that way, while this script leaves INQUIRY
    // alone.
    sataNoIdentify->ScriptOpcode(0x85, ScsiReply::CheckFixed(0x05, 0x20, 0x00));
    os.Add("/dev/sdc", sataNoIdentify);

    // Three-letter names follow sdzz. Counting sda as 1, sdbxx is (2 * 26 + 24) * 26 + 24 = 2000.
    auto last = std::make_shared<SimScsiDisk>();
    last->vendor = "TOSHIBA";
    last->product = "AL15SEB120N";
    last->revision = "0701";
    os.Add("/dev/sdbxx", last);
}

// 256 disks on the array's own nodes, every fourth a SATA disk.
void AddArray256Disks(SimOs& os) {
    for (int i = 0; i < 256; ++i) {
        std::string path = "/dev/sd-" + std::to_string(i) + "a";
        // Remainder 3 puts the SATA disks at 3, 7, ... 255, which gives 64 of them among 192 SCSI
        // disks.
        if (i % 4 == 3)
            os.Add(path, std::make_shared<SimSataDisk>());
        else
            os.Add(path, std::make_shared<SimScsiDisk>());
    }
}

// Disks of every kind on the kernel's and the array's node names, as the quality check and
// the all-disk collection meet them: good, failing and unreadable SATA disks, SAS, FATA and
// NVMe disks, a node that cannot be opened and gaps between the names.
void AddAllKindsDisks(SimOs& os) {
    auto sas = std::make_shared<SimScsiDisk>();
    sas->serial = "S0M1SAS00001";
    os.Add("/dev/sda", sas);

    auto good = std::make_shared<SimSataDisk>();
    good->serial = "Z1Z0GOOD";
    good->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0GOOD", "SN03");
    MakeNewSeagateSata(good->ata);
    os.Add("/dev/sdb", good);

    auto failing = std::make_shared<SimSataDisk>();
    failing->serial = "Z1Z0FAIL";
    failing->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0FAIL", "SN03");
    MakeFailingSeagateSata(failing->ata);
    os.Add("/dev/sdc", failing);

    // SMART switched off: every SMART command, SMART READ LOG too, is aborted.
    auto unreadable = std::make_shared<SimSataDisk>();
    unreadable->serial = "Z1Z0DEAD";
    unreadable->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0DEAD", "SN03");
    unreadable->ata.SetSmartEnabled(false);
    os.Add("/dev/sdd", unreadable);

    auto wd = std::make_shared<SimSataDisk>();
    wd->product = "WDC WD4000FYYZ-0";
    wd->revision = "1K02";
    wd->serial = "WD-WCC136ABCDEF";
    wd->ata.SetIdentityStrings("WDC WD4000FYYZ-01UL1B2", "WD-WCC136ABCDEF", "01.01K02");
    os.Add("/dev/sde", wd);

    os.Add("/dev/sdf", std::make_shared<SimFataDisk>());

    // No sdg is registered, so a sweep that stopped at the first missing name would never reach
    // this node or the ones after it.
    auto closed = std::make_shared<SimSataDisk>();
    closed->openErrno = ENXIO;
    os.Add("/dev/sdh", closed);

    auto twoLetters = std::make_shared<SimSataDisk>();
    twoLetters->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0AAAA", "SN03");
    MakeNewSeagateSata(twoLetters->ata);
    os.Add("/dev/sdaa", twoLetters);

    // Counting sda as 1, sdcz is name 3 * 26 + 26 = 104 and sdda below is 105, so the two disks
    // sit on either side of the sweep's limit.
    auto lastSwept = std::make_shared<SimSataDisk>();
    lastSwept->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0CZCZ", "SN03");
    MakeNewSeagateSata(lastSwept->ata);
    os.Add("/dev/sdcz", lastSwept);

    // Beyond the quality check's names, inside the slot scheme.
    auto beyond = std::make_shared<SimSataDisk>();
    beyond->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0DADA", "SN03");
    os.Add("/dev/sdda", beyond);

    // The array's own nodes.
    auto arraySata = std::make_shared<SimSataDisk>();
    arraySata->ata.SetIdentityStrings("ST4000NM0033-9ZM170", "Z1Z0ARRY", "SN03");
    MakeNewSeagateSata(arraySata->ata);
    os.Add("/dev/sd-0a", arraySata);
    auto arraySas = std::make_shared<SimScsiDisk>();
    arraySas->vendor = "HGST";
    arraySas->product = "HUC101860CSS200";
    arraySas->revision = "A3B0";
    arraySas->serial = "0BGXARRAY";
    // Makes a log parameter with an 8-byte big-endian counter: the lowest byte goes to value[7].
    // 15 is stored as seven zero bytes and 0Fh; the byte count 81234567890 below needs five bytes,
    // more than a 32-bit reader could hold.
    auto counter = [](std::uint16_t code, std::uint64_t value) {
        SimLogParameter p{code, 0x02, Bytes(8, 0)};
        for (int i = 0; i < 8; ++i) p.value[7 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return p;
    };
    // Read error counters that agree with each other: 12 errors corrected without delay plus 3
    // with delay give the total of 15 in parameter 3. Parameter 6, uncorrected errors, stays 0.
    arraySas->logPages[0x03] = BuildLogPage(0x03, {counter(0, 12), counter(1, 3), counter(2, 0), counter(3, 15),
                                                   counter(4, 15), counter(5, 81234567890ull), counter(6, 0)});
    arraySas->logPages[0x0d] = BuildLogPage(0x0d, {{0x0000, 0x03, {0x00, 36}}, {0x0001, 0x03, {0x00, 65}}});
    arraySas->logPages[0x2f] = BuildLogPage(0x2f, {{0x0000, 0x03, {0x00, 0x00, 36, 65}}});
    arraySas->grownDefects = {{0x001234, 2, 0x00000345}, {0x002345, 5, 0x00000011}};
    os.Add("/dev/sd-5b", arraySas);
    auto refusing = std::make_shared<SimScsiDisk>();
    refusing->ScriptOpcode(0x12, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    os.Add("/dev/sd-9a", refusing);

    os.Add("/dev/nvme0n1", std::make_shared<SimNvmeDisk>());
}

}  // namespace

std::vector<std::string> SetNames() { return {"demo", "faulty", "empty", "array", "array256", "allkinds"}; }

std::unique_ptr<SimOs> BuildSet(const std::string& name) {
    auto os = std::make_unique<SimOs>();
    if (name == "demo") {
        AddDemoDisks(*os);
        return os;
    }
    if (name == "faulty") {
        AddFaultyDisks(*os);
        return os;
    }
    if (name == "empty") return os;
    if (name == "array") {
        AddArrayDisks(*os);
        return os;
    }
    if (name == "array256") {
        AddArray256Disks(*os);
        return os;
    }
    if (name == "allkinds") {
        AddAllKindsDisks(*os);
        return os;
    }
    // A null result means an unknown name, unlike "empty", which returns a valid machine without
    // disks.
    return nullptr;
}

}  // namespace sim
