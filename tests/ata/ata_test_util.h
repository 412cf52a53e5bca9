// Shared pieces of the ATA report tests: a simulated SATA (or FATA) disk opened as the
// program opens it, console output captured around one call, and the commands the ATA
// model received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "common/globals.h"
#include "common/text.h"
#include "device/device_open.h"
#include "tests/sim/fixture.h"

namespace atatest {

// The output without the sense lines the pass-through prints for a refused command.
inline std::string WithoutSense(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SENSE = ", 0) != 0) kept += line + "\n";
    return kept;
}

class AtaDiskTest : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sata = std::make_shared<sim::SimSataDisk>();
        os->Add("/dev/sdq", sata);
        CopyText(DeviceName, sizeof DeviceName, "/dev/sdq");
        fd = OpenDevice("/dev/sdq", "SCSI");
        ASSERT_GE(fd, 0);
    }

    // A FATA disk in place of the SATA disk, opened and marked as the detection would.
    void UseFata() {
        fata = std::make_shared<sim::SimFataDisk>();
        os->Add("/dev/sdr", fata);
        CopyText(DeviceName, sizeof DeviceName, "/dev/sdr");
        fd = OpenDevice("/dev/sdr", "SCSI");
        IsFataDisk = 1;
    }

    sim::AtaModel& ata() { return fata ? fata->ata : sata->ata; }

    // The console output of fn; its result in `result`.
    std::string Capture(const std::function<int()>& fn) {
        ::testing::internal::CaptureStdout();
        result = fn();
        return ::testing::internal::GetCapturedStdout();
    }

    // How many ATA commands with this command code (and SMART feature, when given) the disk got.
    int Received(std::uint8_t command, int features = -1) {
        int n = 0;
        for (const sim::AtaCommand& c : ata().received)
            if (c.command == command && (features < 0 || (c.features & 0xff) == features)) ++n;
        return n;
    }

    std::shared_ptr<sim::SimSataDisk> sata;
    std::shared_ptr<sim::SimFataDisk> fata;
    int fd = -1;
    int result = -99;
};

inline std::string ReadTestFile(const std::string& name) {
    std::string here = __FILE__;
    return simtest::ReadFile(here.substr(0, here.rfind('/')) + "/" + name);
}

}  // namespace atatest
