#include "log/boot_log.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "util/data_paths.h"

namespace ks {

namespace {

// Every start and every message bubble adds lines; past the limit the log starts afresh
// and the previous one is kept as "boot.log.1" (replacing an older one), so the two never
// hold much more than twice the limit together.
void StartAfreshWhenFull(const std::string& log) {
  struct stat st {};
  if (::stat(log.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(kBootLogLimitBytes)) return;
  std::rename(log.c_str(), (log + ".1").c_str());
}

void AppendLine(const char* line, bool createFolder) {
  const std::string log = BootLogPath();
  if (log.empty()) return;
  if (createFolder) ::mkdir(BootLogDir().c_str(), 0700);
  StartAfreshWhenFull(log);
  std::FILE* f = std::fopen(log.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line ? line : "");
  std::fclose(f);
}

bool SwitchedOff(const char* variable) { return std::getenv(variable) != nullptr; }

}  // namespace

void BootLog(const char* line) {
  if (SwitchedOff("KESTRANE_NO_BOOTLOG")) return;
  AppendLine(line, true);
}

void Trace(const char* line) {
  if (SwitchedOff("KESTRANE_NO_TRACE")) return;
  AppendLine(line, false);
}

void TraceAlways(const char* line) { AppendLine(line, false); }

}  // namespace ks
