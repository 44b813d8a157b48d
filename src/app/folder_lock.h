#pragma once

#include <string>

namespace ks {

// An advisory lock on a file (flock), held while the file stays open: the system lets go of
// it when its process ends, however it ends, so a lock left behind by a killed program never
// blocks the next start and nothing needs to reach the disk before the lock counts. The
// file names its owner ("pid\nprogram\nhost\n", the layout older versions of the program
// read) and is removed when the lock is released.
class FolderLock {
 public:
  enum class Result { kTaken, kHeld, kUnavailable };

  explicit FolderLock(std::string path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Tries once, without waiting. kUnavailable: the file cannot be opened or made.
  Result TryLock();
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }

 private:
  const std::string path_;
  int fd_ = -1;
};

}  // namespace ks
