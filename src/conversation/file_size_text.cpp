#include "conversation/file_size_text.h"

#include <charconv>

namespace ks {

namespace {

// printf would take the decimal separator from the user's locale ("1,2 KB" under German);
// the text goes into requests and must read the same everywhere.
std::string Fixed(double value, int decimals, const char* unit) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, result.ptr) + unit;
}

}  // namespace

std::string FormatFileSize(std::uint64_t bytes) {
  if (bytes <= 1023) return std::to_string(bytes) + " B";
  if (bytes <= 1048575) return Fixed(static_cast<double>(bytes) / 1024.0, 1, " KB");
  if (bytes <= 1073741823) return Fixed(static_cast<double>(bytes) / 1048576.0, 1, " MB");
  return Fixed(static_cast<double>(bytes) / 1073741824.0, 2, " GB");
}

}  // namespace ks
