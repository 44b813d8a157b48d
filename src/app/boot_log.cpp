/*
 * Appends diagnostic lines to a log file, with environment variables able to silence two of the
 * three entry points before any file is touched.
 */
#include "app/boot_log.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "util/paths.h"

namespace ks {

namespace {

void AppendLine(const char* line, bool createFolder) {
  const std::string root = DataRootDir();
  if (root.empty()) return;
  const std::string folder = root + "/Kestrane/KestraneQt";
  if (createFolder) ::mkdir(folder.c_str(), 0700);
  // With the folder missing this fails and the line is dropped.
  std::FILE* f = std::fopen((folder + "/boot.log").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line ? line : "");
  std::fclose(f);
}

// Being set is enough: an empty value or "0" also switches off.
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
