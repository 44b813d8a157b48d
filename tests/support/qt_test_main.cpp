// Entry point of the widget test suites: one QApplication for the whole run, on the
// offscreen platform unless the environment chose another one.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "resources/assets.h"
#include "theme/theme.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("KESTRANE_NO_BOOTLOG", "1", 0);
  ::setenv("KESTRANE_NO_TRACE", "1", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrane");
  QApplication::setOrganizationName("Kestrane");
  ks::EnsureAssets();
  QApplication::setFont(ks::AppFont());
  QApplication::setPalette(ks::AppPalette());
  app.setStyleSheet(QString::fromUtf8(ks::kAppStyleSheet));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
