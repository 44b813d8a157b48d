#include <gtest/gtest.h>

#include "util/text.h"

namespace ks {
namespace {

TEST(Trim, RemovesOnlyAsciiBlanksAtBothEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n \n", ""},
      {"  hello world\t ", "hello world"},
      {"a", "a"},
      {"\xE3\x80\x80x\xE3\x80\x80", "\xE3\x80\x80x\xE3\x80\x80"},  // U+3000 is kept
      {"\r\nline1\nline2\r\n", "line1\nline2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

TEST(Utf8Wide, RoundTripsEveryPlane) {
  const std::string text = "ascii 中文 ü 😀 \xF4\x8F\xBF\xBF";
  const std::wstring wide = Utf8ToWide(text);
  EXPECT_EQ(wide.size(), 14u);
  EXPECT_EQ(wide[11], static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(WideToUtf8(wide), text);
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(Utf8Wide, InvalidInputBecomesReplacementCharacter) {
  const struct {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"a\xFF" "b", L"a\xFFFD" L"b"},            // byte that never starts a character
      {"\xE4\xB8", L"\xFFFD"},                   // truncated three-byte character
      {"\xC0\xAF", L"\xFFFD\xFFFD"},             // overlong form
      {"\xED\xA0\x80", L"\xFFFD"},               // encoded surrogate
      {"x\x80y", L"x\xFFFD" L"y"},               // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out);
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ks
