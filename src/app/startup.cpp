#include "app/startup.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <future>
#include <memory>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/instance_handover.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/system_fonts.h"
#include "config/app_config.h"
#include "conversation/session_store.h"
#include "log/boot_log.h"
#include "resources/assets.h"
#include "theme/theme.h"
#include "ui/common/dialogs.h"
#include "ui/window/main_window.h"
#include "util/data_paths.h"
#include "util/memory_release.h"

namespace ks {

int RunApplication(int argc, char** argv, const std::function<void(QMainWindow&)>& onShown) {
  MapLargeBlocksOnTheirOwn();
  // "--version" and "--help" answer without a display and without touching the data folder.
  const CommandLineOutcome commandLine = ReadCommandLine(argc, argv);
  if (!commandLine.start) {
    std::fputs(commandLine.out.c_str(), stdout);
    std::fputs(commandLine.err.c_str(), stderr);
    return commandLine.exitCode;
  }
  // Settled before anything in the data folder is read or written: a start that defers to
  // the running program must leave the folder as it found it.
  const QString dataFolder = QString::fromStdWString(AppDataDir());
  SingleInstance instance(dataFolder);
  const bool heldElsewhere = instance.TryLock() == SingleInstance::Lock::kHeld;
  if (!heldElsewhere) BootLog("-- start");
  std::future<void> fontConfig = LoadSystemFontConfigAside();
  auto app = std::make_unique<QApplication>(argc, argv);
  InstallQtChineseTranslations(*app);  // before the first message box, the one just below
  fontConfig.get();
  if (heldElsewhere) {
    const SingleInstance::Answer answer = instance.AskOwnerToShow(kOwnerAnswerTimeoutMs);
    if (!ContinueStartAfterAsking(answer, Dialogs::Standard(), dataFolder)) return 0;
    BootLog("-- start");
  }
  BootLog("qt app ok");
  instance.Listen();
  EnsureAssets();
  std::future<std::vector<QImage>> iconImages = ReadIconImagesAside(":/assets/Kestrane.ico");
  // Saves cut short (a crash, a power loss) leave whole conversations and keys behind. Only
  // copies older than any save of this run are removed, so this looks through the folders
  // (thousands of names) beside the rest of the start.
  std::future<void> staleTemps = std::async(std::launch::async, [] {
    RemoveStaleConfigTemps();
    RemoveStaleSessionTemps();
  });
  QApplication::setApplicationName("Kestrane");
  QApplication::setApplicationDisplayName("Kestrane");
  QApplication::setOrganizationName("Kestrane");
  // Ties the windows to the installed menu entry (org.kestrane.Kestrane.desktop, named like
  // the software-centre entry) and its icon.
  QGuiApplication::setDesktopFileName("org.kestrane.Kestrane");
  QApplication::setFont(AppFont());
  QApplication::setPalette(AppPalette());
  BootLog("font ok");
  app->setStyleSheet(QString::fromUtf8(kAppStyleSheet));
  BootLog("qss ok");

  auto window = std::make_unique<MainWindow>();
  BootLog("mainwindow ok");
  // Decoding every size of the icon can outlast setting up the fonts and the style sheet, so
  // it is taken only once the window is built; the window is not on screen yet and is shown
  // with it.
  QApplication::setWindowIcon(IconFromImages(iconImages.get()));
  instance.SetShowHandler([&window] {
    if (!window) return;
    BootLog("show on request");
    BringWindowForward(*window);
  });
  window->show();
  BootLog("show ok");
  if (onShown) onShown(*window);
  const int result = app->exec();
  staleTemps.get();
  BootLog("exit");
  window.reset();
  app.reset();
  return result;
}

}  // namespace ks
