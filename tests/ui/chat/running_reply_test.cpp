// The running reply on its own: every reply ends exactly once, and how it ended is a value
// that a stop sets, whatever the texts of the service say.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <chrono>

#include "chat_panel_fixture.h"
#include "conversation/usage_text.h"
#include "render/message_bubble.h"
#include "render/thinking_section.h"
#include "ui/chat/running_reply.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

class RunningReplyTest : public ::testing::Test {
 protected:
  // Starts a reply to one question against the server and returns once it is running.
  void Start() {
    messages = {ChatMessage{}, ChatMessage{}};
    messages[0].user = true;
    messages[0].text = "问题";
    bubble = std::make_unique<MessageBubble>(messages[1]);
    reply.Start(bubble.get(), 1, server.Url("/v1/chat/completions"), "", R"({"stream":true})");
  }

  TestServer server;
  std::vector<ChatMessage> messages;
  RunningReply reply{messages};
  std::unique_ptr<MessageBubble> bubble;
};

TEST_F(RunningReplyTest, EachReplyEndsOnceWithHowItEnded) {
  auto stalled = ScriptedResponse::Sse({DeltaChunk("迟到")});
  stalled.delayBeforeHeaders = milliseconds(20000);
  const struct {
    const char* name;
    ScriptedResponse response;
    bool stopByHand;
    ReplyEnd how;
    std::string text;
  } cases[] = {
      {"completed", ScriptedResponse::Sse({DeltaChunk("答案")}), false, ReplyEnd::kCompleted, "答案"},
      // The service's own words may read like a stop; only the user's stop is one.
      {"failed with words of a stop", ScriptedResponse::Body(500, R"({"error":{"message":"已停止"}})"), false,
       ReplyEnd::kFailed, "请求失败：HTTP 500：已停止"},
      {"stopped", stalled, true, ReplyEnd::kStopped, "（已停止）"},
  };
  for (const auto& c : cases) {
    server.SetResponse(c.response);
    QSignalSpy ended(&reply, &RunningReply::Ended);
    Start();
    ASSERT_TRUE(reply.IsRunning()) << c.name;
    if (c.stopByHand) {
      ASSERT_TRUE(server.WaitForRequests(1)) << c.name;
      reply.Stop();
    }
    ASSERT_TRUE(PumpUntil([&] { return !reply.IsRunning(); })) << c.name;
    reply.Stop();  // idle: nothing more happens
    QTest::qWait(50);
    ASSERT_EQ(ended.count(), 1) << c.name;
    EXPECT_EQ(ended.at(0).at(0).value<ReplyEnd>(), c.how) << c.name;
    EXPECT_EQ(messages[1].text, c.text) << c.name;
    EXPECT_EQ(bubble->Message().text, c.text) << c.name << ": the bubble shows the final text";
    EXPECT_EQ(reply.ShownText(), "") << c.name;
  }
}

// The thinking goes on the message apart from the answer, also when the answer shown so
// far turns out to have been thinking, and the figures come with it.
TEST_F(RunningReplyTest, AReplyKeepsItsThinkingApartFromItsAnswer) {
  const struct {
    const char* name;
    ScriptedResponse response;
    std::string thinking;
    std::optional<std::uint64_t> totalTokens;
  } cases[] = {
      {"thinking sent apart",
       ScriptedResponse::Sse(
           {R"({"choices":[{"delta":{"reasoning_content":"想一想"}}]})", DeltaChunk("答案"),
            R"({"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":9,"total_tokens":14}})"}),
       "想一想", 14},
      {"a closing tag after the answer had begun to show",
       ScriptedResponse::Sse({DeltaChunk("想一想"), DeltaChunk("</think>答案")}, milliseconds(300)), "想一想",
       std::nullopt},
  };
  for (const auto& c : cases) {
    server.SetResponse(c.response);
    Start();
    ASSERT_TRUE(PumpUntil([&] { return !reply.IsRunning(); })) << c.name;
    EXPECT_EQ(messages[1].text, "答案") << c.name;
    EXPECT_EQ(messages[1].thinking, c.thinking) << c.name;
    EXPECT_EQ(bubble->Message().text, "答案") << c.name << ": the bubble shows the answer alone";
    EXPECT_TRUE(messages[1].thinkingMs) << c.name;
    EXPECT_TRUE(messages[1].usage.totalMs) << c.name;
    EXPECT_EQ(messages[1].usage.totalTokens, c.totalTokens) << c.name;
    // The bubble shows the thinking folded above the answer and the figures under it.
    ThinkingSection* section = bubble->Thinking();
    ASSERT_NE(section, nullptr) << c.name;
    EXPECT_EQ(bubble->Message().thinking, c.thinking) << c.name;
    EXPECT_FALSE(section->IsOpen()) << c.name << ": folded once the answer began";
    EXPECT_TRUE(section->HeaderText().startsWith(QString::fromUtf8("已思考"))) << c.name;
    ASSERT_NE(bubble->FiguresLine(), nullptr) << c.name;
    EXPECT_EQ(bubble->FiguresLine()->text().toStdString(), FormatReplyFigures(messages[1])) << c.name;
  }
}

TEST_F(RunningReplyTest, AReplyStoppedWhileThinkingShowsWhatItThought) {
  server.SetResponse(ScriptedResponse::Sse(
      {R"({"choices":[{"delta":{"reasoning_content":"想到一半"}}]})", DeltaChunk("迟到")},
      milliseconds(20000)));
  Start();
  ASSERT_TRUE(
      PumpUntil([&] { return bubble->Thinking() != nullptr && bubble->Message().thinking == "想到一半"; }));
  EXPECT_TRUE(bubble->Thinking()->IsLive());
  reply.Stop();
  EXPECT_EQ(messages[1].thinking, "想到一半");
  EXPECT_EQ(bubble->Message().text, "（已停止）");
  EXPECT_FALSE(bubble->Thinking()->IsLive()) << "the count stops with the reply";
  EXPECT_TRUE(bubble->Thinking()->IsOpen()) << "what it thought stays in view";
  EXPECT_TRUE(bubble->Thinking()->HeaderText().startsWith(QString::fromUtf8("已思考")));
}

}  // namespace
}  // namespace ks::test
