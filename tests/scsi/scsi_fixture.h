// Fixture of the SCSI tests: simulated disks added per test, and whole command lines run in
// this process against them with the console output captured.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/cmdline_options.h"
#include "common/globals.h"
#include "device/device_open.h"
#include "frontend/entry.h"
#include "tests/sim/fixture.h"

namespace scsitest {

inline std::string Hex(const sim::Bytes& bytes) {
    std::string text;
    char part[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, i ? " %02x" : "%02x", bytes[i]);
        text += part;
    }
    return text;
}

class ScsiTest : public simtest::SimTest {
protected:
    void TearDown() override {
        ResetOptionSettings();
        simtest::SimTest::TearDown();
    }

    template <typename Disk = sim::SimScsiDisk>
    std::shared_ptr<Disk> AddDisk(const std::string& path = "/dev/sdq") {
        auto disk = std::make_shared<Disk>();
        os->Add(path, disk);
        return disk;
    }
    int Open(const std::string& path = "/dev/sdq") {
        CopyText(DeviceName, sizeof DeviceName, path.c_str());
        return OpenDevice(path.c_str(), "SCSI");
    }

    struct Outcome {
        int status;
        std::string out;
    };
    // "vorlinq ARGS" in this process; option texts point into the stored arguments.
    Outcome Run(const std::vector<std::string>& args) {
        ResetOptionSettings();
        args_.assign(1, "vorlinq");
        args_.insert(args_.end(), args.begin(), args.end());
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        int status = VorlinqMain(static_cast<int>(args_.size()), argv_.data());
        return {status, ::testing::internal::GetCapturedStdout()};
    }
    // Captures what fn prints.
    template <typename Fn>
    std::string Printed(Fn fn) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }

    // Opcodes of the SG_IO commands a disk received, in order.
    static std::vector<std::uint8_t> Opcodes(const sim::SimDevice& disk) {
        std::vector<std::uint8_t> codes;
        for (const sim::CommandRecord& r : disk.log)
            if (r.route == "SG_IO" && !r.cdb.empty()) codes.push_back(r.cdb[0]);
        return codes;
    }
    static int Count(const sim::SimDevice& disk, std::uint8_t opcode) {
        int n = 0;
        for (std::uint8_t code : Opcodes(disk)) n += code == opcode ? 1 : 0;
        return n;
    }
    // Whether any command from log index `from` on had one of the opcodes.
    static bool SentSince(const sim::SimDevice& disk, std::size_t from, std::initializer_list<std::uint8_t> opcodes) {
        for (std::size_t i = from; i < disk.log.size(); ++i) {
            const sim::CommandRecord& r = disk.log[i];
            if (r.route != "SG_IO" || r.cdb.empty()) continue;
            for (std::uint8_t code : opcodes)
                if (r.cdb[0] == code) return true;
        }
        return false;
    }
    static const sim::CommandRecord* Last(const sim::SimDevice& disk, std::uint8_t opcode) {
        for (auto it = disk.log.rbegin(); it != disk.log.rend(); ++it)
            if (it->route == "SG_IO" && !it->cdb.empty() && it->cdb[0] == opcode) return &*it;
        return nullptr;
    }

    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

}  // namespace scsitest
