/*
 * Checks the two halves of a text search: finding a query while ignoring the case of Latin
 * letters, and cutting a short excerpt around a match. Positions are byte offsets throughout,
 * while the context around a match is counted in characters.
 */
#include "conversation/text_search.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

constexpr auto npos = std::string_view::npos;

TEST(FoldedFinder, FindsTheFirstMatchIgnoringOnlyLatinCase) {
  // 连接 takes six bytes, so 数据库 is found at 6. An empty query finds nothing instead of matching at
  // 0. '[' and '{' differ only in bit 0x20, like a letter's two cases, so flipping that bit
  // without a range check would make them equal.
  const struct {
    const char* query;
    std::string text;
    std::size_t at;
  } cases[] = {
      {"hello", "Say HeLLo", 4},
      {"HELLO", "say hello", 4},
      {"Qt", "QT 与 qt", 0},
      {"数据库", "连接数据库失败", 6},
      {"数据", "数字据", npos},  // shares bytes but is no substring
      {"库", "仓庫", npos},      // traditional form: another character
      {"é", "É", npos},          // only A–Z fold
      {"ß", "SS", npos},
      {"aab", "aaab", 1},  // a partial match must not skip the real one
      {"abcabd", "abcabcabd", 3},
      {"x", "", npos},
      {"longer", "long", npos},
      {"", "anything", npos},
      {"[", "a[b", 1},  // '[' and '{' sit next to the letters but never fold
      {"{", "a[b", npos},
      {"end", "the END", 4},
      {"a\nb", "A\nB", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.text);
    EXPECT_EQ(FoldedFinder(c.query).Find(c.text), c.at);
  }
}

TEST(CutSnippet, KeepsTheMatchWithContextCutAtCharacterBoundaries) {
  const struct {
    const char* what;
    std::string text;
    std::string match;
    std::size_t context;
    std::string snippet;
  } cases[] = {
      {"short text whole", "find me here", "me", 10, "find me here"},
      {"cut on both sides", "0123456789 match 0123456789", "match", 3, "…89 match 01…"},
      {"match at the very start", "match and more text", "match", 4, "match and…"},
      {"match at the very end", "some text and match", "match", 4, "…and match"},
      {"match crossing where the context would end", "abcdefgh", "defgh", 2, "…bcdefgh"},
      {"Chinese context counted in characters", "一二三四五六关键七八九十", "关键", 2, "…五六关键七八…"},
      {"mixed widths", "a中b文c😀d关键e😀f", "关键", 3, "…c😀d关键e😀f"},
      {"line breaks and tabs become spaces", "line one\nkey\tx\r\nmore", "key", 5, "… one key x  m…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t at = c.text.find(c.match);
    ASSERT_NE(at, std::string::npos);
    // Receives where the match starts in the snippet, counted in bytes with the ellipsis included:
    // "…89 match 01…" gives 3 + 3 = 6.
    std::size_t inSnippet = 0;
    const std::string snippet = CutSnippet(c.text, at, c.match.size(), c.context, inSnippet);
    EXPECT_EQ(snippet, c.snippet);
    // Blanks replace line breaks and tabs byte for byte, so the match keeps its length.
    std::string shown = c.match;
    for (char& ch : shown) {
      if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    }
    EXPECT_EQ(snippet.substr(inSnippet, c.match.size()), shown);
  }
}

TEST(CutSnippet, StrayContinuationBytesDoNotRunPastTheText) {
  // Stray continuation bytes start no character, so stepping one character outwards reaches both
  // ends of the text, and nothing is cut.
  const std::string text = "\x80\x80\x80key\x80\x80";
  std::size_t inSnippet = 0;
  const std::string snippet = CutSnippet(text, 3, 3, 1, inSnippet);
  EXPECT_EQ(snippet.substr(inSnippet, 3), "key");
  EXPECT_EQ(snippet, text);
}

}  // namespace
}  // namespace ks
