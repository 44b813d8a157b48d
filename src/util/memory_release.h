#pragma once

namespace ks {

// Hands the pages the allocator holds free back to the system. Freed memory otherwise stays
// with the process: a streamed reply frees many short-lived blocks between its long-lived
// ones, and the allocator returns only what lies free at the very end of its heap. Costs a
// few milliseconds on a large heap, so it is meant for moments a user would not notice (a
// reply has ended, a conversation was closed). Does nothing where the allocator offers no
// such call.
void ReturnFreedMemoryToSystem();

}  // namespace ks
