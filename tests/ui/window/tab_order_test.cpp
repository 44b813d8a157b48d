// The window from the keyboard: Tab reaches every button in the order the eye reads them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>

#include "ui/chat/chat_panel.h"
#include "ui/dock/dock_bar.h"
#include "ui/notepad/notepad_panel.h"
#include "window_fixture.h"

namespace ks {
namespace {

class TabOrderTest : public test::WindowTest {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>();
    window->resize(1200, 800);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override { window.reset(); }

  // Every stop of one round of Tab, from the chat's input box back to it.
  std::vector<QWidget*> Round() const {
    QWidget* start = window->Chat()->findChild<QPlainTextEdit*>();
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops;
    for (int i = 0; i < 400; ++i) {
      QWidget* f = QApplication::focusWidget();
      const bool keepsTab = f == window->Notepad()->Editor();
      QTest::keyClick(f, Qt::Key_Tab, keepsTab ? Qt::ControlModifier : Qt::NoModifier);
      stops.push_back(QApplication::focusWidget());
      if (stops.back() == start) break;
    }
    return stops;
  }
  static std::string Describe(const std::vector<QWidget*>& stops) {
    std::string out;
    for (QWidget* w : stops) {
      auto* b = qobject_cast<QAbstractButton*>(w);
      out += std::string(w->metaObject()->className()) + (b ? "(" + b->text().toStdString() + ")" : "") + " ";
    }
    return out;
  }

  std::unique_ptr<MainWindow> window;
};

// One round of Tab from the chat's input box: Ctrl+Tab leaves the notepad's editor, where
// Tab itself indents.
TEST_F(TabOrderTest, ARoundReachesEveryButtonCardByCard) {
  const std::vector<QWidget*> stops = Round();
  QWidget* start = window->Chat()->findChild<QPlainTextEdit*>();
  ASSERT_EQ(stops.back(), start) << "the round closes: " << Describe(stops);
  for (auto* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus)) continue;
    EXPECT_NE(std::find(stops.begin(), stops.end(), button), stops.end())
        << "not reached: " << button->text().toStdString() << " " << button->toolTip().toStdString();
  }
  // A card's controls come together: the chat's, then the notepad's.
  const auto position = [&](QWidget* w) { return std::find(stops.begin(), stops.end(), w) - stops.begin(); };
  const auto isIn = [](QWidget* w, QWidget* panel) { return panel == w || panel->isAncestorOf(w); };
  long lastChat = -1;
  long firstNotepad = static_cast<long>(stops.size());
  for (size_t i = 0; i + 1 < stops.size(); ++i) {  // up to the input box, where the round began
    if (isIn(stops[i], window->Chat())) lastChat = static_cast<long>(i);
    if (isIn(stops[i], window->Notepad())) firstNotepad = std::min(firstNotepad, static_cast<long>(i));
  }
  EXPECT_LT(position(window->Notepad()->Editor()), static_cast<long>(stops.size()));
  EXPECT_LT(firstNotepad, position(window->Notepad()->Editor()));
  for (size_t i = static_cast<size_t>(firstNotepad); i < stops.size(); ++i) {
    if (isIn(stops[i], window->Chat())) {
      // After the notepad the round goes over the dock and comes back to the chat's top.
      EXPECT_GT(static_cast<long>(i), position(window->Notepad()->Editor())) << Describe(stops);
      break;
    }
  }
  EXPECT_GE(lastChat, 0);
}

TEST_F(TabOrderTest, CtrlShiftTabLeavesTheNotepadBackwards) {
  QPlainTextEdit* editor = window->Notepad()->Editor();
  editor->setFocus(Qt::TabFocusReason);
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), editor);
  EXPECT_EQ(editor->toPlainText(), "\t") << "Tab indents";
  QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "另存为");
}

}  // namespace
}  // namespace ks
