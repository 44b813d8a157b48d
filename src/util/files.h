#pragma once

#include <cstdint>
#include <string>

namespace ks {

// Largest file ReadWholeFile accepts (64 MiB, inclusive).
constexpr std::uint64_t kMaxWholeFileBytes = 64ull * 1024 * 1024;

// Reads the whole file into `out` and drops a leading UTF-8 byte-order mark. Only a
// regular file is read (never a FIFO or a device; see ReadRegularFile).
// Use `out` only when the result is true.
bool ReadWholeFile(const std::wstring& path, std::string& out);

// Replaces the file atomically: the data goes to a temporary file in the same folder,
// which is flushed and renamed over the target. On failure the previous file stays
// intact. New files are private to the user (mode 0600).
bool WriteWholeFile(const std::wstring& path, const std::string& data);

}  // namespace ks
