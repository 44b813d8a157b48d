/*
 * Checks FindMathSpans, which reports the formulas in a text as byte ranges with a display flag.
 * Sources turns the ranges back into the substrings they cover, so a table row can state its
 * expectation as formula text, and the parameterised test compares the resulting list in order. A
 * second test feeds ever longer prefixes of one reply and compares the raw spans instead, because
 * there the bounds themselves must not move.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "math/math_spans.h"

namespace ks {

// GoogleTest finds this through argument-dependent lookup, which does not look into the unnamed
// namespace below, so it stays out here beside MathSpan.
void PrintTo(const MathSpan& s, std::ostream* os) {
  *os << "[" << s.begin << "," << s.end << (s.display ? " display]" : " inline]");
}

namespace {

// Formulas as the texts they cover, so a case reads like the reply it stands for.
struct Found {
  std::string source;
  bool display;
  // EXPECT_EQ on two vectors of Found needs this. The flag counts as well, so the right text
  // reported as the wrong kind still fails.
  bool operator==(const Found& o) const { return source == o.source && display == o.display; }
};
void PrintTo(const Found& f, std::ostream* os) {
  *os << '"' << f.source << (f.display ? "\" display" : "\" inline");
}

std::vector<Found> Sources(const std::string& text) {
  std::vector<Found> out;
  for (const MathSpan& s : FindMathSpans(text)) {
    EXPECT_LT(s.begin, s.end);
    // substr quietly clamps a length that runs past the text, so an end out of range would go
    // unnoticed without this check.
    EXPECT_LE(s.end, text.size());
    out.push_back({text.substr(s.begin, s.end - s.begin), s.display});
  }
  return out;
}

struct SpanCase {
  const char* name;
  std::string text;
  std::vector<Found> expected;
};

class MathSpansTable : public ::testing::TestWithParam<SpanCase> {};

TEST_P(MathSpansTable, FindsExactlyTheFormulas) {
  const SpanCase& c = GetParam();
  EXPECT_EQ(Sources(c.text), c.expected) << c.text;
}

// An empty expected list means that the text holds no formula at all. In "$a$5$" the middle dollar
// stands before a digit and cannot close, so the formula runs on to the last dollar. In "costs $5
// and $x$ here" the result must be "$x$" alone, not the longer "$5 and $x$" that starts at the
// price.
const SpanCase kCases[] = {
    // The four kinds of delimiter.
    {"dollar_inline", "where $x^2$ is", {{"$x^2$", false}}},
    {"paren_inline", "where \\(a+b\\) is", {{"\\(a+b\\)", false}}},
    {"dollar_display", "see $$\\sum_i i$$ here", {{"$$\\sum_i i$$", true}}},
    {"bracket_display", "see \\[ x = 1 \\] here", {{"\\[ x = 1 \\]", true}}},
    {"display_over_lines", "$$\n\\int_0^1 f\n$$\n", {{"$$\n\\int_0^1 f\n$$", true}}},
    {"several_in_order", "$a$ and \\(b\\) then $$c$$", {{"$a$", false}, {"\\(b\\)", false}, {"$$c$$", true}}},
    {"display_with_spaces_inside", "$$ x + y $$", {{"$$ x + y $$", true}}},
    {"non_ascii_around", "设 $x$ 为实数", {{"$x$", false}}},
    // Money stays text.
    {"money_two_prices", "costs $5 and $10 each", {}},
    {"money_space_after_opener", "pay $ 5 and $6", {}},
    {"money_closer_before_digit", "from $x to $5", {}},
    {"money_then_math", "costs $5 and $10, and $x$ is", {{"$x$", false}}},
    {"money_then_formula", "costs $5 and $x$ here", {{"$x$", false}}},
    {"closer_after_space_is_skipped", "$a+ $b", {}},
    {"closer_before_digit_is_skipped", "$a$5$", {{"$a$5$", false}}},
    // Escaped dollars and backslashes.
    {"escaped_dollar_is_text", "it costs \\$5 and \\$6", {}},
    {"escaped_dollar_inside_math", "$\\$5 + x$", {{"$\\$5 + x$", false}}},
    {"escaped_backslash_before_paren", "a \\\\(b\\\\) c", {}},
    {"escaped_dollar_does_not_open", "\\$x$ y", {}},
    // Code spans and code blocks.
    {"code_span", "use `$x$` or $y$", {{"$y$", false}}},
    {"double_backtick_span", "``a ` $x$`` $y$", {{"$y$", false}}},
    {"unclosed_backtick_is_text", "a ` $x$", {{"$x$", false}}},
    {"no_run_into_code_span", "price $10 or `$x$` here", {}},
    {"display_no_run_into_code_span", "$$a `$$` b", {}},
    {"fenced_code", "$a$\n```\n$b$\n```\n$c$\n", {{"$a$", false}, {"$c$", false}}},
    {"tilde_fence_unclosed", "~~~\n$b$\n", {}},
    {"indented_code", "text\n\n    $x$ = 1\n\n$y$\n", {{"$y$", false}}},
    {"indented_continuation_is_prose", "text\n    $x$\n", {{"$x$", false}}},
    {"list_item_continuation", "- item\n\n    more $x$\n", {{"$x$", false}}},
    // Unclosed formulas (a reply still streaming) and paragraph ends.
    {"unclosed_dollar", "so $x^2 + ", {}},
    {"unclosed_display", "so $$\\frac{a}{", {}},
    {"unclosed_paren", "so \\(x", {}},
    {"half_closing_dollars", "so $$x$", {}},
    {"no_run_over_blank_line", "$a\n\nb$", {}},
    {"empty_display_is_text", "$$$$ and", {}},
    {"lone_dollar", "$", {}},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MathSpansTable, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A streamed reply only ever gains spans at its end: a span found in a prefix is found in
// every longer text too, with the same bounds.
TEST(MathSpans, GrowingReplyKeepsEarlierSpans) {
  const std::string reply =
      "设 $a$ 与 $b$，则\n\n$$\n\\frac{a}{b}\n$$\n\n价格 $5 与 $10。\n```\n$code$\n```\n而 \\(x\\) 成立。";
  std::vector<MathSpan> previous;
  // The prefix grows by one byte, so it also ends inside multi-byte characters and between the two
  // dollars of "$$".
  for (std::size_t n = 0; n <= reply.size(); ++n) {
    const std::vector<MathSpan> now = FindMathSpans(std::string_view(reply).substr(0, n));
    // Must stop the test on failure, since the loop below indexes now by the size of previous.
    ASSERT_GE(now.size(), previous.size()) << n;
    for (std::size_t i = 0; i < previous.size(); ++i) EXPECT_EQ(now[i], previous[i]) << n;
    previous = now;
  }
  // A finder that returned nothing would pass the loop above; this pins what the full reply must
  // give, without the prices and the fenced code.
  EXPECT_EQ(Sources(reply),
            (std::vector<Found>{
                {"$a$", false}, {"$b$", false}, {"$$\n\\frac{a}{b}\n$$", true}, {"\\(x\\)", false}}));
}

}  // namespace
}  // namespace ks
