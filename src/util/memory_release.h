#pragma once

namespace ks {

// Hands the pages the allocator holds free back to the system. Freed memory otherwise stays
// with the process: a streamed reply frees many short-lived blocks between its long-lived
// ones, and the allocator returns only what lies free at the very end of its heap. Costs a
// few milliseconds on a large heap, so it is meant for moments a user would not notice (a
// reply has ended, a conversation was closed). Does nothing where the allocator offers no
// such call.
void ReturnFreedMemoryToSystem();

// For the start: blocks of kLargeBlockBytes and more are mapped on their own and go back to
// the system as soon as they are freed. Left alone, glibc raises that limit to the largest
// block freed so far (a session file with a picture: hundreds of kilobytes) and then keeps
// such blocks in the heap of the thread that used them, where the trimming above cannot
// reach the free space at its end: the threads that read the session list left up to 2 MiB
// behind, more in some starts than in others. Called before any other thread runs.
constexpr unsigned long kLargeBlockBytes = 128 * 1024;
void MapLargeBlocksOnTheirOwn();

// For the rest of the run, once start-up is over: blocks up to kLargestHeapBlockBytes come
// from the heap, where glibc's own limit would have risen to by then. Mapping and unmapping
// every large block would page-fault a streamed reply's buffers anew on every tick.
constexpr unsigned long kLargestHeapBlockBytes = 32ul * 1024 * 1024;
void KeepLargeBlocksInTheHeap();

}  // namespace ks
