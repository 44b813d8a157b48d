/*
 * Finds the user's data folder from environment variables and the program's own folder from
 * Linux's /proc.
 */
#include "util/paths.h"

#include <unistd.h>

#include <cstdlib>

namespace ks {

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

std::string ExeDir() {
  std::string buf(4096, '\0');
  // readlink adds no terminating NUL and returns the length, so the buffer is cut to that length
  // before the search for the slash.
  const ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size() - 1);
  if (n <= 0) return "";
  buf.resize(static_cast<size_t>(n));
  const auto slash = buf.find_last_of('/');
  if (slash == std::string::npos) return buf;
  return buf.substr(0, slash);
}

}  // namespace ks
