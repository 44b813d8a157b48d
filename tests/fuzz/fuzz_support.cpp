/*
 * Supplies what the fuzz targets share: an abort on a broken check, a scratch folder, file
 * writing, a fixed environment and a UTF-8 check. The scratch path is one shared string that stays
 * empty until ScratchDir makes the folder and registers its removal at exit. IsolateEnvironment
 * goes through ScratchDir too, so calling it already creates the folder. ClearDir and RemoveTree
 * call each other to walk down a tree.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ks::fuzz {

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "\n==== broken promise at %s:%d: %s\n", file, line, what);
  // abort runs no exit handlers, so the scratch folder and the last file written stay on disk.
  std::abort();
}

namespace {

void RemoveTree(const std::string& path) {
  // rmdir removes only an empty folder, so the contents go first.
  ClearDir(path);
  ::rmdir(path.c_str());
}

std::string& Scratch() {
  static std::string dir;
  return dir;
}

void RemoveScratch() {
  if (!Scratch().empty()) RemoveTree(Scratch());
}

}  // namespace

void ClearDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a link to a folder is unlinked and the folder it points to
    // keeps its contents.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      RemoveTree(path);
    } else {
      ::unlink(path.c_str());
    }
  }
  ::closedir(d);
}

const std::string& ScratchDir() {
  if (Scratch().empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ks-fuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    Scratch() = pattern;
    // Registered after the string in Scratch() was constructed, so at exit the handler runs before
    // that string is destroyed.
    std::atexit(RemoveScratch);
  }
  return Scratch();
}

void WriteFileOrDie(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::size_t done = 0;
  while (fd >= 0 && done < size) {
    // write may take fewer bytes than asked, so the loop resumes at done.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (fd < 0 || done != size || ::close(fd) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

void IsolateEnvironment() {
  for (const char* name :
       {"KESTRANE_API_KEY", "OPENAI_API_KEY", "KESTRANE_BASE_URL", "KESTRANE_MODEL", "LC_ALL", "LC_CTYPE"}) {
    ::unsetenv(name);
  }
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("KESTRANE_NO_TRACE", "1", 1);
  ::setenv("KESTRANE_NO_BOOTLOG", "1", 1);
  ::setenv("XDG_DATA_HOME", ScratchDir().c_str(), 1);
}

bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    // These bounds apply to the second byte only. E0 and F0 raise lo to refuse overlong forms, ED
    // lowers hi to refuse surrogates, and F4 lowers it to stay within U+10FFFF. E0 80 80 fails
    // because 80 is below A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace ks::fuzz
