#pragma once

#include <cstddef>

namespace ks {

// Start-up diagnostics: each call appends one line to <data root>/Kestrane/KestraneQt/boot.log,
// opening and closing the file so the last line survives a crash. Failures are swallowed.
// A log that has reached kBootLogLimitBytes is renamed to "boot.log.1" (one old log is
// kept) and the line starts a fresh one.
constexpr std::size_t kBootLogLimitBytes = 1024 * 1024;

// Used by main; off when KESTRANE_NO_BOOTLOG is set. Creates the log folder's last level.
void BootLog(const char* line);
// Used by widget constructors; off when KESTRANE_NO_TRACE is set. Never creates a folder.
void Trace(const char* line);
// Like Trace, but without a switch.
void TraceAlways(const char* line);

}  // namespace ks
