/*
 * Starts zip with a fixed-size argument vector and turns the way the child ended into a
 * ZipOutcome. The parent flushes its output, forks and blocks until the child is reaped; a failed
 * exec reaches it as exit status 127 and so counts as kFailed.
 */
#include "output/zip_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kMaxZipArgs = 16;
constexpr int kExecFailedStatus = 127;

}  // namespace

ZipOutcome RunZip(const char* const* args, bool discardOutput) {
    // The vector is built before the fork: the child only calls what is safe after one.
    char* argv[kMaxZipArgs + 2];
    int argc = 0;
    argv[argc++] = const_cast<char*>("zip");
    for (int i = 0; args != nullptr && args[i] != nullptr; ++i) {
        // Slot 0 is the program name, so 16 arguments fill slots 1 to 16 and slot 17 keeps the
        // nullptr; a 17th is refused before the fork.
        if (argc > kMaxZipArgs) return ZipOutcome::kFailed;
        argv[argc++] = const_cast<char*>(args[i]);
    }
    argv[argc] = nullptr;

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) return ZipOutcome::kNoChild;
    if (child == 0) {
        if (discardOutput) {
            int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(kExecFailedStatus);
        }
        execvp("zip", argv);
        // _exit leaves the stdio buffers copied from the parent unflushed.
        _exit(kExecFailedStatus);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return ZipOutcome::kFailed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ZipOutcome::kPacked;
    return ZipOutcome::kFailed;
}
