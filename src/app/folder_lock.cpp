#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ks {

namespace {

std::string OwnerLines() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::to_string(::getpid()) + "\nkestrane\n" + host + "\n";
}

// The file still carries the name it was opened by: an owner that ended removed it, and a
// lock on the removed file would keep nobody out.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

FolderLock::FolderLock(std::string path) : path_(std::move(path)) {}

FolderLock::~FolderLock() { Unlock(); }

FolderLock::Result FolderLock::TryLock() {
  if (fd_ >= 0) return Result::kTaken;
  // A few tries at most: each lost one means an owner removed the file meanwhile.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::kUnavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      return held ? Result::kHeld : Result::kUnavailable;
    }
    if (!StillNamed(fd, path_)) {
      ::close(fd);
      continue;
    }
    const std::string owner = OwnerLines();
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd, owner.data(), owner.size(), 0);
    }
    fd_ = fd;
    return Result::kTaken;
  }
  return Result::kHeld;
}

void FolderLock::Unlock() {
  if (fd_ < 0) return;
  // Removed while still locked: a start in between finds the lock held, never a stale file.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace ks
