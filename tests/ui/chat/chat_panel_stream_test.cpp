// The request cycle of the chat panel against a loopback server that streams its answers.
#include <atomic>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "answer_wait_limit.h"
#include "chat_panel_fixture.h"
#include "conversation/session_store.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// The test keeps server and panel in lockstep: each pump tick publishes how many characters the
// bubble shows, and the server's hook holds the next piece back until that number is high enough.
// The checks then cover the samples, the finished message, the request on the wire and the stored
// session, in that order.
TEST_F(ChatPanelTest, SendStreamsTheReplyProgressivelyAndSavesTheConversation) {
  std::vector<std::string> pieces;
  std::vector<int> shownAfter;  // characters of the reply once piece i is there
  int characters = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string words = "第" + std::to_string(i) + "段 some streamed words. ";
    pieces.push_back(DeltaChunk(words));
    // Counted in QString units, since the bubble's text is measured the same way below. A CJK
    // character is one unit there but three bytes in the UTF-8 std::string. Each piece here is 25
    // units long.
    characters += QString::fromStdString(words).size();
    // The stream may hold back a piece's trailing blank until it knows what follows.
    shownAfter.push_back(characters - 1);
  }
  ScriptedResponse response = ScriptedResponse::Sse({pieces.begin(), pieces.end()}, milliseconds(40));
  // Each piece waits until the bubble shows the one before: on a busy machine the whole
  // answer could otherwise arrive between two looks, and the ending shows it in one go.
  // Shared with the server's thread, which may outlive this test's locals when it fails.
  const auto shownCharacters = std::make_shared<std::atomic<int>>(0);
  // The hook reads shownAfter[i - 1], so it needs i to be at least 1. The thresholds are 24, 49,
  // 74, 99, 124 and 149; for i = 2 it waits until 49 characters show. The wait ends after 2500
  // sleeps of 2 ms, about 5 seconds, so a bubble that stops growing cannot hold the server's
  // thread forever.
  response.beforeChunk = [shownCharacters, shownAfter](std::size_t i) {
    for (int waited = 0; waited < 5000 && shownCharacters->load() < shownAfter[i - 1]; waited += 2) {
      std::this_thread::sleep_for(milliseconds(2));
    }
  };
  server.SetResponse(response);

  // The blanks around the text must be gone from the stored message, the request and the session
  // title checked further down.
  SendText("  你好  ");
  // No wait stands between the send and these checks, so the busy state has to be in place by the
  // time SendText returns.
  EXPECT_TRUE(panel->IsBusy());
  EXPECT_EQ(Input()->toPlainText(), "");
  EXPECT_FALSE(Button("发送中")->isEnabled());
  EXPECT_TRUE(Button("停止")->isVisible());
  EXPECT_EQ(panel->StatusText(), "正在请求模型…");

  // Sample what the bubble shows on every tick: it must grow in several steps.
  std::vector<QString> shown;
  // The condition does the sampling as a side effect. It looks at the bubble before it tests for
  // idle, and it skips empty text, because the bubble text is empty again once the panel is idle.
  PumpUntil([&] {
    const QString now = panel->ShownReplyText();
    if (!now.isEmpty() && (shown.empty() || shown.back() != now)) shown.push_back(now);
    *shownCharacters = static_cast<int>(now.size());
    return !panel->IsBusy();
  });
  ASSERT_FALSE(panel->IsBusy());
  EXPECT_GE(shown.size(), 4u) << "the reply must appear progressively";
  for (size_t i = 1; i < shown.size(); ++i) {
    // Each sample must begin with the one before it: text is appended, never rewritten or taken
    // back.
    EXPECT_TRUE(shown[i].startsWith(shown[i - 1]));
    // A piece is 25 characters, so a limit of 24 means no step between two samples may show a
    // whole piece at once.
    EXPECT_LE(shown[i].size() - shown[i - 1].size(), 24);
  }

  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "第" + std::to_string(i) + "段 some streamed words. ";
  // The panel's list holds the question and the reply. The system prompt is not in it, although
  // the request below carries one.
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(panel->Messages()[0].text, "你好");
  EXPECT_EQ(LastReply(), expected);
  EXPECT_EQ(panel->StatusText(), "完成");
  EXPECT_TRUE(Button("发送")->isEnabled());

  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer sk-test");
  const auto body = nlohmann::json::parse(reqs[0].body);
  EXPECT_EQ(body["model"], "test-model");
  EXPECT_EQ(body["stream"], true);
  // Two messages again, but a different pair: the system prompt and the question. The reply did
  // not exist yet when the request was built.
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][1]["content"], "你好");

  const auto stored = ListSessions();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].messageCount, 2);
  EXPECT_EQ(stored[0].title, "你好");
  EXPECT_FALSE(panel->IsDirty());
  // One stored session gives two entries, with the conversation at index 1, so index 0 is not a
  // stored conversation.
  EXPECT_EQ(SessionSelector()->count(), 2);
  EXPECT_EQ(SessionSelector()->currentIndex(), 1) << "the selector shows the displayed conversation";
}

