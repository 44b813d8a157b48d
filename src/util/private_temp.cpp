/*
 * Makes a per-user folder and new files with owner-only modes, reporting failure as an empty path
 * or false.
 */
#include "util/private_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ks {

std::string PrivateFolderIn(const std::string& parent, const std::string& name) {
  if (parent.empty()) return "";
  const uid_t me = ::geteuid();
  const std::string dir = parent + "/" + name + "-" + std::to_string(me);
  // An existing name is not yet a success; the checks below decide. They and the fchmod use the
  // descriptor, so they all concern the same folder even if the name changes meanwhile.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me;
  if (ours && (st.st_mode & 077) != 0) ours = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ours ? dir : "";
}

bool WriteNewPrivateFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* p = data.data();
  std::size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // close stands first so that it runs even after a failed write, and an error it reports counts
  // too.
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace ks
