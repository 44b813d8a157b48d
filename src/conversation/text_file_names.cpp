/*
 * Classifies a path by name alone, without opening the file: a non-empty extension decides by
 * itself, and the whole name is looked up otherwise.
 */
#include "conversation/text_file_names.h"

#include <algorithm>

#include "util/text.h"

namespace ks {

namespace {

template <typename Table>
constexpr bool AllFilled(const Table& table) {
  // The arrays state their size, so a list shorter than that size would be padded with empty
  // views; this turns such a mismatch into a compile error.
  for (std::string_view entry : table) {
    if (entry.empty()) return false;
  }
  return true;
}
static_assert(AllFilled(kTextExtensions), "every extension slot holds an entry");
static_assert(AllFilled(kTextFileNames), "every file name slot holds an entry");

template <typename Table>
bool Contains(const Table& table, const std::string& s) {
  return std::find(table.begin(), table.end(), std::string_view(s)) != table.end();
}

}  // namespace

bool IsTextFileName(const std::wstring& path) {
  // Work on UTF-8: '.', '/' and '\\' never occur inside a multi-byte character.
  const std::string p = WideToUtf8(path);
  const auto sep = p.find_last_of("/\\");
  const auto dot = p.find_last_of('.');
  std::string ext;
  // A dot before the last separator belongs to a folder: "a.b/readme" has no extension.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    ext = AsciiLower(p.substr(dot + 1));
  }
  if (!ext.empty()) return Contains(kTextExtensions, ext);
  const std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
  return Contains(kTextFileNames, AsciiLower(name));
}

}  // namespace ks
