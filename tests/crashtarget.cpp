// A tiny program that starts the crash reporter and then crashes in a function with a known name.
#include "crashreporter.h"

#include <cstdio>
#include <cstring>

namespace {

[[gnu::noinline]] void crashInsideKnownFunction(volatile int *target)
{
    *target = 42;
}

} // namespace

int main(int argc, char *argv[])
{
    CrashReporter::start();
    if (argc > 1 && std::strcmp(argv[1], "abort") == 0)
        std::abort();
    crashInsideKnownFunction(nullptr);
    return 0;
}
