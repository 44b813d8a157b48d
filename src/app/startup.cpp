#include "app/startup.h"

#include <QApplication>
#include <QIcon>

#include <memory>

#include "app/boot_log.h"
#include "app/theme.h"
#include "config/app_config.h"
#include "conversation/session_store.h"
#include "resources/assets.h"
#include "ui/window/main_window.h"

namespace ks {

int RunApplication(int argc, char** argv, const std::function<void(QMainWindow&)>& onShown) {
  BootLog("-- start");
  auto app = std::make_unique<QApplication>(argc, argv);
  BootLog("qt app ok");
  EnsureAssets();
  QApplication::setApplicationName("Kestrane");
  QApplication::setApplicationDisplayName("Kestrane");
  QApplication::setOrganizationName("Kestrane");
  // Ties the windows to the installed menu entry (kestrane.desktop) and its icon.
  QGuiApplication::setDesktopFileName("kestrane");
  QApplication::setWindowIcon(QIcon(":/assets/Kestrane.ico"));
  QApplication::setFont(AppFont());
  QApplication::setPalette(AppPalette());
  BootLog("font ok");
  app->setStyleSheet(QString::fromUtf8(kAppStyleSheet));
  BootLog("qss ok");

  // Saves cut short (a crash, a power loss) leave whole conversations and keys behind.
  RemoveStaleConfigTemps();
  RemoveStaleSessionTemps();
  auto window = std::make_unique<MainWindow>();
  BootLog("mainwindow ok");
  window->show();
  BootLog("show ok");
  if (onShown) onShown(*window);
  const int result = app->exec();
  BootLog("exit");
  window.reset();
  app.reset();
  return result;
}

}  // namespace ks
