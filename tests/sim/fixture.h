// Shared test scaffolding: a simulated system installed for the test's duration, fresh
// process state and a private log directory; and a runner for whole command lines in a
// child process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "device/os_interface.h"
#include "tests/sim/sim.h"

namespace simtest {

inline std::string MakeTempDir() {
    char pattern[] = "/tmp/vorlinq-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        logDir = MakeTempDir();
        ASSERT_FALSE(logDir.empty());
        CopyText(LogDirectory, sizeof LogDirectory, logDir.c_str());
        os = std::make_unique<sim::SimOs>();
        InstallOs(os.get());
    }
    void TearDown() override {
        InstallOs(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(logDir, ignored);
        ResetProcessState();
    }
    void UseSet(const std::string& name) {
        InstallOs(nullptr);
        os = sim::BuildSet(name);
        ASSERT_TRUE(os != nullptr);
        InstallOs(os.get());
    }
    std::string OperationLog() const { return ReadFile(logDir + "/vorlinq_log"); }

    std::unique_ptr<sim::SimOs> os;
    std::string logDir;
};

// The outcome of one command line run by the simulated-disk runner in a child process.
struct RunResult {
    int status = -1;
    std::string out;
    std::vector<std::string> commands;  // one line per command a simulated disk received
    std::string logDir;
    // Removes the run's own log directory when the last copy of the result goes.
    std::shared_ptr<void> cleanup;
};

// How many of the received commands (or opens) contain `part`.
inline int CountCommands(const RunResult& r, const std::string& part) {
    int n = 0;
    for (const std::string& line : r.commands)
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

// Runs `vorlinq ARGS` on the named set; the log directory is a fresh one unless given.
inline RunResult RunVorlinq(const std::string& set, const std::vector<std::string>& args, std::string logDir = "") {
    RunResult result;
    if (logDir.empty()) {
        logDir = MakeTempDir();
        result.cleanup = std::shared_ptr<void>(nullptr, [logDir](void*) {
            std::error_code ignored;
            std::filesystem::remove_all(logDir, ignored);
        });
    }
    result.logDir = logDir;
    std::string outFile = logDir + "/.stdout";
    std::string simLog = logDir + "/.commands";
    std::string command = "cd " + logDir + " && VORLINQ_SIM_LOGDIR=" + logDir + " VORLINQ_SIM_LOG=" + simLog +
                          " " VORLINQ_SIMRUN_PATH " " + set;
    for (const std::string& arg : args) {
        std::string quoted = "'";
        for (char c : arg) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
        command += " " + quoted + "'";
    }
    command += " >" + outFile + " 2>&1";
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(outFile);
    std::istringstream lines(ReadFile(simLog));
    for (std::string line; std::getline(lines, line);) result.commands.push_back(line);
    std::filesystem::remove(outFile);
    std::filesystem::remove(simLog);
    return result;
}

}  // namespace simtest
