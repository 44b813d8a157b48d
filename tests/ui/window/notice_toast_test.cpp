#include <gtest/gtest.h>

#include "ui/notepad/notepad_panel.h"
#include "ui/window/notice_toast.h"
#include "window_fixture.h"

namespace ks {
namespace {

using NoticeTest = test::WindowTest;

TEST(NoticeToast, ShowsAtTheBottomCentreAndHidesAfterItsTime) {
  QWidget host;
  host.resize(800, 600);
  NoticeToast toast(&host);
  host.show();
  EXPECT_FALSE(toast.isVisible());
  toast.ShowFor("first", 60000);
  toast.ShowFor("second", 80);
  EXPECT_TRUE(toast.isVisible());
  EXPECT_EQ(toast.text(), "second");
  EXPECT_EQ(toast.DurationMs(), 80) << "a new message restarts the clock";
  EXPECT_NEAR(toast.geometry().center().x(), 400, 1);
  EXPECT_LT(toast.geometry().bottom(), 600);
  EXPECT_GT(toast.geometry().top(), 500);
  EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(test::WaitUntil([&] { return !toast.isVisible(); }, 2000));
}

TEST_F(NoticeTest, NotepadNoticesAreShownForFourSeconds) {
  test::TempDir dir;
  const std::string path = dir.File("a.txt");
  test::WriteFileBytes(path, "x");
  MainWindow w;
  w.show();
  ASSERT_TRUE(w.Notepad()->LoadFile(QString::fromStdString(path)));
  auto* toast = w.findChild<NoticeToast*>();
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), QString::fromUtf8("记事本已打开：") + QString::fromStdString(path));
  EXPECT_EQ(toast->DurationMs(), 4000);
}

}  // namespace
}  // namespace ks
