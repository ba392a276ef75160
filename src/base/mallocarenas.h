#pragma once

// glibc gives every thread that allocates its own heap arena, up to eight per processor, and
// keeps what each frees: with a worker per processor, a job's peak memory grew with the cores
// (a colour scan: 87 MiB on one thread, 422 MiB on 15; 250 MiB with four arenas, as fast).
namespace MallocArenas {

// Keeps the process to a few arenas. Call first thing in main(), before any thread starts.
void limit();

} // namespace MallocArenas
