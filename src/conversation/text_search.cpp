#include "conversation/text_search.h"

#include "util/text.h"

namespace ks {

namespace {

unsigned char Fold(unsigned char c) { return static_cast<unsigned char>(AsciiLower(static_cast<char>(c))); }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The start of the character `chars` characters before `at` (a character starts at a byte
// that is not a UTF-8 continuation byte; stray continuation bytes count with their lead).
std::size_t BackChars(std::string_view text, std::size_t at, std::size_t chars) {
  while (chars > 0 && at > 0) {
    --at;
    while (at > 0 && IsContinuation(static_cast<unsigned char>(text[at]))) --at;
    --chars;
  }
  return at;
}

// The end of the character `chars` characters after `at`.
std::size_t ForwardChars(std::string_view text, std::size_t at, std::size_t chars) {
  while (chars > 0 && at < text.size()) {
    ++at;
    while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
    --chars;
  }
  return at;
}

}  // namespace

FoldedFinder::FoldedFinder(std::string_view query) : query_(query) {
  for (char& c : query_) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  const std::size_t m = query_.size();
  shift_.fill(m);
  if (m == 0) return;
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto c = static_cast<unsigned char>(query_[i]);
    shift_[c] = m - 1 - i;
    if (c >= 'a' && c <= 'z') shift_[c - 'a' + 'A'] = m - 1 - i;
  }
}

std::size_t FoldedFinder::Find(std::string_view text) const {
  const std::size_t m = query_.size();
  if (m == 0 || text.size() < m) return std::string_view::npos;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* q = reinterpret_cast<const unsigned char*>(query_.data());
  const unsigned char last = q[m - 1];
  for (std::size_t at = 0; at + m <= text.size();) {
    const unsigned char end = t[at + m - 1];
    if (Fold(end) == last) {
      std::size_t i = 0;
      while (i + 1 < m && Fold(t[at + i]) == q[i]) ++i;
      if (i + 1 >= m) return at;
    }
    at += shift_[end];
  }
  return std::string_view::npos;
}

std::string CutSnippet(std::string_view text, std::size_t matchAt, std::size_t matchLength,
                       std::size_t contextChars, std::size_t& snippetMatchAt) {
  const std::size_t matchEnd = matchAt + matchLength;
  const std::size_t from = BackChars(text, matchAt, contextChars);
  const std::size_t to = ForwardChars(text, matchEnd, contextChars);
  std::string snippet;
  if (from > 0) snippet += "…";
  snippetMatchAt = snippet.size() + (matchAt - from);
  snippet.append(text.substr(from, to - from));
  if (to < text.size()) snippet += "…";
  // One line in a result list; each replacement keeps the byte length, so the match stays put.
  for (char& c : snippet) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return snippet;
}

}  // namespace ks
