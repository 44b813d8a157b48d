/*
 * Drives a main window through hiding and showing its chrome and compares margins, spacing,
 * visibility and the dock's place after each change. ExpectChromeShown holds the numbers of the
 * state with chrome, and the tests call it again after a round trip, so the same values decide
 * what counts as restored. The dock changes its width over time, so the tests run the event loop
 * until the width is reached, or past the slide time, before they compare.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLayout>

#include "ui/dock/dock_bar.h"
#include "window_fixture.h"

namespace ks {
namespace {

using ChromeTest = test::WindowTest;

QMargins RootMargins(const MainWindow& w) { return w.centralWidget()->layout()->contentsMargins(); }

void ExpectChromeShown(const MainWindow& w) {
  EXPECT_FALSE(w.ChromeHidden());
  EXPECT_EQ(RootMargins(w), QMargins(10, 8, 12, 8));
  EXPECT_EQ(w.centralWidget()->layout()->spacing(), 8);
  EXPECT_TRUE(w.TitleBar()->isVisible());
  for (QWidget* card : w.Cards()) EXPECT_EQ(card->layout()->contentsMargins(), QMargins(10, 8, 10, 10));
  for (QWidget* head : w.Heads()) EXPECT_TRUE(head->isVisible());
}

TEST_F(ChromeTest, TogglingTwiceRestoresTheMargins) {
  MainWindow w;
  w.show();
  ExpectChromeShown(w);
  w.SetChromeHidden(true);
  EXPECT_EQ(RootMargins(w), QMargins(0, 0, 0, 0));
  EXPECT_EQ(w.centralWidget()->layout()->spacing(), 0);
  EXPECT_FALSE(w.TitleBar()->isVisible());
  for (QWidget* card : w.Cards()) EXPECT_EQ(card->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
  for (QWidget* head : w.Heads()) EXPECT_FALSE(head->isVisible());
  w.SetChromeHidden(false);
  ExpectChromeShown(w);
}

TEST_F(ChromeTest, TheDockButtonTogglesTheChrome) {
  MainWindow w;
  w.show();
  // Searches again on each call and matches only the ending, because the label changes between
  // "显示边框" and "隐藏边框" while the button keeps its role.
  const auto chromeButton = [&] {
    for (auto* b : w.Dock()->findChildren<QToolButton*>("DockBtn")) {
      if (b->text().endsWith(QString::fromUtf8("边框"))) return b;
    }
    return static_cast<QToolButton*>(nullptr);
  };
  chromeButton()->click();
  EXPECT_TRUE(w.ChromeHidden());
  EXPECT_EQ(chromeButton()->text(), QString::fromUtf8("显示边框"));
  w.Dock()->findChild<QToolButton*>("DockIconBtn")->click();
  ExpectChromeShown(w);
  EXPECT_EQ(chromeButton()->text(), QString::fromUtf8("隐藏边框"));
}

TEST_F(ChromeTest, HidingTheChromeShutsAnOpenDockAndShowingItDoesNotOpenIt) {
  MainWindow w;
  w.show();
  DockBar* dock = w.Dock();
  const QPointF inside(6, 20);
  // The event is sent straight to the dock, so the test does not depend on where the real pointer
  // is. It takes the position in the widget, in the window and on the screen.
  QEnterEvent enter(inside, inside, dock->mapToGlobal(inside));
  QCoreApplication::sendEvent(dock, &enter);
  ASSERT_TRUE(test::WaitUntil([&] { return dock->width() == DockBar::kOpenWidth; }));

  w.SetChromeHidden(true);
  ASSERT_TRUE(test::WaitUntil([&] { return dock->width() == DockBar::kStripWidth; }));
  w.SetChromeHidden(false);
  // Nothing should happen here, so there is no condition to wait for. Running 100 ms longer than a
  // slide gives a wrongly opened dock time to change its width.
  test::RunEventsFor(DockBar::kSlideMs + 100);
  EXPECT_EQ(dock->width(), DockBar::kStripWidth);
}

TEST_F(ChromeTest, TheDockFollowsTheCardArea) {
  MainWindow w;
  w.show();
  test::RunEventsFor(20);
  DockBar* dock = w.Dock();
  const QPoint splitterTop = w.Splitter()->mapTo(&w, QPoint(0, 0));
  EXPECT_EQ(dock->y(), splitterTop.y());
  // QRect::right() is the last column inside the rectangle, so width - 3 leaves two free columns:
  // in a window 1000 wide the dock ends at column 997, and 998 and 999 stay free.
  EXPECT_EQ(dock->geometry().right(), w.width() - 3);
  EXPECT_LE(dock->geometry().bottom(), w.height() - 8);

  // Without chrome the splitter starts at the top, which the dock treats as unset.
  w.SetChromeHidden(true);
  EXPECT_EQ(w.Splitter()->mapTo(&w, QPoint(0, 0)).y(), 0);
  EXPECT_EQ(dock->y(), DockBar::kDefaultTop);

  // No events are run in between, so the dock has to move within the resize call itself.
  w.resize(1000, 700);
  EXPECT_EQ(dock->geometry().right(), 1000 - 3);
}

}  // namespace
}  // namespace ks
