/*
 * Checks that two spaces, Markdown's hard break, go before a line end (CR included) only where the
 * lines on both sides hold text, so blank lines and the final line end stay unchanged.
 */
#include <gtest/gtest.h>

#include "markdown/hard_line_breaks.h"

namespace ks {
namespace {

TEST(WithHardLineBreaks, BreaksOnlyBetweenTwoLinesWithText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"a\nb", "a  \nb"},
      {"a\nb\n", "a  \nb\n"},
      {"a\n\nb", "a\n\nb"},
      {"a\n   \nb", "a\n   \nb"},
      {"a\r\nb\r\n", "a  \r\nb\r\n"},
      {"- x\n- y\n", "- x  \n- y\n"},
      {"中文\n第二行", "中文  \n第二行"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithHardLineBreaks(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ks
