/*
 * Turns a conversation title into a file name in a fixed order: replace forbidden characters, cut
 * to length, strip the ends, then add the suffix or take the fallback.
 */
#include "conversation/export_file_name.h"

#include <cstring>

#include "conversation/session_title.h"

namespace ks {

namespace {

constexpr std::size_t kMaxTitleChars = 60;

// Bytes from 0x80 up pass, so multi-byte UTF-8 characters stay whole.
bool Forbidden(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr; }

// Windows drops trailing dots and spaces from a name; leading ones hide the file elsewhere.
bool Strippable(char c) { return c == ' ' || c == '.'; }

}  // namespace

std::string ExportFileName(const std::string& title) {
  std::string name;
  name.reserve(title.size());
  for (const char c : title) name += Forbidden(static_cast<unsigned char>(c)) ? '_' : c;
  name = TruncateUtf8Chars(name, kMaxTitleChars);
  // Stripping follows the cut, which can leave a space or dot at the new end.
  std::size_t begin = 0, end = name.size();
  while (begin < end && Strippable(name[begin])) ++begin;
  while (end > begin && Strippable(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.empty() || name.find_first_not_of('_') == std::string::npos) return "Kestrane-chat.json";
  return name + ".json";
}

}  // namespace ks
