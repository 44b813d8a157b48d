// The chat panel from the keyboard alone: Tab reaches every control, Escape stops a reply.
#include "chat_panel_fixture.h"

#include <QClipboard>
#include <set>

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// Keyboard focus exists only in an active window, so each case starts once the panel's window is
// active; the cases then send keys to whichever widget holds the focus.
class ChatPanelKeyboardTest : public ChatPanelTest {
 protected:
  void SetUp() override {
    ChatPanelTest::SetUp();
    panel->activateWindow();
    // A fatal failure in SetUp makes the test framework skip the case's body, so no case runs
    // without focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  }
  static QWidget* Focused() { return QApplication::focusWidget(); }
};

TEST_F(ChatPanelKeyboardTest, TabFromTheInputVisitsEveryControlAndComesBack) {
  Input()->setFocus(Qt::TabFocusReason);
  std::set<QWidget*> visited;
  // The i > 0 test lets the walk leave the input, where it starts; the limit of 40 presses ends it
  // if the chain never closes.
  for (int i = 0; i < 40 && !(i > 0 && Focused() == Input()); ++i) {
    ASSERT_NE(Focused(), nullptr);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    // Recorded after the key press, so the set holds where each Tab landed, the input itself
    // coming last.
    visited.insert(Focused());
  }
  EXPECT_EQ(Focused(), Input()) << "the chain closes";
  EXPECT_EQ(Input()->toPlainText(), "") << "Tab types nothing";
  for (auto* button : panel->findChildren<QPushButton*>()) {
    // Tab passes over hidden and disabled buttons, so those may be missing from the set.
    if (!button->isVisibleTo(panel.get()) || !button->isEnabled()) continue;
    EXPECT_TRUE(visited.count(button)) << "not reached: " << button->text().toStdString();
  }
  EXPECT_TRUE(visited.count(SessionSelector()));
  EXPECT_TRUE(visited.count(ProfileSelector()));

  QTest::keyClick(Focused(), Qt::Key_Backtab);
  EXPECT_NE(Focused(), Input()) << "Shift+Tab goes back";
}

TEST_F(ChatPanelKeyboardTest, CtrlTabTypesATabAndKeepsTheFocus) {
  Input()->setFocus(Qt::TabFocusReason);
  Type("a");
  // setPlainText leaves the cursor at the start; without this move the text would become "\tba".
  Input()->moveCursor(QTextCursor::End);
  QTest::keyClick(Input(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(Input(), Qt::Key_B);
  EXPECT_EQ(Input()->toPlainText(), "a\tb");
  EXPECT_EQ(Focused(), Input());
}

TEST_F(ChatPanelKeyboardTest, EscapeStopsAStreamingReplyFromAnyControlOfThePanel) {
  // The delay outlasts WaitIdle's 10-second limit, so a reply that Escape failed to stop cannot
  // pass by ending on its own.
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("first words"), DeltaChunk(" never")}, milliseconds(20000)));
  // Functions rather than pointers: Button() matches the text shown at the moment of the call, so
  // the stop button is looked up while the reply runs.
  const std::function<QWidget*()> targets[] = {
      [&]() -> QWidget* { return Input(); },
      [&]() -> QWidget* { return SessionSelector(); },
      [&]() -> QWidget* { return Button("停止"); },
  };
  for (const auto& target : targets) {
    SendText("hi");
    ASSERT_TRUE(PumpUntil([&] { return LastReply() == "first words"; }));
    QWidget* w = target();
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_Escape);
    // No event loop runs between the key press and this check, so the stop has to take effect
    // within the key press itself.
    EXPECT_FALSE(panel->IsBusy()) << w->metaObject()->className();
    EXPECT_EQ(panel->StatusText(), "已停止");
    ASSERT_TRUE(WaitIdle());
  }
  // Idle, Escape changes nothing.
  const size_t count = panel->Messages().size();
  QTest::keyClick(Input(), Qt::Key_Escape);
  EXPECT_EQ(panel->Messages().size(), count);
}

TEST_F(ChatPanelKeyboardTest, ShortcutsCopyRegenerateAndStartANewConversation) {
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A known text shows that a copy with no answer leaves the clipboard alone.
  clipboard->setText("before");
  QTest::keyClick(Input(), Qt::Key_C, ctrlShift);
  EXPECT_EQ(panel->StatusText(), "还没有可复制的回答");
  EXPECT_EQ(clipboard->text(), "before");

  // DeltaChunk pastes its text into JSON unescaped, so the doubled backslash sends the JSON escape
  // \n, which arrives as a line break.
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("**first**\\n- item")}));
  SendText("question");
  ASSERT_TRUE(WaitIdle());
  SessionSelector()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(SessionSelector(), Qt::Key_C, ctrlShift);
  EXPECT_EQ(clipboard->text(), "**first**\n- item") << "the Markdown as it came";
  EXPECT_EQ(panel->StatusText(), "已复制最后一条回答");

  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("second")}));
  QTest::keyClick(SessionSelector(), Qt::Key_R, ctrlShift);
  ASSERT_TRUE(WaitIdle());
  // Regenerating sends a second request but replaces the old answer: question and reply still make
  // two messages.
  EXPECT_EQ(server.Requests().size(), 2u);
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(LastReply(), "second");

  // While a reply streams, the finished one before it is what gets copied.
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("partial"), DeltaChunk(" more")}, milliseconds(20000)));
  SendText("next");
  ASSERT_TRUE(PumpUntil([&] { return LastReply() == "partial"; }));
  QTest::keyClick(Input(), Qt::Key_C, ctrlShift);
  EXPECT_EQ(clipboard->text(), "second");

  // Typed while the reply streams, to show that a new conversation clears the messages but keeps
  // the unsent text.
  Input()->setPlainText("draft");
  QTest::keyClick(Input(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(panel->IsBusy()) << "the running reply is stopped first";
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_EQ(panel->StatusText(), "新对话已就绪");
  EXPECT_EQ(Input()->toPlainText(), "draft");
}

}  // namespace
}  // namespace ks::test
