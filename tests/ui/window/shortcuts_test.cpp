// The keyboard shortcuts in the real window: where each one works, and that the about box
// names them all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include "ui/chat/chat_panel.h"
#include "ui/notepad/notepad_panel.h"
#include "ui/search/session_search_box.h"
#include "ui/settings/settings_dialog.h"
#include "ui/window/about_text.h"
#include "window_fixture.h"

namespace ks {
namespace {

// Runs each test in a fresh, active window whose notepad dialogs are stubs: they answer at once
// instead of blocking, and the file dialogs leave their captions in `asked` as proof that a key
// arrived.
class ShortcutsTest : public test::WindowTest {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>();
    Dialogs d;
    d.openFileName = [this](QWidget*, const QString& caption, const QString&, const QString&) {
      asked << caption;
      // An empty name is what Qt's file dialogs return when cancelled.
      return QString();
    };
    d.saveFileName = d.openFileName;
    d.question = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
      return QMessageBox::No;
    };
    window->Notepad()->SetDialogs(d);
    window->show();
    window->activateWindow();
    // Qt matches window shortcuts only in the active window, so no key may be sent before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // `asked` is declared after `window` and would be destroyed before it. The reset ends the window
  // while the list its dialogs write to still exists.
  void TearDown() override { window.reset(); }

  QWidget* ChatInput() const { return window->Chat()->findChild<QPlainTextEdit*>(); }
  QPlainTextEdit* NotepadEditor() const { return window->Notepad()->Editor(); }
  static void Press(QWidget* focus, int key, Qt::KeyboardModifiers modifiers) {
    focus->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  }

  std::unique_ptr<MainWindow> window;
  QStringList asked;  // captions of the notepad's file dialogs
};

const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

TEST_F(ShortcutsTest, ChatKeysWorkFromAnywhereWhileTheChatCardShows) {
  // Hidden, the chat card takes no keys.
  window->HideCard(window->CardById("chat"));
  // The same key is pressed twice: with the card hidden the status keeps its ready text, and once
  // the card is back it changes to say that there is no answer to copy yet.
  Press(NotepadEditor(), Qt::Key_C, kCtrlShift);
  EXPECT_EQ(window->Chat()->StatusText(), "新对话已就绪");

  window->RestoreCard("chat");
  Press(NotepadEditor(), Qt::Key_C, kCtrlShift);
  EXPECT_EQ(window->Chat()->StatusText(), "还没有可复制的回答");
  EXPECT_EQ(NotepadEditor()->toPlainText(), "") << "the key typed nothing into the notepad";
}

TEST_F(ShortcutsTest, NotepadKeysWorkOnlyWithTheFocusInTheNotepad) {
  Press(ChatInput(), Qt::Key_S, Qt::ControlModifier);
  Press(ChatInput(), Qt::Key_O, Qt::ControlModifier);
  // The list must still be empty here, or the comparison at the end could not tell which card's
  // keys opened the dialogs.
  EXPECT_TRUE(asked.isEmpty());

  Press(NotepadEditor(), Qt::Key_S, Qt::ControlModifier);
  Press(NotepadEditor(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(asked, QStringList({"保存为", "打开文本文件"}));
}

TEST_F(ShortcutsTest, CtrlCommaOpensTheSettingsFromEitherCard) {
  for (QWidget* focus : {ChatInput(), static_cast<QWidget*>(NotepadEditor())}) {
    bool opened = false;
    // A modal dialog holds up the key press until it closes. The timer is therefore set
    // beforehand, fires inside the dialog's event loop and rejects it.
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget())) {
        opened = true;
        dialog->reject();
      }
    });
    Press(focus, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(opened) << focus->metaObject()->className();
    // The closed dialog may have left the window inactive, and the second pass needs its shortcuts
    // again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
}

TEST_F(ShortcutsTest, CtrlFOpensTheSearchFromEitherCard) {
  for (QWidget* focus : {ChatInput(), static_cast<QWidget*>(NotepadEditor())}) {
    Press(focus, Qt::Key_F, Qt::ControlModifier);
    auto* box = window->Chat()->findChild<SessionSearchBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible()) << focus->metaObject()->className();
    EXPECT_EQ(QApplication::focusWidget(), box->Field());
    // Closing the box lets the second pass start from a hidden one, so its visibility check proves
    // a new opening.
    QTest::keyClick(box->Field(), Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
  }
  EXPECT_EQ(NotepadEditor()->toPlainText(), "");
}

TEST_F(ShortcutsTest, TheAboutBoxNamesEveryShortcutOfTheWindow) {
  const QString about = AboutRichText(DisplayedDataFolder());
  // The search is recursive: a QShortcut added anywhere below the window fails this test until the
  // about text contains its keys, written in portable form such as Ctrl+F.
  const auto shortcuts = window->findChildren<QShortcut*>();
  EXPECT_GE(shortcuts.size(), 7);
  for (const QShortcut* shortcut : shortcuts) {
    const QString keys = shortcut->key().toString(QKeySequence::PortableText);
    EXPECT_TRUE(about.contains(keys)) << keys.toStdString();
  }
}

}  // namespace
}  // namespace ks
