#pragma once

#include <cstdint>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace pstest {

// Collects what the code under test writes to std::cout.
class ConsoleCapture {
public:
    ConsoleCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ~ConsoleCapture() { std::cout.rdbuf(previous_); }
    std::string Text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (args[0] is the path); standard input is the given
// bytes through a pipe, or empty.
RunResult Run(const std::vector<std::string>& args, const std::vector<std::uint8_t>* input = nullptr);

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace pstest
