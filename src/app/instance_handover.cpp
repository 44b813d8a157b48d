#include "app/instance_handover.h"

#include <QApplication>
#include <QWidget>

#include "app/window_activation.h"
#include "theme/theme.h"
#include "ui/common/dialogs.h"

namespace ks {

bool ContinueStartAfterAsking(SingleInstance::Answer answer, const Dialogs& dialogs,
                              const QString& dataFolder) {
  switch (answer) {
    case SingleInstance::Answer::kShown: return false;
    case SingleInstance::Answer::kLockTaken: return true;
    case SingleInstance::Answer::kNoAnswer: break;
  }
  // The lock belongs to a process that still runs; it stays where it is. Starting anyway
  // is the user's call, made knowing the two may overwrite each other's files. The question
  // comes before start-up has dressed the application, so it dresses it for the box.
  QApplication::setFont(AppFont());
  QApplication::setPalette(AppPalette());
  qApp->setStyleSheet(QString::fromUtf8(kAppStyleSheet));
  return dialogs.confirm(
      nullptr, QString::fromUtf8("Kestrane 没有响应"),
      QString::fromUtf8("Kestrane 已经在运行，但没有响应，可能正忙或卡住了。\n\n"
                        "再启动一个会和它同时读写同一份配置和会话，双方的修改可能互相覆盖。\n"
                        "数据文件夹：%1\n\n仍要启动吗？")
          .arg(dataFolder));
}

void BringWindowForward(QWidget& window) {
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != &window) {
    modal->raise();
    ActivateOnUserRequest(*modal);
  } else {
    ActivateOnUserRequest(window);
  }
}

}  // namespace ks
