// The program records its command line before it looks at any argument.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output_test_util.h"

namespace {

struct RunResult {
    int status;
    std::string out;
};

// Runs the real binary with its standard output sent into a pipe and returns the exit status with
// all the text. Status -1 means that no pipe could be made.
RunResult RunVorlinq(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, ""};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(VORLINQ_BINARY_PATH));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VORLINQ_BINARY_PATH, argv.data());
        // _exit leaves the test's copied stdio buffers unflushed; 127 marks a failed exec.
        _exit(127);
    }
    // The parent must drop its write end, or read would never report the end of the output.
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    // Waiting comes after reading, since a child with more output than the pipe holds would block
    // forever.
    return {outtest::WaitExit(pid), out};
}

class CommandLogTest : public outtest::LogDirTest {};

TEST_F(CommandLogTest, EveryRunRecordsItsCommandLineInTheEarlyLogDirectory) {
    RunVorlinq({"-h", "-D", dir_ + "/"});
    // Here -D comes first and has no slash; the run above has it last with one. Both lines must
    // repeat the arguments as typed.
    RunVorlinq({"-D", dir_, "-S", "s", "/dev/sdzz"});
    std::string log = LogText();
    std::string program = VORLINQ_BINARY_PATH;
    EXPECT_NE(log.find("[CMD]" + program + " -h -D " + dir_ + "/\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[CMD]" + program + " -D " + dir_ + " -S s /dev/sdzz\n"), std::string::npos) << log;
}

TEST_F(CommandLogTest, RefusedEarlyLogDirectoryEndsTheRunWithStatusOne) {
    RunResult r = RunVorlinq({"-D", "relative/dir", "-S", "s", "/dev/sdb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "parameter error, relative/dir is not directory, failed.\n");
}

}  // namespace
