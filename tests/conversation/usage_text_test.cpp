/*
 * Checks the line of timing and token figures shown for a reply. Each row builds a message with
 * some figures present and others absent, and compares the whole formatted line, so a part that
 * should be left out fails the test as well.
 */
#include "conversation/usage_text.h"

#include <gtest/gtest.h>

#include "message_builders.h"

namespace ks {
namespace {

using test::Assistant;

// Rows fill these by position, so the order here must match theirs.
struct Figures {
  std::optional<std::uint64_t> firstMs, totalMs, prompt, completion, total, reasoning;
};
// Absent is not zero: a first token time of 0 prints 首字 0.0 秒, an absent one drops that part.
constexpr auto kNo = std::nullopt;

ChatMessage Reply(ChatMessage m, const Figures& f, const std::string& thinking = "") {
  m.thinking = thinking;
  m.usage.firstTokenMs = f.firstMs;
  m.usage.totalMs = f.totalMs;
  m.usage.promptTokens = f.prompt;
  m.usage.completionTokens = f.completion;
  m.usage.totalTokens = f.total;
  m.usage.reasoningTokens = f.reasoning;
  return m;
}

TEST(ReplyFigures, SaysWhatIsKnownInOneLine) {
  // Speed covers the time after the first token: 518 tokens in 12300 - 800 ms give 45.0. Thinking
  // tokens are not added to the output count: 40 in 2 s give 20.0. Without counts, four characters
  // of answer and one of thinking in 2 s give 2.5. The total appears only when input and output
  // are both unknown.
  const struct {
    const char* what;
    ChatMessage reply;
    std::string expected;
  } cases[] = {
      {"token counts: speed from completion tokens after the first token",
       Reply(Assistant("答"), {800, 12300, 120, 518, 638, kNo}),
       "首字 0.8 秒 · 用时 12.3 秒 · 45.0 tokens/秒 · 输入 120 / 输出 518 tokens"},
      {"thinking tokens are named", Reply(Assistant("答"), {1000, 3000, 10, 40, 50, 30}),
       "首字 1.0 秒 · 用时 3.0 秒 · 20.0 tokens/秒 · 输入 10 / 输出 40 / 思考 30 tokens"},
      {"no counts: characters of thinking and answer per second, not bytes",
       Reply(Assistant("你好世界"), {1000, 3000, kNo, kNo, kNo, kNo}, "嗯"),
       "首字 1.0 秒 · 用时 3.0 秒 · 2.5 字/秒"},
      {"the error note of a failed reply is not the model's output",
       Reply(test::FailedReply("abcd", "\n\n> 出错了"), {0, 2000, kNo, kNo, kNo, kNo}),
       "首字 0.0 秒 · 用时 2.0 秒 · 2.0 字/秒"},
      {"stopped before its end was measured: only what it has",
       Reply(Assistant("半句"), {500, kNo, 7, kNo, kNo, kNo}), "首字 0.5 秒 · 输入 7 tokens"},
      {"zero times give no speed", Reply(Assistant("x"), {0, 0, kNo, kNo, kNo, kNo}),
       "首字 0.0 秒 · 用时 0.0 秒"},
      {"no first token: no speed", Reply(Assistant("（无内容返回）"), {kNo, 4000, kNo, kNo, kNo, kNo}),
       "用时 4.0 秒"},
      {"only a total count", Reply(Assistant("x"), {kNo, kNo, kNo, kNo, 50, kNo}), "共 50 tokens"},
      {"minutes past a minute", Reply(Assistant(""), {61000, 125000, kNo, kNo, kNo, kNo}),
       "首字 1 分 1 秒 · 用时 2 分 5 秒"},
      {"an old reply without figures shows nothing", Assistant("旧的回答"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormatReplyFigures(c.reply), c.expected);
  }
}

}  // namespace
}  // namespace ks