// An error that follows some text is added below it as a quoted line, while an error with no text
// before it becomes the whole reply behind a failure prefix. An empty answer gets a placeholder
// but still counts as completed.
TEST_F(ChatPanelTest, EndingsOfARequestGiveTheirReplyTexts) {
  ScriptedResponse partialThenError =
      ScriptedResponse::Sse({DeltaChunk("部分回答"), R"({"error":{"message":"rate limited"}})"});
  const struct {
    const char* name;
    ScriptedResponse response;
    std::string reply;
    QString status;
  } cases[] = {
      {"error after text", partialThenError, "部分回答\n\n> rate limited", "结束，有错误提示"},
      {"error before text", ScriptedResponse::Body(500, R"({"error":{"message":"boom"}})"),
       "请求失败：HTTP 500：boom", "结束，有错误提示"},
      {"empty answer", ScriptedResponse::Sse({}), "（无内容返回）", "完成"},
  };
  for (const auto& c : cases) {
    server.SetResponse(c.response);
    SendText(QString("问题 ") + c.name);
    ASSERT_TRUE(WaitIdle()) << c.name;
    EXPECT_EQ(LastReply(), c.reply) << c.name;
    EXPECT_EQ(panel->StatusText(), c.status) << c.name;
  }
  // The three cases share one panel and so one conversation: three questions and three replies
  // make 6 messages.
  EXPECT_EQ(ListSessions().at(0).messageCount, 6);
}

// A reply the transport cut off must not pass for a whole one: the part that arrived stays,
// with a line saying it is incomplete, and it is saved like that.
TEST_F(ChatPanelTest, ACutOffReplyKeepsItsTextAndSaysItIsIncomplete) {
  server.SetResponse(ScriptedResponse::CutOff({DeltaChunk("半截"), DeltaChunk("回答")}));
  SendText("问");
  ASSERT_TRUE(WaitIdle());
  const std::string reply = "半截回答\n\n> 回复不完整：连接在回复结束前断开了";
  EXPECT_EQ(LastReply(), reply);
  EXPECT_EQ(panel->StatusText(), "结束，有错误提示");

  const auto stored = ListSessions();
  ASSERT_EQ(stored.size(), 1u);
  std::vector<ChatMessage> saved;
  ASSERT_TRUE(LoadSessionMessages(stored[0], saved));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].text, reply);
}

