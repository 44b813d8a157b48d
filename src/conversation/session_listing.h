#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversation/chat_message.h"
#include "conversation/session_files.h"
#include "conversation/session_summary.h"

namespace ks {

// The session listing with a memory: what each file contributed is kept together with the
// file's identity and state as stat(2) reports it (name, size, modification and change
// time, inode), and a file is read again when any of these differs, or when it had changed
// just before it was read (file times are too coarse to tell two quick writes apart). So a
// listing after a save reads little more than the saved file, and gives exactly what
// reading every file would give. ListSessions keeps one for the whole process; a fresh one
// reads every file. Called on the GUI thread; a first listing of many files reads them on
// a few helper threads.
class SessionListing {
 public:
  // `settle`: how long after its last change a file must have been read to be trusted.
  explicit SessionListing(std::chrono::seconds settle = std::chrono::seconds(2)) : settle_(settle) {}

  // The sessions in `dir` (most recently updated first), as ListSessions describes them.
  std::vector<ChatSession> List(const std::wstring& dir);

  using FileState = SessionFileState;

 private:
  struct Entry {
    FileState state;
    bool settled = false;    // read well after the file's last change
    bool isSession = false;  // a JSON object; listed when it also holds messages
    SessionSummary summary;
  };

  std::chrono::seconds settle_;
  // By the file's base name, which is short enough to need no memory of its own: the
  // entries are those of the last listing's folder, and an entry is trusted only while the
  // file's state (device and inode included) is unchanged.
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ks
