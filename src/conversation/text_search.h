#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ks {

// Finds a query in UTF-8 texts, ignoring the case of the Latin letters A–Z; every other
// byte must match exactly, so Chinese and other scripts match as plain substrings. Works on
// bytes: a match of a whole UTF-8 query in UTF-8 text always begins and ends on character
// boundaries. Skips ahead as the query allows (a bad-character table over folded bytes), so
// a rare word costs well under one comparison per byte of text.
class FoldedFinder {
 public:
  explicit FoldedFinder(std::string_view query);

  bool Empty() const { return query_.empty(); }
  std::size_t Length() const { return query_.size(); }

  // Byte offset of the first match in `text`; npos when there is none (always for an
  // empty query).
  std::size_t Find(std::string_view text) const;

 private:
  std::string query_;  // folded
  std::array<std::size_t, 256> shift_{};
};

// A short piece of `text` around the match at [matchAt, matchAt + matchLength): up to
// `contextChars` characters on either side, cut at character boundaries, with "…" where
// text was cut off, and line breaks and tabs shown as spaces. `snippetMatchAt` is where the
// match begins inside the snippet (its length is unchanged).
std::string CutSnippet(std::string_view text, std::size_t matchAt, std::size_t matchLength,
                       std::size_t contextChars, std::size_t& snippetMatchAt);

}  // namespace ks
