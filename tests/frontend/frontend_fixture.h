// Shared fixture of the front-end tests: a fresh process state and a private log directory
// per test, and command lines run in this process with their console output captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cmdline_options.h"
#include "common/globals.h"
#include "common/text.h"

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FrontendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        ResetOptionSettings();
        char pattern[] = "/tmp/vorlinq_front_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str()));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        ResetProcessState();
        ResetOptionSettings();
    }

    struct Outcome {
        int status;
        std::string out;
    };

    // Runs fn over "vorlinq <args...>" with stdout (and getopt's stderr) captured. The vector
    // stays alive for the test because option texts point into it.
    template <typename Fn>
    Outcome Run(const std::vector<std::string>& args, Fn fn) {
        argStore_.assign(1, "vorlinq");
        argStore_.insert(argStore_.end(), args.begin(), args.end());
        argv_.clear();
        for (std::string& a : argStore_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = fn(static_cast<int>(argStore_.size()), argv_.data());
        stderr_ = ::testing::internal::GetCapturedStderr();
        return {status, ::testing::internal::GetCapturedStdout()};
    }

    std::string OpLog() const { return ReadFile(dir_ + "/vorlinq_log"); }

    std::string dir_;
    std::string stderr_;
    std::vector<std::string> argStore_;
    std::vector<char*> argv_;
};
