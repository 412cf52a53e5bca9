/*
 * Runs a program in a child process and hands back its exit status and output, with the small file
 * helpers that this and the tests need. Run sends the child's output to files in a temporary
 * directory, feeds its input through a pipe, closes the pipe, waits, and reads the files back
 * before the directory is removed. Using files for the output means the parent can write all the
 * input first without a full output pipe blocking the child. Setup failures in the parent are
 * thrown as runtime_error.
 */
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pstest {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pagescan_test.XXXXXX";
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error_code, remove_all reports a failed removal without throwing filesystem_error,
    // which would end the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

namespace {

constexpr rlim_t kChildFileLimit = rlim_t{64} << 20;

// Owns one descriptor. Reset leaves -1 behind, so closing early and then running the destructor
// closes it once.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

RunResult Run(const std::vector<std::string>& args, const std::vector<std::uint8_t>* input)
{
    TempDir dir;
    const std::string outPath = dir.File("stdout");
    const std::string errPath = dir.File("stderr");
    int pipeFds[2];
    // Close-on-exec drops the child's own copy of the write end; with that copy open the program
    // would not see the end of its input. The dup2 copy on descriptor 0 does not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    std::vector<std::string> words;
#ifdef PAGESCAN_EMULATOR
    // Emulator words are separated by line ends.
    std::istringstream emulator(PAGESCAN_EMULATOR);
    for (std::string word; std::getline(emulator, word);) {
        words.push_back(word);
    }
#endif
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : words) {
        // These pointers lead into words, which must stay unchanged until the exec.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 marks a failed redirection and 127 a failed exec.
        if (out < 0 || err < 0 || ::dup2(readEnd.Get(), 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        // A walk that never ends must fail the test, not hang it or fill the disk.
        ::alarm(60);
        const struct rlimit fileLimit {kChildFileLimit, kChildFileLimit};
        ::setrlimit(RLIMIT_FSIZE, &fileLimit);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // With no reader left in the parent, a write fails once the child has stopped reading, where
    // it could otherwise block on a full pipe.
    readEnd.Reset();
    if (input != nullptr) {
        // The child may stop reading early; that must not kill the test.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        std::size_t done = 0;
        while (done < input->size()) {
            const ssize_t n = ::write(writeEnd.Get(), input->data() + done, input->size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
    // Must come before the wait: closing the last write end is what gives the child its end of
    // input.
    writeEnd.Reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    // A child ended by the alarm, signal 14, gives 142.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace pstest
