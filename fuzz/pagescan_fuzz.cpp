// Drives the whole pagescan walk over arbitrary bytes taken as a page file. Every record gets
// its own heap buffer, so a read outside a record shows as a heap overflow.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <span>
#include <streambuf>

#include "pagescan/plog_iterator.h"
#include "pagescan/sgl.h"

namespace {

class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

NullBuffer gNull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.rdbuf(&gNull);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SGL_S list;
    if (LoadRecordsFromMemory(std::span<const std::uint8_t>(data, size), list) != kLoadOk) {
        return 0;
    }
    PlogIterator walker;
    walker.Init();
    walker.SetIterateInfo(&list);
    std::ostream out(&gNull);
    const int result = walker.IteratePlogSgl(out);
    if (result != kIterOk && result != kIterNoData && result != kIterParseFailed) {
        __builtin_trap();
    }
    return 0;
}
