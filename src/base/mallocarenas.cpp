/*
 * Caps glibc's heap arenas for the whole process through mallopt().
 */
#include "base/mallocarenas.h"

#include <malloc.h>

namespace MallocArenas {

namespace {
constexpr int kArenas = 4;
}

void limit()
{
    mallopt(M_ARENA_MAX, kArenas);
}

} // namespace MallocArenas
