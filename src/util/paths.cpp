#include "util/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/text.h"

namespace ks {

namespace {

// mkdir -p; a missing XDG data root is created as the freedesktop rules ask (private to the user).
void MakeDirs(const std::string& path) {
  if (path.empty()) return;
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    ::mkdir(path.substr(0, pos).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
}

std::string HomeFromPasswd() {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return "";
}

}  // namespace

std::string GetEnvUtf8(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string DataRootDir() {
  const std::string xdg = GetEnvUtf8("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  const std::string home = GetEnvUtf8("HOME");
  if (!home.empty()) return home + "/.local/share";
  return "";
}

std::wstring AppDataDir() {
  std::string root = DataRootDir();
  if (root.empty()) {
    const std::string home = HomeFromPasswd();
    root = home.empty() ? std::string() : home + "/.local/share";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string dir = root + "/Kestrane";
  MakeDirs(dir);
  return Utf8ToWide(dir);
}

std::string ExeDir() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size() - 1);
  if (n <= 0) return "";
  buf.resize(static_cast<size_t>(n));
  const auto slash = buf.find_last_of('/');
  if (slash == std::string::npos) return buf;
  return buf.substr(0, slash);
}

}  // namespace ks
