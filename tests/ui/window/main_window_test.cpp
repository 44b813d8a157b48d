#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>

#include "test_env.h"
#include "ui/window/main_window.h"

namespace ks {
namespace {

TEST(MainWindow, BuildsTheDarkRootWithItsTitleRow) {
  test::ScopedDataHome home;
  MainWindow w;
  EXPECT_EQ(w.windowTitle(), "Kestrane");
  EXPECT_EQ(w.size(), QSize(1440, 920));
  EXPECT_TRUE(w.acceptDrops());
  ASSERT_NE(w.centralWidget(), nullptr);
  EXPECT_EQ(w.centralWidget()->objectName(), "Root");
  EXPECT_TRUE(w.centralWidget()->testAttribute(Qt::WA_StyledBackground));
  bool titleFound = false;
  for (auto* label : w.findChildren<QLabel*>()) titleFound |= label->text() == "Kestrane";
  EXPECT_TRUE(titleFound);
  w.show();
  EXPECT_FALSE(w.statusBar()->isVisible());
}

}  // namespace
}  // namespace ks
