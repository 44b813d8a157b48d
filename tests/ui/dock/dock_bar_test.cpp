/*
 * Exercises a dock on the right edge of an 800 by 600 host: its geometry, its slide between a 12
 * pixel strip and a 144 pixel panel, its buttons, and the texts of its clock. Enter and leave
 * events are sent by hand, while the delays and the slide run in the real event loop, so tests
 * wait for a width to be reached. The real cursor matters too, because a dock that was left stays
 * open if the pointer is still over it when the hide delay ends. A test that expects it to shut
 * after a leave therefore moves the cursor away first.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "qt_wait.h"
#include "ui/dock/dock_bar.h"
#include "ui/dock/dock_clock.h"

namespace ks {
namespace {

using test::FlushDeferredDeletes;
using test::RunEventsFor;
using test::WaitUntil;

TEST(DockClock, FormatsTimeAndDateWithTheWeekdayTable) {
  // Seconds are cut off, not rounded: 09:05:59 stays 09:05.
  EXPECT_EQ(DockTimeText(QTime(9, 5, 59)), "09:05");
  EXPECT_EQ(DockTimeText(QTime(23, 0)), "23:00");
  // 29 December 2025 is a Monday; one week walks the whole weekday table.
  const char* const expected[] = {"12月29日 周一", "12月30日 周二", "12月31日 周三", "1月1日 周四",
                                  "1月2日 周五",   "1月3日 周六",   "1月4日 周日"};
  // The week crosses the year's end: i = 3 gives 1 January, which also shows that month and day
  // carry no leading zero.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(DockDateText(QDate(2025, 12, 29).addDays(i)), QString::fromUtf8(expected[i])) << i;
  }
}

// Returns the first match among all descendants, or null when no button has that text.
QToolButton* ButtonWithText(QWidget& root, const char* text) {
  for (auto* b : root.findChildren<QToolButton*>()) {
    if (b->text() == QString::fromUtf8(text)) return b;
  }
  return nullptr;
}

class DockBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(800, 600);
    // Keeps the screen corner (0, 0) outside the host, so parking the cursor there takes it off
    // the dock.
    host.move(100, 100);
    dock = new DockBar(&host);
    host.show();
  }
  // The cursor outlives the test; left over the dock, it could hold the next test's dock open.
  ~DockBarTest() override { QCursor::setPos(0, 0); }

  void Enter() {
    const QPointF inside(dock->width() / 2.0, dock->height() / 2.0);
    QEnterEvent event(inside, inside, dock->mapToGlobal(inside));
    QCoreApplication::sendEvent(dock, &event);
  }
  // Sends the event only; the cursor stays where it is, so set it before calling this.
  void Leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(dock, &event);
  }
  bool WaitOpen() {
    return WaitUntil([&] { return dock->width() == DockBar::kOpenWidth; });
  }
  bool WaitShut() {
    return WaitUntil([&] { return dock->width() == DockBar::kStripWidth; });
  }
  // The panel is reached as the parent of the time label, and is null if that label is not found.
  QWidget* Panel() const {
    auto* time = dock->findChild<QLabel*>("DockTime");
    return time ? time->parentWidget() : nullptr;
  }

  QWidget host;
  // Owned by the host, which deletes it as its child widget.
  DockBar* dock = nullptr;
};

TEST_F(DockBarTest, StartsAsAStripOnTheRightEdge) {
  EXPECT_EQ(dock->objectName(), "DockBar");
  EXPECT_EQ(dock->width(), 12);
  // 12 for the strip and 2 for the gap to the edge.
  EXPECT_EQ(dock->x(), 800 - 14);
  EXPECT_EQ(dock->panelWidth(), 12);
}

TEST_F(DockBarTest, RepositionKeepsTheDockInsideTheParent) {
  // The panel's natural height depends on the fonts, so it is measured instead of written as a
  // number.
  const int hint = Panel()->sizeHint().height();
  struct Case {
    int parentHeight, top, height;
    int wantTop, wantHeight;
  } cases[] = {
      {500, 40, 2000, 40, 452},            // capped by the parent, bottom gap 8
      {150, 40, 2000, 40, 120},            // never lower than 120
      {900, 0, 0, 52, std::max(hint, 0)},  // unset anchor: default top, panel's own height
      {900, 60, 10, 60, hint},             // a short card area still fits the panel
      {900, 60, hint + 300, 60, hint + 300},
  };
  for (const auto& c : cases) {
    host.resize(500, c.parentHeight);
    dock->SetAnchor(c.top, c.height);
    EXPECT_EQ(dock->y(), c.wantTop) << c.parentHeight << "/" << c.top;
    EXPECT_EQ(dock->height(), c.wantHeight) << c.parentHeight << "/" << c.top;
    EXPECT_EQ(dock->x() + dock->width(), 500 - 2);
  }
}

TEST_F(DockBarTest, PanelWidthIsClampedAndGrowsToTheLeft) {
  for (const auto& [asked, want] : {std::pair{500, 144}, {0, 12}, {-3, 12}, {80, 80}}) {
    dock->setPanelWidth(asked);
    EXPECT_EQ(dock->width(), want) << asked;
    // The right edge stays at 798 whatever the width, so a width of 80 starts at x = 718.
    EXPECT_EQ(dock->x() + dock->width(), 800 - 2) << asked;
  }
}

TEST_F(DockBarTest, SlidesOpenOnEnterAndShutAfterTheHideDelay) {
  dock->SetAnchor(40, 400);
  Enter();
  ASSERT_TRUE(WaitOpen());
  EXPECT_TRUE(Panel()->isVisible());
  EXPECT_EQ(dock->x(), 800 - 146);

  QCursor::setPos(0, 0);
  Leave();
  RunEventsFor(DockBar::kHideDelayMs / 2);
  EXPECT_EQ(dock->width(), 144) << "the hide delay has not passed yet";
  ASSERT_TRUE(WaitShut());
  // The width can reach the strip slightly before the panel is hidden, so the slide gets a moment
  // to finish.
  RunEventsFor(50);
  EXPECT_FALSE(Panel()->isVisible());
}

TEST_F(DockBarTest, ReenteringWithinTheDelayKeepsItOpen) {
  Enter();
  ASSERT_TRUE(WaitOpen());
  QCursor::setPos(0, 0);
  Leave();
  RunEventsFor(100);
  Enter();
  // Waits well past the first delay with the cursor still at (0, 0): a hide check left over from
  // the leave would find the pointer outside and shut the dock.
  RunEventsFor(DockBar::kHideDelayMs + 250);
  EXPECT_EQ(dock->width(), 144);
}

TEST_F(DockBarTest, HideCheckWithThePointerInsideKeepsItOpen) {
  Enter();
  ASSERT_TRUE(WaitOpen());
  QCursor::setPos(dock->mapToGlobal(dock->rect().center()));
  Leave();
  RunEventsFor(DockBar::kHideDelayMs + 300);
  EXPECT_EQ(dock->width(), 144);
  EXPECT_TRUE(Panel()->isVisible());
}

TEST_F(DockBarTest, EnteringWhileClosingReversesTheSlide) {
  Enter();
  ASSERT_TRUE(WaitOpen());
  dock->Collapse();
  // Makes sure the closing slide is well under way before it is reversed.
  ASSERT_TRUE(WaitUntil([&] { return dock->width() < 120; }));
  const int reversedAt = dock->width();
  Enter();
  int lowest = reversedAt, highest = 0;
  // Each poll also records the width, so an overshoot on either side that a poll sees fails the
  // bounds below.
  ASSERT_TRUE(WaitUntil([&] {
    lowest = std::min(lowest, dock->width());
    highest = std::max(highest, dock->width());
    return dock->width() == 144;
  }));
  EXPECT_GE(lowest, 12);
  EXPECT_LE(highest, 144);
  EXPECT_GT(reversedAt, 12) << "the reverse must start from where the closing slide was";
  EXPECT_TRUE(Panel()->isVisible());
}

TEST_F(DockBarTest, ButtonsEmitTheirSignals) {
  int chrome = 0, settings = 0, about = 0;
  QObject::connect(dock, &DockBar::HideChromeToggled, [&] { ++chrome; });
  QObject::connect(dock, &DockBar::SettingsRequested, [&] { ++settings; });
  QObject::connect(dock, &DockBar::AboutRequested, [&] { ++about; });
  // This button and the icon button below emit the same signal, hence the count of 2. click()
  // needs an enabled button, not a visible one, so the dock can stay shut.
  ButtonWithText(*dock, "隐藏边框")->click();
  dock->findChild<QToolButton*>("DockIconBtn")->click();
  ButtonWithText(*dock, "设置")->click();
  ButtonWithText(*dock, "关于")->click();
  EXPECT_EQ(chrome, 2);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(about, 1);
}

// A modal dialog opened from the dock takes the pointer's leave while the pointer still
// stands over the dock; the user then moves away inside the dialog, and closing it reports
// no further leave to the dock.
TEST_F(DockBarTest, ShutsAfterADialogItsButtonOpenedHasClosed) {
  for (const char* button : {"设置", "关于"}) {
    QCursor::setPos(dock->mapToGlobal(dock->rect().center()));
    Enter();
    ASSERT_TRUE(WaitOpen());
    auto runDialog = [&] {
      QDialog dialog(&host);
      // Covers x from 20 to 400 of the host, so the dock stays uncovered and the point (60, 60)
      // used below lies inside the dialog.
      dialog.setGeometry(host.geometry().adjusted(20, 20, -400, -20));
      // Waits out the hide delay first, so that the check finds the pointer still over the dock;
      // only then does the pointer move away and the dialog close.
      QTimer::singleShot(DockBar::kHideDelayMs + 100, &dialog, [&] {
        QCursor::setPos(host.mapToGlobal(QPoint(60, 60)));
        QTimer::singleShot(50, &dialog, &QDialog::accept);
      });
      dialog.exec();
    };
    auto c1 = QObject::connect(dock, &DockBar::SettingsRequested, runDialog);
    auto c2 = QObject::connect(dock, &DockBar::AboutRequested, runDialog);
    // exec() runs inside the signal, so click() returns only after the dialog has closed.
    ButtonWithText(*dock, button)->click();
    // Without this the second round would open one dialog for each connection left on the signal.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    EXPECT_TRUE(WaitShut()) << button;
  }
}

TEST_F(DockBarTest, ChromeStateRelabelsBothChromeButtons) {
  auto* icon = dock->findChild<QToolButton*>("DockIconBtn");
  // The labels name what a click will do, so a hidden border reads as "show".
  dock->SetChromeHidden(true);
  EXPECT_NE(ButtonWithText(*dock, "显示边框"), nullptr);
  EXPECT_EQ(icon->toolTip(), QString::fromUtf8("显示边框"));
  dock->SetChromeHidden(false);
  EXPECT_NE(ButtonWithText(*dock, "隐藏边框"), nullptr);
  EXPECT_EQ(icon->toolTip(), QString::fromUtf8("隐藏边框"));
}

TEST_F(DockBarTest, HiddenModulesGetRestoreButtons) {
  const auto restoreButtons = [&] {
    QCoreApplication::processEvents();  // layouts show new children on the next pass
    // Buttons of an earlier list may still await deletion and would be counted as well.
    FlushDeferredDeletes();
    return dock->findChildren<QToolButton*>("DockModBtn");
  };
  QFrame* separator = nullptr;
  for (auto* sep : dock->findChildren<QFrame*>("DockSep")) separator = sep;  // the last one
  EXPECT_TRUE(restoreButtons().isEmpty());
  // isVisibleTo asks whether it would show if the panel did, so the dock need not be open.
  EXPECT_FALSE(separator->isVisibleTo(Panel()));

  dock->SetHiddenModules({{"chat", QString::fromUtf8("对话")}, {"notepad", QString::fromUtf8("记事本")}});
  // A second list replaces the first, even with no event processed in between: only the notepad's
  // button may remain.
  dock->SetHiddenModules({{"notepad", QString::fromUtf8("记事本")}});
  auto buttons = restoreButtons();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QString::fromUtf8("记事本"));
  EXPECT_EQ(buttons[0]->toolTip(), QString::fromUtf8("显示 记事本"));
  EXPECT_TRUE(separator->isVisibleTo(Panel()));
  EXPECT_TRUE(buttons[0]->isVisibleTo(Panel()));

  QStringList restored;
  QObject::connect(dock, &DockBar::ModuleRestoreRequested, [&](const QString& id) { restored << id; });
  buttons[0]->click();
  EXPECT_EQ(restored, QStringList{"notepad"});

  dock->SetHiddenModules({});
  EXPECT_TRUE(restoreButtons().isEmpty());
  EXPECT_FALSE(separator->isVisibleTo(Panel()));
}

}  // namespace
}  // namespace ks
