// pagescan <input-file> <output-file>: lists the key and address of every data unit found in
// a file of captured cache pages.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <new>

#include "pagescan/console.h"
#include "pagescan/plog_iterator.h"
#include "pagescan/sgl.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSetupFailed = 1;
constexpr int kExitParseFailed = 2;
constexpr std::size_t kOutputBufferSize = 1 << 16;

// Owns the input descriptor. Copying is deleted because two owners would close the same descriptor
// number twice.
class InputFile {
public:
    explicit InputFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { Close(); }
    int Fd() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            // The -1 makes a later Close or the destructor do nothing; closing the old number
            // again could hit a descriptor opened since.
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Closing the output here rather than in its destructor leaves the stream alive, so main can still
// test it after the last flush. A failed close sets failbit.
void ReleaseSource(std::unique_ptr<SGL_S>& list, std::unique_ptr<PlogIterator>& walker, InputFile& input,
                   std::ofstream& output)
{
    list.reset();
    walker.reset();
    input.Close();
    output.close();
}

}  // namespace

// Exits with 1 when the arguments, a file or the setup fails, with 2 when the walk meets data it
// cannot parse, and with 0 otherwise, even if no page had anything to list.
int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc != 3) {
        pagescan::WriteDecimal(std::cout, static_cast<std::uint64_t>(argc < 0 ? 0 : argc));
        std::cout << "Invaild argument\n";
        for (int i = 0; i < argc && i < 3; ++i) {
            if (i > 0) {
                std::cout << ' ';
            }
            std::cout << (argv[i] != nullptr ? argv[i] : "");
        }
        std::cout << '\n';
        std::cout.flush();
        return kExitSetupFailed;
    }

    InputFile input(argv[1]);
    if (input.Fd() < 0) {
        pagescan::Say("error input file");
        std::cout.flush();
        return kExitSetupFailed;
    }
    // Static storage outlives the stream that uses it. The buffer is handed over before open
    // because libstdc++ accepts one only while no file is open.
    static char outputBuffer[kOutputBufferSize];
    std::ofstream output;
    output.rdbuf()->pubsetbuf(outputBuffer, sizeof outputBuffer);
    // Truncation comes after the input has been opened, so a wrong input path leaves an existing
    // output file intact.
    output.open(argv[2], std::ios::out | std::ios::trunc | std::ios::binary);
    if (!output.is_open()) {
        pagescan::Say("error outout file");
        std::cout.flush();
        return kExitSetupFailed;
    }

    std::unique_ptr<PlogIterator> walker(new (std::nothrow) PlogIterator);
    std::unique_ptr<SGL_S> list(new (std::nothrow) SGL_S);
    if (walker == nullptr || list == nullptr || LoadRecordsFromFd(input.Fd(), *list) != kLoadOk) {
        return kExitSetupFailed;
    }

    walker->Init();
    walker->SetIterateInfo(list.get());
    const int walked = walker->IteratePlogSgl(output);
    // Asked after the walk, and before ReleaseSource destroys the list that holds the answer.
    const bool inputFailed = list->ReadFailed();

    ReleaseSource(list, walker, input, output);
    if (inputFailed) {
        // What was read is listed; the rest of the input could not be.
        pagescan::Say("error input file");
        std::cout.flush();
        return kExitSetupFailed;
    }
    // A full disk shows only when the buffered lines are written out at close.
    if (output.fail()) {
        pagescan::Say("error writing output file");
        std::cout.flush();
        return kExitSetupFailed;
    }
    std::cout.flush();
    return walked == kIterParseFailed ? kExitParseFailed : kExitOk;
}
