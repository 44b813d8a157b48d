#pragma once

#include <gtest/gtest.h>

#include <QSplitter>
#include <QString>
#include <QToolButton>

#include <filesystem>
#include <string>

#include "qt_wait.h"
#include "test_env.h"
#include "ui/window/main_window.h"

namespace ks::test {

// Every window test gets its own data folder, so layout.ini starts absent.
class WindowTest : public ::testing::Test {
 protected:
  std::string LayoutFile() const { return home.Root() + "/Kestrane/Kestrane/layout.ini"; }

  // Writes layout.ini as a person editing it would: the given lines under [layout].
  void WriteLayout(const std::string& lines) const {
    std::filesystem::create_directories(home.Root() + "/Kestrane/Kestrane");
    WriteFileBytes(LayoutFile(), "[layout]\n" + lines);
  }

  static QStringList Order(const MainWindow& w) {
    QStringList ids;
    for (int i = 0; i < w.Splitter()->count(); ++i) {
      ids << w.Splitter()->widget(i)->property("cardId").toString();
    }
    return ids;
  }

  static QToolButton* CloseButtonOf(QWidget* card) { return card->findChild<QToolButton*>("ModuleClose"); }

  ScopedDataHome home;
};

}  // namespace ks::test
