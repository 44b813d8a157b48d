#pragma once

namespace ks {

// Start-up diagnostics: each call appends one line to <data root>/Kestrane/KestraneQt/boot.log,
// opening and closing the file so the last line survives a crash. Failures are swallowed.

// Used by main; off when KESTRANE_NO_BOOTLOG is set. Creates the log folder's last level.
void BootLog(const char* line);
// Used by widget constructors; off when KESTRANE_NO_TRACE is set. Never creates a folder.
void Trace(const char* line);
// Like Trace, but without a switch.
void TraceAlways(const char* line);

}  // namespace ks
