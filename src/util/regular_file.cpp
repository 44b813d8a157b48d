#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "util/text.h"

namespace ks {

int OpenRegularFileForReading(const std::string& path, std::uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files ignore the flag, but readers of this descriptor should not have to care.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool ReadRegularFile(const std::wstring& path, std::string& out, std::uint64_t maxBytes) {
  std::uint64_t size = 0;
  const int fd = OpenRegularFileForReading(WideToUtf8(path), size);
  if (fd < 0) return false;
  if (size > maxBytes) {
    ::close(fd);
    return false;
  }
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::exception&) {  // more than this machine can hold
    ::close(fd);
    return false;
  }
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, &out[got], out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // the file shrank while we read it
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

}  // namespace ks
