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
      {"a\xFF"
       "b",
       L"a\xFFFD"
       L"b"},                         // byte that never starts a character
      {"\xE4\xB8", L"\xFFFD"},        // truncated three-byte character
      {"\xC0\xAF", L"\xFFFD\xFFFD"},  // overlong form
      {"\xED\xA0\x80", L"\xFFFD"},    // encoded surrogate
      {"x\x80y",
       L"x\xFFFD"
       L"y"},  // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out);
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  const struct {
    std::string in;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80 \xC3\xA9", true},  // three, four and two bytes
      {"\xF4\x8F\xBF\xBF", true},                       // U+10FFFF, the last one
      {"\xE4\xB8", false},                              // cut short at the end
      {"\xC0\xAF", false},                              // overlong
      {"\xE0\x9F\xBF", false},                          // overlong three-byte form
      {"\xED\xA0\x80", false},                          // surrogate
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"x\x80", false},                                 // stray continuation byte
      {"\xE4\x41\xAD", false},                          // ASCII where a continuation belongs
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.in), c.valid) << testing::PrintToString(c.in);
}

TEST(AsciiLower, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(AsciiLower("HTTPS://Host/Chat/COMPLETIONS"), "https://host/chat/completions");
  // Bytes of UTF-8 characters (here "Ä" and "中") are never touched.
  EXPECT_EQ(AsciiLower("\xC3\x84X\xE4\xB8\xAD"), "\xC3\x84x\xE4\xB8\xAD");
}

}  // namespace
}  // namespace ks
