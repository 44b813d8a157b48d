/*
 * Shows notices in a bare host widget and in the real main window, and checks their text, duration
 * and place. The first test drives a toast directly; the other two find the window's own toast and
 * reach it by loading a file into the notepad or through ShowNotice. The last test walks the
 * window's widget tree and compares rectangles, so a new control is covered too if IsControl knows
 * its base class.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>
#include <QTextEdit>

#include "ui/chat/chat_panel.h"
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
  // Had the first 60000 ms stayed in force, the toast would outlast the 2000 ms wait at the end.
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

// The casts also match subclasses. Labels and plain containers give false, so a notice may lie
// over them.
bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QScrollBar*>(w) ||
         qobject_cast<const QSplitterHandle*>(w);
}

TEST_F(NoticeTest, ANoticeCoversNoControlOfTheWindow) {
  const QSize sizes[] = {{1200, 800}, {900, 620}, {1600, 1000}};
  const QString texts[] = {
      QString::fromUtf8("已保存：/tmp/a.txt"),
      QString::fromUtf8("记事本已打开：") + QString(300, 'x'),
  };
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* toast = w.findChild<NoticeToast*>();
  ASSERT_NE(toast, nullptr);
  for (const QSize& size : sizes) {
    w.resize(size);
    // Runs the event loop so that the resize and the new layout are done before positions are
    // read.
    QTest::qWait(20);
    for (const QString& text : texts) {
      w.ShowNotice(text);
      const QRect notice = toast->geometry();
      ASSERT_TRUE(toast->isVisible());
      ASSERT_TRUE(w.rect().contains(notice));
      int controls = 0;
      for (QWidget* c : w.findChildren<QWidget*>()) {
        if (!IsControl(c) || !c->isVisible()) continue;
        ++controls;
        // A widget's position is relative to its parent, so nested controls are mapped to window
        // coordinates first.
        const QRect area(c->mapTo(&w, QPoint(0, 0)), c->size());
        EXPECT_FALSE(notice.intersects(area))
            << size.width() << "x" << size.height() << " " << c->metaObject()->className() << " "
            << c->objectName().toStdString() << " "
            << (qobject_cast<QAbstractButton*>(c) ? qobject_cast<QAbstractButton*>(c)->text().toStdString()
                                                  : std::string());
      }
      // Without visible controls the loop above would pass having compared nothing.
      EXPECT_GT(controls, 8);
    }
  }
}

}  // namespace
}  // namespace ks
