#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/regular_file.h"
#include "util/text.h"

namespace ks {

namespace {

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

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& out) {
  if (!ReadRegularFile(path, out, kMaxWholeFileBytes)) return false;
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
  const int fd = ::mkstemp(&temp[0]);  // created with mode 0600
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.data(), data.size());
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace ks
