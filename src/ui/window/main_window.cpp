#include "ui/window/main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/boot_log.h"
#include "util/native_window.h"

namespace ks {

MainWindow::MainWindow() : QMainWindow(nullptr) {
  Trace("mw: enter");
  setWindowTitle("Kestrane");
  resize(1440, 920);
  setAcceptDrops(true);
  BuildUi();
  Trace("mw: buildui ok");
  ApplyTitleBarColors();
  Trace("mw: titlebar ok");
  statusBar()->hide();
  Trace("mw: leave");
}

void MainWindow::BuildUi() {
  root = new QWidget(this);
  root->setObjectName("Root");
  root->setAttribute(Qt::WA_StyledBackground);
  auto* rootLayout = new QVBoxLayout(root);
  // The right margin equals the collapsed dock's width, which lies over the window's edge.
  rootLayout->setContentsMargins(10, 8, 12, 8);
  rootLayout->setSpacing(8);

  titleBar = new QWidget(root);
  auto* titleLayout = new QHBoxLayout(titleBar);
  titleLayout->setContentsMargins(2, 0, 2, 0);
  titleLayout->setSpacing(8);
  auto* title = new QLabel("Kestrane", titleBar);
  title->setStyleSheet("color:#E6E9ED; font-size:15px; font-weight:600;");
  titleLayout->addWidget(title);
  titleLayout->addStretch();
  rootLayout->addWidget(titleBar);
  rootLayout->addStretch(1);

  setCentralWidget(root);
}

void MainWindow::ApplyTitleBarColors() {
  const WId handle = winId();
  if (handle) ApplyDarkTitleBar(static_cast<std::uintptr_t>(handle));
}

}  // namespace ks
