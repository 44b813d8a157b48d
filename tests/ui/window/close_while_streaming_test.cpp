// Closing the window while a reply streams keeps the question and the answer so far, as
// "停止" would.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "conversation/session_store.h"
#include "qt_wait.h"
#include "test_server.h"
#include "ui/chat/chat_panel.h"
#include "ui/notepad/notepad_panel.h"
#include "window_fixture.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// Builds one streamed chunk of a chat completion that carries the text as its content. The text
// goes into the JSON without escaping, so it must not hold quotes, backslashes or line breaks.
std::string Delta(const std::string& text) {
  return R"({"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})";
}

class CloseWhileStreamingTest : public WindowTest {
 protected:
  // Writes a configuration with one active profile that points at the local test server. It has to
  // be on disk before a test builds its window, and the server member already exists here, so its
  // address is known.
  void SetUp() override {
    std::filesystem::create_directories(home.AppDir());
    WriteFileBytes(home.AppDir() + "/config.json",
                   R"({"active_profile":0,"profiles":[{"name":"测试","base_url":")" + server.Url("/v1") +
                       R"(","model":"test-model","api_key":"sk-test"}]})");
  }
  static void Ask(MainWindow& w, const QString& question) {
    auto* input = w.Chat()->findChild<QPlainTextEdit*>();
    input->setPlainText(question);
    QTest::keyClick(input, Qt::Key_Return);
  }
  // Returns the messages of the stored conversation only if exactly one exists. With none or
  // several the list stays empty, so a test that expects two messages also fails when a
  // conversation was saved twice.
  static std::vector<ChatMessage> Stored() {
    const std::vector<ChatSession> stored = ListSessions();
    std::vector<ChatMessage> messages;
    if (stored.size() == 1) LoadSessionMessages(stored[0], messages);
    return messages;
  }

  TestServer server;
};

// Both cases must store two messages. When no text has arrived yet, the answer is stored as
// "（已停止）" instead of being left empty or dropped.
TEST_F(CloseWhileStreamingTest, TheQuestionAndThePartialAnswerAreSaved) {
  const struct {
    const char* name;
    bool textFirst;
    std::string reply;
  } cases[] = {
      {"after some text", true, "first words"},
      {"before any text", false, "（已停止）"},
  };
  for (const auto& c : cases) {
    // The cases share one home folder. A conversation left from the case before would make two,
    // and Stored() would then return nothing.
    for (const ChatSession& s : ListSessions()) DeleteSessionFile(s);
    // The 20000 ms delay is longer than the 10000 ms the test waits for "first words", so the
    // reply is still unfinished when the window closes.
    auto response = ScriptedResponse::Sse({Delta("first words"), Delta(" never")}, milliseconds(20000));
    if (!c.textFirst) response.delayBeforeHeaders = milliseconds(20000);
    server.SetResponse(response);
    MainWindow w;
    w.show();
    Ask(w, "问题");
    ASSERT_TRUE(w.Chat()->IsBusy()) << c.name;
    if (c.textFirst) {
      ASSERT_TRUE(WaitUntil([&] { return w.Chat()->Messages().back().text == "first words"; }, 10000))
          << c.name;
    } else {
      ASSERT_TRUE(server.WaitForRequests(1)) << c.name;
    }
    EXPECT_TRUE(w.close()) << c.name;
    EXPECT_FALSE(w.Chat()->IsBusy()) << c.name;
    const std::vector<ChatMessage> stored = Stored();
    // Stops the test here on a wrong count, since the lines below index both messages.
    ASSERT_EQ(stored.size(), 2u) << c.name;
    EXPECT_TRUE(stored[0].user);
    EXPECT_EQ(stored[0].text, "问题") << c.name;
    EXPECT_FALSE(stored[1].user);
    EXPECT_EQ(stored[1].text, c.reply) << c.name;
    EXPECT_EQ(w.Chat()->StatusText(), "已停止") << c.name;
  }
}

TEST_F(CloseWhileStreamingTest, AClosingCancelledForTheNotepadLetsTheReplyGoOn) {
  server.SetResponse(ScriptedResponse::Sse({Delta("first words"), Delta(" never")}, milliseconds(20000)));
  MainWindow w;
  w.show();
  // Unsaved text makes the notepad ask when the window closes, and Cancel at that question must
  // stop the closing before the chat is touched.
  w.Notepad()->Editor()->setPlainText("unsaved");
  Dialogs cancel = Dialogs::Standard();
  cancel.question = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
    return QMessageBox::Cancel;
  };
  w.Notepad()->SetDialogs(cancel);
  Ask(w, "问题");
  ASSERT_TRUE(server.WaitForRequests(1));
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.Chat()->IsBusy());
  // A refused close leaves the reply running and has written no conversation yet.
  EXPECT_TRUE(ListSessions().empty());
}

}  // namespace
}  // namespace ks::test