// What the program says about a failed request stays on screen and in the file, marked as
// such, and never goes back to the model as if the model had said it.
TEST_F(ChatPanelTest, ErrorRepliesAreNotSentBackToTheModel) {
  // The loop points config.base_url at a refusing port for one case and has to put the working
  // address back for the follow-up question.
  const std::string goodUrl = config.base_url;
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/v1";
  const struct {
    const char* name;
    ScriptedResponse response;
    bool refused;
    std::string sentBack;  // what of the failed reply the next request carries ("" for nothing)
  } cases[] = {
      {"refused", ScriptedResponse::Sse({}), true, ""},
      {"401", ScriptedResponse::Body(401, R"({"error":{"message":"bad key"}})"), false, ""},
      {"500 page", ScriptedResponse::Body(500, "<html><body><h1>500</h1></body></html>", "text/html"), false,
       ""},
      {"html instead of a stream", ScriptedResponse::HtmlPage(), false, ""},
      {"cut off", ScriptedResponse::CutOff({DeltaChunk("半截"), DeltaChunk("回答")}), false, "半截回答"},
  };
  for (const auto& c : cases) {
    server.SetResponse(c.response);
    config.base_url = c.refused ? refusedUrl : goodUrl;
    // Requests pile up on the server over the cases, so each case counts from its own starting
    // number.
    const size_t before = server.Requests().size();
    SendText(QString("坏 ") + c.name);
    ASSERT_TRUE(WaitIdle()) << c.name;
    const ChatMessage failed = panel->Messages().back();
    // This asks whether a mark is present, not where it is. A mark at offset 0 passes, and that is
    // the position when the model sent no text at all.
    ASSERT_TRUE(failed.errorAt) << c.name;
    // errorAt is a byte offset that splits the model's own text from the program's note. For the
    // cut-off reply it is 12, four characters of three bytes each; for the other cases it is 0.
    EXPECT_EQ(failed.text.substr(0, *failed.errorAt), c.sentBack) << c.name;

    config.base_url = goodUrl;
    server.SetResponse(ScriptedResponse::Sse({DeltaChunk("好")}));
    SendText(QString("好 ") + c.name);
    ASSERT_TRUE(WaitIdle()) << c.name;
    EXPECT_FALSE(panel->Messages().back().errorAt) << c.name;
    const auto reqs = server.Requests();
    // A refused connection never reaches the server, so that case adds one request, the follow-up.
    // The others add two.
    ASSERT_EQ(reqs.size(), before + (c.refused ? 1u : 2u)) << c.name;
    // The plain auto copies the array out of the temporary document. A reference would dangle
    // after this statement.
    const auto messages = nlohmann::json::parse(reqs.back().body)["messages"];
    std::vector<std::string> history;
    // Starting at 1 leaves out the system prompt.
    for (size_t i = 1; i < messages.size(); ++i) history.push_back(messages[i]["content"]);
    // The last entries are the failed question, the model's partial text if there was any, and the
    // follow-up. For the cut-off case that is three entries, otherwise two, so two questions then
    // stand side by side. The min keeps the start iterator inside the vector when the history is
    // shorter than expected.
    const std::vector<std::string> tail(
        history.end() - std::min<size_t>(history.size(), c.sentBack.empty() ? 2 : 3), history.end());
    std::vector<std::string> expected = {std::string("坏 ") + c.name};
    if (!c.sentBack.empty()) expected.push_back(c.sentBack);
    expected.push_back(std::string("好 ") + c.name);
    EXPECT_EQ(tail, expected) << c.name;
    // This goes over the whole history, not just the tail, so the failures of earlier cases are
    // checked again with each later request.
    for (const auto& content : history) {
      EXPECT_EQ(content.find("请求失败"), std::string::npos) << c.name << ": " << content;
      EXPECT_EQ(content.find("回复不完整"), std::string::npos) << c.name << ": " << content;
    }
  }

  // The mark is in the file, and a reloaded conversation still leaves the notes out.
  std::vector<ChatMessage> saved;
  ASSERT_TRUE(LoadSessionMessages(ListSessions().at(0), saved));
  ASSERT_EQ(saved.size(), panel->Messages().size());
  // Messages without a mark are compared too, so loading must not add a mark any more than lose
  // one.
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i].errorAt, panel->Messages()[i].errorAt) << i;

  // Regenerating replaces a failed reply with one that carries no mark.
  server.SetResponse(ScriptedResponse::Body(500, R"({"error":{"message":"boom"}})"));
  SendText("再试");
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(panel->Messages().back().errorAt);
  // The response has to be swapped before the click, since regenerating sends its request right
  // away.
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("这次好了")}));
  Button("重新生成")->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(), "这次好了");
  EXPECT_FALSE(panel->Messages().back().errorAt);
}

// The page is quoted in the reply as a code span, so the user can recognise a login page that came
// in place of an answer.
TEST_F(ChatPanelTest, AnAnswerThatIsNoReplyShowsItsStart) {
  server.SetResponse(ScriptedResponse::HtmlPage());
  SendText("问");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(),
            "请求失败：回复不是可识别的格式，开头是：`<!DOCTYPE html> <html><head><title>登录</title></head> "
            "<body><p>请先登录网关</p></body></html>`");
  EXPECT_EQ(panel->StatusText(), "结束，有错误提示");
}

