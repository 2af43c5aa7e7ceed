#pragma once
// How the process's heap is laid out.

namespace util {

// Every thread allocates from the one heap, the main thread's, instead of glibc giving each new
// thread a heap of its own (up to eight per core). Each of those kept its own partly used pages:
// the window's workers, Mesa's and SDL's threads left seventeen, 1.2 MiB at rest. The threads
// other than the window's mostly wait on the network or the disk, so they seldom meet at the
// heap's lock. Call it first thing in main, before any thread starts: glibc settles the number
// of heaps when the first ones are made.
void share_one_heap();

} // namespace util
