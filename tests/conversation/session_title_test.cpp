#include <gtest/gtest.h>

#include "conversation/file_size_text.h"
#include "conversation/session_title.h"
#include "decimal_comma_locale.h"
#include "message_builders.h"

namespace ks {
namespace {

using test::Assistant;
using test::User;

ChatMessage WithAttachments(int images, std::vector<std::string> files) {
  ChatMessage m = User("");
  for (int i = 0; i < images; ++i) m.images.push_back(test::Image("p.png", "AAAA"));
  for (const auto& f : files) m.files.push_back(test::File(f, "/tmp/" + f, 1));
  return m;
}

TEST(DeriveSessionTitle, TakesTheFirstUserMessageThatSaysSomething) {
  const std::string cjk16 = "一二三四五六七八九十一二三四五六";
  const struct {
    const char* label;
    std::vector<ChatMessage> messages;
    std::string expected;
  } cases[] = {
      {"no messages", {}, "新对话"},
      {"assistant only", {Assistant("hello")}, "新对话"},
      {"blank user message", {User(" \t\r\n")}, "新对话"},
      {"outer blanks trimmed, tab becomes space", {User("  hello\tworld  ")}, "hello world"},
      {"inner line breaks become spaces", {User("a\r\nb")}, "a  b"},
      {"16 CJK characters stay whole", {User(cjk16)}, cjk16},
      {"17 CJK characters are cut", {User(cjk16 + "七")}, cjk16 + "…"},
      {"image wins over files", {WithAttachments(1, {"a.txt"})}, "[图片]"},
      {"first file named", {WithAttachments(0, {"a.txt", "b.txt"})}, "[文件] a.txt"},
      {"skips empty user messages and assistants",
       {User(""), Assistant("ignored"), User("second")},
       "second"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeriveSessionTitle(c.messages), c.expected) << c.label;
  }
}

TEST(TruncateUtf8Chars, CountsCharactersByTheirLeadByte) {
  EXPECT_EQ(TruncateUtf8Chars("abc", 3), "abc");
  EXPECT_EQ(TruncateUtf8Chars("abcd", 3), "abc…");
  EXPECT_EQ(TruncateUtf8Chars("é😀x", 2), "é😀…");
  // A stray continuation byte counts as a four-byte character; the cut never runs past the end.
  EXPECT_EQ(TruncateUtf8Chars("\x80"
                              "abcdef",
                              1),
            "\x80"
            "abc…");
  EXPECT_EQ(TruncateUtf8Chars("\xF0\x9F", 1), "\xF0\x9F");
  EXPECT_EQ(TruncateUtf8Chars("", 0), "");
}

struct SizeCase {
  std::uint64_t bytes;
  const char* expected;
};

const SizeCase kSizeCases[] = {
    {0, "0 B"},
    {1023, "1023 B"},
    {1024, "1.0 KB"},
    {1229, "1.2 KB"},
    {1280, "1.2 KB"},  // 1.25 exactly: the tie goes to the even digit, as printf does
    {1048575, "1024.0 KB"},
    {1048576, "1.0 MB"},
    {1073741823, "1024.0 MB"},
    {1073741824, "1.00 GB"},
    {1610612736, "1.50 GB"},
    {18446744073709551615ull, "17179869184.00 GB"},
};

TEST(FormatFileSize, BandEdges) {
  for (const auto& c : kSizeCases) EXPECT_EQ(FormatFileSize(c.bytes), c.expected) << c.bytes;
}

// The program runs under the user's locale (Qt sets it from the environment), and the text
// goes into requests and chips alike: it must read the same everywhere.
TEST(FormatFileSize, KeepsThePointUnderADecimalCommaLocale) {
  test::DecimalCommaLocale german;
  ASSERT_TRUE(german.Active()) << "no German locale available (install the \"locales\" package)";
  for (const auto& c : kSizeCases) EXPECT_EQ(FormatFileSize(c.bytes), c.expected) << c.bytes;
}

}  // namespace
}  // namespace ks
