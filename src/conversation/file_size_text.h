#pragma once

#include <cstdint>
#include <string>

namespace ks {

// A byte count for people: "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB", "1.00 GB"
// (1 KB = 1024 bytes; each band runs up to one byte below the next unit).
std::string FormatFileSize(std::uint64_t bytes);

}  // namespace ks
