// The main window opens the settings dialog modally from the dock and shows what changed
// in the chat's profile selector afterwards.
#include <QTimer>
#include <QToolButton>

#include "settings_dialog_fixture.h"
#include "ui/chat/chat_panel.h"
#include "ui/window/main_window.h"

namespace ks::test {
namespace {

TEST(SettingsFromTheWindow, DockButtonOpensTheDialogAndTheChatFollowsIt) {
  ScopedDataHome home;
  MainWindow window;
  window.show();
  QComboBox* chatProfiles = window.findChild<ChatPanel*>()->findChildren<QComboBox*>().value(1);
  ASSERT_EQ(chatProfiles->count(), 1);

  bool sawDialog = false;
  // Acts inside the dialog's own event loop, once it is up.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    sawDialog = true;
    EXPECT_EQ(dialog->parentWidget(), &window);
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "新建") b->click();
    }
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "关闭") b->click();
    }
  });
  poll.start();
  QToolButton* settings = nullptr;
  for (auto* b : window.findChildren<QToolButton*>()) {
    if (b->text() == "设置") settings = b;
  }
  ASSERT_NE(settings, nullptr);
  settings->click();  // returns when the dialog has closed

  EXPECT_TRUE(sawDialog);
  ASSERT_EQ(chatProfiles->count(), 2);
  EXPECT_EQ(chatProfiles->currentText(), "配置 2");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace ks::test
