#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace ks {

// What the readers of the sessions folder (the listing, the search) share: which files are
// sessions, how to tell that a file is unchanged since it was read, and reading many files
// at once.

// A file's identity and state as stat(2) reports it.
struct SessionFileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const SessionFileState& o) const;
};

struct SessionFile {
  std::string name;  // "<id>.json"
  std::string path;  // folder + "/" + name, UTF-8
  SessionFileState state;
};

// The regular files of `folder` (UTF-8) whose names end in ".json" (any letter case), in
// the folder's own order. Only regular files: opening a FIFO named like a session would
// hang the reader. False when the folder cannot be opened.
bool ListSessionFiles(const std::string& folder, std::vector<SessionFile>& out);

// File times come from a coarse clock: two writes of the same size a few milliseconds
// apart can leave every field of stat(2) as it was. A file is therefore trusted to be
// unchanged only when it was read (at `readAt`) well after its last change; a file read
// sooner after a change must be read again next time.
bool ReadWellAfterChange(const SessionFileState& state, const timespec& readAt, long settleSeconds);

// Runs read(0, buffer) ... read(count - 1, buffer). Many files (the first listing of a
// large folder) are read on several threads; each call must touch only its own file and its
// own result. `buffer` belongs to the thread making the call and is handed to each of its
// calls in turn: reading every file into it, instead of into a string of its own, keeps the
// memory of one file for the next. A buffer per file allocates and frees the large ones
// with their own mappings, which the kernel serialises across the threads (and against
// the GUI thread's page faults) and which leave their pages to be faulted in again.
void ReadSessionFilesInParallel(std::size_t count,
                                const std::function<void(std::size_t, std::string& buffer)>& read);

}  // namespace ks
