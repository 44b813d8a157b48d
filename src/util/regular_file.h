#pragma once

#include <cstdint>
#include <string>

namespace ks {

// Opens a path the user or a stored file named, for reading, only when it is a regular
// file. The open itself never waits: a FIFO would block a plain open until some writer
// appears, and a device such as /dev/zero never ends. The kind is checked on the opened
// descriptor, so swapping the file after a check cannot slip anything else in.
// Returns the descriptor (blocking mode, close-on-exec) and its size, or -1.
int OpenRegularFileForReading(const std::string& path, std::uint64_t& size);

// The whole content of a regular file of at most `maxBytes` bytes into `out`; false for
// anything else (missing, not a regular file, larger, read error). Use `out` only on true.
bool ReadRegularFile(const std::wstring& path, std::string& out, std::uint64_t maxBytes);

}  // namespace ks
