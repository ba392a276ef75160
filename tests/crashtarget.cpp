// A tiny program that starts the crash reporter and then crashes in a function with a known name.
#include "base/crashreporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

[[gnu::noinline]] void crashInsideKnownFunction(volatile int *target)
{
    *target = 42;
}

// Makes the C library abort from inside free() while it holds the allocator's lock. The lock is
// only taken once a second thread exists, and only for blocks too big for the per-thread cache.
[[gnu::noinline]] void crashInsideTheAllocator()
{
    std::thread([] { ::pause(); }).detach();
    void *volatile block = std::malloc(4000);
    void *volatile neighbour = std::malloc(4000);
    std::free(block);
    std::free(block);
    std::free(neighbour);
}

} // namespace

int main(int argc, char *argv[])
{
    CrashReporter::start();
    if (argc > 1 && std::strcmp(argv[1], "abort") == 0)
        std::abort();
    if (argc > 1 && std::strcmp(argv[1], "allocator") == 0)
        crashInsideTheAllocator();
    crashInsideKnownFunction(nullptr);
    return 0;
}
