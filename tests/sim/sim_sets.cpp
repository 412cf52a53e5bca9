#include <algorithm>
#include <cerrno>

#include "tests/sim/sim.h"

namespace sim {

namespace {

constexpr int kMegasasMajor = 249;

void AddDemoDisks(SimOs& os) {
    auto sas = std::make_shared<SimScsiDisk>();
    sas->vendor = "SEAGATE";
    sas->product = "ST600MM0006";
    sas->revision = "B001";
    sas->serial = "S0M1ABCD0000B001";
    sas->lastLba = 1172123567;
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
    controller->targets[3] = raidDisk;
    os.AddCharMajor(kMegasasMajor, "megaraid_sas_ioctl", controller);

    auto nvme = std::make_shared<SimNvmeDisk>();
    os.Add("/dev/nvme0n1", nvme);
}

// Disks that fail in the ways a live array shows: a refused INQUIRY, an endless unit
// attention, a node on a read-only file system, a node that cannot be opened.
void AddFaultyDisks(SimOs& os) {
    auto refusing = std::make_shared<SimScsiDisk>();
    refusing->ScriptOpcode(0x12, ScsiReply::CheckFixed(0x04, 0x44, 0x00));
    os.Add("/dev/sda", refusing);
    auto attention = std::make_shared<SimScsiDisk>();
    attention->QueueUnitAttention(-1);
    os.Add("/dev/sdb", attention);
    auto readOnly = std::make_shared<SimScsiDisk>();
    readOnly->readOnly = true;
    os.Add("/dev/sdc", readOnly);
    auto closed = std::make_shared<SimScsiDisk>();
    closed->openErrno = EACCES;
    os.Add("/dev/sdd", closed);
}

}  // namespace

std::vector<std::string> SetNames() { return {"demo", "faulty", "empty"}; }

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
    return nullptr;
}

}  // namespace sim
