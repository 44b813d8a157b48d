/*
 * Reads whole files, replaces files through a temporary one, and clears away temporaries that were
 * left behind. The writer and the cleanup are tied by the name pattern: the mark and six random
 * characters that WriteWholeFile appends are what IsWriteTempName takes apart, so a change to one
 * must be made in the other.
 */
#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "util/regular_file.h"
#include "util/text.h"

namespace ks {

namespace {

// write may accept only part of the data, so the loop advances by what was taken; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempRandomChars = 6;  // mkstemp's XXXXXX

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A rename is durable only once the folder holding the new name is on disk as well.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename itself has happened
  ::close(fd);
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& out) {
  if (!ReadRegularFile(path, out, kMaxWholeFileBytes)) return false;
  // A file holding just the three mark bytes passes this test and becomes empty.
  if (out.size() > 2 && static_cast<unsigned char>(out[0]) == 0xEF &&
      static_cast<unsigned char>(out[1]) == 0xBB && static_cast<unsigned char>(out[2]) == 0xBF) {
    out.erase(0, 3);
  }
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
  const std::string target = WideToUtf8(path);
  if (target.empty()) return false;
  std::string temp = target + ".tmp-XXXXXX";
  // mkstemp replaces the X characters in place, so temp afterwards holds the real name that the
  // rename and unlink use.
  const int fd = ::mkstemp(&temp[0]);  // created with mode 0600
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.data(), data.size());
  // The call stands before "&& ok" so that it runs even after a failed write; in the close below,
  // the same order keeps the descriptor from leaking. The rename puts ok first, so incomplete data
  // never replaces the target.
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolderOf(target);
  return true;
}

bool IsWriteTempName(std::string_view name, std::string_view* target) {
  // Mark and random part take 11 characters, so a name needs at least 12, which leaves a non-empty
  // target.
  if (name.size() <= kTempMark.size() + kTempRandomChars) return false;
  // For "a.txt.tmp-Ab12Cd", 16 characters long, mark is 16 - 6 - 5 = 5, and the target is the
  // first five characters, "a.txt".
  const std::size_t mark = name.size() - kTempRandomChars - kTempMark.size();
  if (name.substr(mark, kTempMark.size()) != kTempMark) return false;
  for (const char c : name.substr(name.size() - kTempRandomChars)) {
    if (!IsAsciiAlnum(c)) return false;
  }
  if (target) *target = name.substr(0, mark);
  return true;
}

int RemoveStaleWriteTemps(const std::wstring& folder,
                          const std::function<bool(std::string_view target)>& ofTarget,
                          std::chrono::seconds minAge) {
  const std::string dir = WideToUtf8(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* item = ::readdir(d)) {
    std::string_view target;
    // target is a view into the directory entry, so ofTarget must not keep it beyond the call.
    if (!IsWriteTempName(item->d_name, &target) || !ofTarget(target)) continue;
    const std::string path = dir + "/" + item->d_name;
    struct stat st {};
    // lstat does not follow symbolic links, so a link with a matching name is skipped as not
    // regular.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    // With now at 10000 and a minimum age of 600, a file modified at 9401 stays and one at 9400
    // goes.
    if (st.st_mtime > now - static_cast<std::time_t>(minAge.count())) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace ks
