#include "conversation/file_size_text.h"

#include <cstdio>

namespace ks {

std::string FormatFileSize(std::uint64_t bytes) {
  char buf[64];
  if (bytes <= 1023) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes <= 1048575) {
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else if (bytes <= 1073741823) {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  }
  return buf;
}

}  // namespace ks
