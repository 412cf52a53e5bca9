// Shared pieces of the output tests: a fresh log directory per test, file helpers and a
// reader of the zip central directory (so the tests need no unzip program).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/globals.h"
#include "common/text.h"

namespace outtest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

inline off_t SizeOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

struct ZipEntry {
    std::string name;
    std::uint64_t size;
};

// Entries of the central directory: name and uncompressed size.
inline std::vector<ZipEntry> ZipEntries(const std::string& path) {
    std::string z = ReadFile(path);
    auto le16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8));
    };
    auto le32 = [&](std::size_t at) { return std::uint64_t{le16(at)} | (std::uint64_t{le16(at + 2)} << 16); };
    std::vector<ZipEntry> entries;
    for (std::size_t at = 0; at + 46 <= z.size(); ++at) {
        if (z.compare(at, 4, "PK\x01\x02") != 0) continue;
        std::size_t nameLength = le16(at + 28);
        if (at + 46 + nameLength > z.size()) break;
        entries.push_back({z.substr(at + 46, nameLength), le32(at + 24)});
        at += 45 + nameLength;
    }
    return entries;
}

inline bool IsRoot() { return geteuid() == 0; }

// A fresh log directory for each test; the process-wide settings are restored afterwards.
class LogDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        char tmpl[] = "/tmp/vorlinq_out_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(CopyText(LogDirectory, sizeof LogDirectory, dir_.c_str()));
        g_ProcessId = getpid();
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        ResetProcessState();
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string LogText() const { return ReadFile(Path("vorlinq_log")); }

    // A search path that holds no zip.
    void HideZip() {
        std::string empty = Path("nozip_bin");
        std::filesystem::create_directory(empty);
        setenv("PATH", empty.c_str(), 1);
    }

    std::string dir_;
    std::string savedPath_;
};

// Waits for a child and returns its exit status (-1 when it did not exit normally).
inline int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace outtest
