// The chat panel from the keyboard alone: Tab reaches every control, Escape stops a reply.
#include "chat_panel_fixture.h"

#include <set>

namespace ks::test {
namespace {

using std::chrono::milliseconds;

class ChatPanelKeyboardTest : public ChatPanelTest {
 protected:
  void SetUp() override {
    ChatPanelTest::SetUp();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  }
  static QWidget* Focused() { return QApplication::focusWidget(); }
};

TEST_F(ChatPanelKeyboardTest, TabFromTheInputVisitsEveryControlAndComesBack) {
  Input()->setFocus(Qt::TabFocusReason);
  std::set<QWidget*> visited;
  for (int i = 0; i < 40 && !(i > 0 && Focused() == Input()); ++i) {
    ASSERT_NE(Focused(), nullptr);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    visited.insert(Focused());
  }
  EXPECT_EQ(Focused(), Input()) << "the chain closes";
  EXPECT_EQ(Input()->toPlainText(), "") << "Tab types nothing";
  for (auto* button : panel->findChildren<QPushButton*>()) {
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
  Input()->moveCursor(QTextCursor::End);
  QTest::keyClick(Input(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(Input(), Qt::Key_B);
  EXPECT_EQ(Input()->toPlainText(), "a\tb");
  EXPECT_EQ(Focused(), Input());
}

TEST_F(ChatPanelKeyboardTest, EscapeStopsAStreamingReplyFromAnyControlOfThePanel) {
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("first words"), DeltaChunk(" never")}, milliseconds(20000)));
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
    EXPECT_FALSE(panel->IsBusy()) << w->metaObject()->className();
    EXPECT_EQ(panel->StatusText(), "已停止");
    ASSERT_TRUE(WaitIdle());
  }
  // Idle, Escape changes nothing.
  const size_t count = panel->Messages().size();
  QTest::keyClick(Input(), Qt::Key_Escape);
  EXPECT_EQ(panel->Messages().size(), count);
}

}  // namespace
}  // namespace ks::test