TEST_F(ChatPanelTest, AKeyWithALineBreakIsRefusedBeforeSending) {
  // CR LF ends a header line in HTTP, so this key, put into the Authorization header as it stands,
  // would begin a second header.
  config.api_key = "sk-test\r\nX-Injected: 1";
  SendText("问");
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.front(), "API Key 有误|API Key 里有换行或其他控制字符，请重新填写");
  EXPECT_FALSE(panel->IsBusy());
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_EQ(Input()->toPlainText(), "问") << "the question waits for a usable key";
  // Running the event loop for a while gives a request that was started in spite of the dialog
  // time to reach the server.
  QTest::qWait(200);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ChatPanelTest, RefusedConnectionIsReportedInTheReply) {
  config.base_url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/v1";
  SendText("hi");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(), "请求失败：请求发送失败（检查网络或代理设置）");
}

// A service that takes the request and never answers is told apart from one that refuses it.
TEST_F(ChatPanelTest, ASilentServiceIsReportedAsNotAnswering) {
  // The limit has to be set before the send and stay in force until the panel is idle, hence a
  // named object that lives to the end of the test. The reply gives whole seconds, and 400 ms is
  // reported as 1 rather than 0.
  const ScopedAnswerWaitLimit limit(milliseconds(400));
  ScriptedResponse silent = ScriptedResponse::Sse({DeltaChunk("late")});
  // Far longer than the limit, so it is the limit that ends the request and not a late answer.
  silent.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(silent);
  SendText("hi");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(), "请求失败：服务在 1 秒内没有应答，已放弃等待");
  EXPECT_EQ(panel->StatusText(), "结束，有错误提示");
}

TEST_F(ChatPanelTest, StopBeforeTheFirstTextMarksTheReplyStopped) {
  auto slow = ScriptedResponse::Sse({DeltaChunk("late")});
  slow.delayBeforeHeaders = milliseconds(20000);
  server.SetResponse(slow);
  SendText("hi");
  // The request must have arrived before the click, so that the stop interrupts a request already
  // under way.
  ASSERT_TRUE(server.WaitForRequests(1));
  Button("停止")->click();
  // There is no wait after the click: stopping has to finish the reply, the status and the saving
  // before it returns.
  EXPECT_FALSE(panel->IsBusy());
  EXPECT_EQ(LastReply(), "（已停止）");
  EXPECT_EQ(panel->StatusText(), "已停止");
  EXPECT_EQ(ListSessions().size(), 1u) << "a stop saves the conversation";
}

TEST_F(ChatPanelTest, StopAfterSomeTextKeepsItUnmarked) {
  // The 20 second gap holds the second piece back, which leaves time to stop while just the first
  // has arrived.
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("first words"), DeltaChunk(" never")}, milliseconds(20000)));
  SendText("hi");
  ASSERT_TRUE(PumpUntil([&] { return LastReply() == "first words"; }));
  Button("停止")->click();
  EXPECT_EQ(LastReply(), "first words");
  EXPECT_EQ(panel->ShownReplyText(), "");  // idle again
  EXPECT_EQ(panel->StatusText(), "已停止");
}

TEST_F(ChatPanelTest, EnterWhileBusyKeepsTheTypedTextAndLocksTheProfileSelector) {
  auto slow = ScriptedResponse::Sse({DeltaChunk("slow")});
  // Long enough for the second Enter to fall within the first request, short enough to wait for
  // its end.
  slow.delayBeforeHeaders = milliseconds(1500);
  server.SetResponse(slow);
  SendText("first");
  EXPECT_FALSE(ProfileSelector()->isEnabled());
  SendText("second");
  EXPECT_EQ(Input()->toPlainText(), "second");
  EXPECT_TRUE(Input()->isEnabled());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(ProfileSelector()->isEnabled());
  // The second text was not queued: after the first reply there is still one request, and the text
  // waits in the box for another Enter.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Input()->toPlainText(), "second");
}

