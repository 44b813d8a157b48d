#pragma once

#include <string_view>

namespace ks {

// Drops bytes up to 0x20 (space and control characters) at both ends. Bytes from 0x80 up
// belong to UTF-8 characters and are never dropped, so non-ASCII blanks survive.
inline std::string_view TrimControlAndSpace(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

}  // namespace ks
