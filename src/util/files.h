#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ks {

// Largest file ReadWholeFile accepts (64 MiB, inclusive).
constexpr std::uint64_t kMaxWholeFileBytes = 64ull * 1024 * 1024;

// Reads the whole file into `out` and drops a leading UTF-8 byte-order mark. Only a
// regular file is read (never a FIFO or a device; see ReadRegularFile).
// Use `out` only when the result is true.
bool ReadWholeFile(const std::wstring& path, std::string& out);

// Replaces the file atomically: the data goes to a temporary file in the same folder
// (named like "<target>.tmp-Ab12Cd"), which is flushed and renamed over the target; the
// folder is flushed after the rename, so the new name survives a power loss. On failure
// the previous file stays intact. New files are private to the user (mode 0600).
bool WriteWholeFile(const std::wstring& path, const std::string& data);

// Whether `name` is the name WriteWholeFile gives the temporary file of a target; `target`
// receives the target's name.
bool IsWriteTempName(std::string_view name, std::string_view* target = nullptr);

// How long a temporary file of WriteWholeFile must have been left untouched before start-up
// treats it as left over from a write that never finished.
constexpr std::chrono::seconds kStaleWriteTempAge{10 * 60};

// Removes what interrupted writes left in `folder`: regular files named as WriteWholeFile
// names its temporary files, for targets `ofTarget` accepts, owned by this user and not
// modified for `minAge` (a write of another running instance is left alone). Returns how
// many were removed.
int RemoveStaleWriteTemps(const std::wstring& folder,
                          const std::function<bool(std::string_view target)>& ofTarget,
                          std::chrono::seconds minAge);

}  // namespace ks