TEST_F(ChatPanelTest, ShiftEnterAndCtrlEnterGoToTheEditor) {
  Type("line");
  // The line break goes in at the cursor, so the cursor has to stand behind the typed word for the
  // text to become "line\n".
  Input()->moveCursor(QTextCursor::End);
  QTest::keyClick(Input(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Input()->toPlainText(), "line\n");
  QTest::keyClick(Input(), Qt::Key_Return);  // sends "line"
  EXPECT_TRUE(panel->IsBusy());
  ASSERT_TRUE(WaitIdle());
  // Enter in an empty box with nothing pending does nothing.
  PressEnter();
  EXPECT_FALSE(panel->IsBusy());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ChatPanelTest, RegenerateReplacesEverythingAfterTheLastUserMessage) {
  QSignalSpy notices(panel.get(), &ChatPanel::Notice);
  // With no question in the conversation yet, the click must end in a notice and send nothing.
  Button("重新生成")->click();
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices[0][0].toString(), "没有可重新生成的内容。");
  EXPECT_TRUE(server.Requests().empty());

  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("answer one")}));
  SendText("question");
  ASSERT_TRUE(WaitIdle());
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("answer two")}));
  Button("重新生成")->click();
  EXPECT_EQ(panel->StatusText(), "正在重新生成…");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(LastReply(), "answer two");
  // Index 1 is the request of the regeneration; index 0 belongs to the first answer.
  const auto body = nlohmann::json::parse(server.Requests().at(1).body);
  ASSERT_EQ(body["messages"].size(), 2u) << "the old answer is not sent again";
  EXPECT_EQ(body["messages"][1]["content"], "question");
}

TEST_F(ChatPanelTest, IncompleteSettingsAskForTheSettingsAndKeepTheInput) {
  config.model.clear();
  QSignalSpy asked(panel.get(), &ChatPanel::RequestSettings);
  SendText("hello");
  EXPECT_EQ(asked.count(), 1);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "需要先配置|还没填接口地址 / 模型，先打开设置配置一下。");
  EXPECT_EQ(Input()->toPlainText(), "hello");
  EXPECT_TRUE(panel->Messages().empty());

  // Settings completed while the request waits let it go ahead at once.
  QObject::connect(panel.get(), &ChatPanel::RequestSettings, [&] { config.model = "late-model"; });
  PressEnter();
  EXPECT_TRUE(panel->IsBusy());
  ASSERT_TRUE(WaitIdle());
  // The first attempt sent nothing, so the request with the late model is number 0.
  EXPECT_EQ(nlohmann::json::parse(server.Requests().at(0).body)["model"], "late-model");
}

// A service on the user's own machine needs no key: sending goes ahead without one.
TEST_F(ChatPanelTest, AProfileWithoutAKeySendsWithoutAuthorization) {
  // An empty key must lead neither to the settings dialog nor to an Authorization header with
  // nothing in it.
  config.api_key.clear();
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("local answer")}));
  QSignalSpy asked(panel.get(), &ChatPanel::RequestSettings);
  SendText("hello");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(asked.count(), 0);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(LastReply(), "local answer");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(server.Requests()[0].HasHeader("Authorization"));
}

TEST_F(ChatPanelTest, TheListFollowsTheReplyUntilTheUserScrollsUp) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 150; ++i)
    pieces.push_back(DeltaChunk("段落 " + std::to_string(i) + " 文本文本文本。\\n\\n"));
  // 150 pieces at 30 ms make about 4.5 seconds of streaming, which the scroll checks need because
  // they have to run while the reply still grows.
  server.SetResponse(ScriptedResponse::Sse(pieces, milliseconds(30)));
  SendText("tall");
  QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
  // The list must be well taller than its viewport first, or there would be no distance between
  // top and bottom to tell following from staying.
  ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > 400; }));

  // Wheel up: the list stops following.
  QWidget* viewport = panel->findChild<QScrollArea*>()->viewport();
  bar->setValue(0);
  // An angle delta of 120 is one notch of a common wheel, positive for up. The bar already stands
  // at 0, so this event cannot move it further.
  QWheelEvent up(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  const int maxBefore = bar->maximum();
  // Waits until the content has grown by more than 100 pixels, so that an unchanged bar position
  // means something.
  PumpUntil([&] { return bar->maximum() > maxBefore + 100; });
  ASSERT_TRUE(panel->IsBusy()) << "the reply must still be streaming for this check";
  EXPECT_EQ(bar->value(), 0) << "new text must not pull the list down after a wheel up";

  // Back near the bottom with a wheel down: following resumes.
  bar->setValue(bar->maximum() - 40);
  QWheelEvent down(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &down);
  ASSERT_TRUE(WaitIdle());
  // The bar may reach the end a little after the panel goes idle, so it gets some extra time
  // before the final check.
  PumpUntil([&] { return bar->value() == bar->maximum(); }, 2000);
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace ks::test
