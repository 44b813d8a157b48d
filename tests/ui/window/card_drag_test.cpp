/*
 * Drags card heads of a shown MainWindow with synthetic mouse events and checks the ghost, the
 * card flags, the cursor and the resulting order. A drag needs the sequence press, move, release,
 * because it starts by the distance from the press. The last two tests skip the mouse and call
 * SwapCards() directly, to follow the size animation and to look for a layout file. WaitUntil()
 * gives the window time for layout and animation steps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QVariantAnimation>

#include "window_fixture.h"

namespace ks {
namespace {

using test::FlushDeferredDeletes;
using test::WaitUntil;

// Drives a card head the way the window system does: every mouse event goes to the head,
// where the window watches it.
class CardDragTest : public test::WindowTest {
 protected:
  void SetUp() override {
    w.show();
    // value(1) gives 0 when the list has no second entry, so this waits until the second card
    // exists and has a width.
    ASSERT_TRUE(WaitUntil([this] { return w.Splitter()->sizes().value(1) > 0; }));
  }

  // The local position is worked out from the global one, so the two agree. sendEvent() delivers
  // before it returns, which is why the event can live on the stack.
  void Send(QWidget* head, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
            Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(head->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(head, &event);
  }
  void Press(QWidget* head, const QPoint& g) {
    Send(head, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
  }
  // A move changes no button but reports the left one as held; without it this would be a hover,
  // not a drag.
  void MoveTo(QWidget* head, const QPoint& g) {
    Send(head, QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton);
  }
  void Release(QWidget* head, const QPoint& g) {
    Send(head, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
  }

  static QPoint CentreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
  // A property that was not set gives an invalid QVariant, which reads as false.
  static bool Flag(QWidget* card, const char* name) { return card->property(name).toBool(); }

  QWidget* Chat() const { return w.CardById("chat"); }
  QWidget* Notepad() const { return w.CardById("notepad"); }
  QWidget* ChatHead() const { return w.Heads()[0]; }

  MainWindow w;
};

TEST_F(CardDragTest, ReleaseSwapsOnlyAfterTheThresholdAndOverTheOtherCard) {
  enum Where { kNearPress, kOtherCard, kOwnCard, kOutsideCards };
  // Distances are the sum of both axes: {4, 2} and {-3, -3} make 6 and stay a click, while {5, 2}
  // makes 7 and starts a drag.
  struct Case {
    const char* what;
    QPoint firstMove;  // from the press
    Where release;
    bool drags;
    bool swaps;
  } cases[] = {
      {"six pixels of movement is still a click", {4, 2}, kNearPress, false, false},
      {"released over the other card without a drag", {-3, -3}, kOtherCard, false, false},
      {"seven pixels starts a drag", {5, 2}, kNearPress, true, false},
      {"dropped on the other card swaps", {0, 7}, kOtherCard, true, true},
      {"dropped on its own card stays", {7, 0}, kOwnCard, true, false},
      {"dropped outside every card stays", {-7, 0}, kOutsideCards, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A window of its own for each case, so a swap in one does not change the starting order of
    // the next.
    MainWindow fresh;
    fresh.show();
    ASSERT_TRUE(WaitUntil([&] { return fresh.Splitter()->sizes().value(1) > 0; }));
    QWidget* head = fresh.Heads()[0];
    QWidget* chat = fresh.CardById("chat");
    QWidget* notepad = fresh.CardById("notepad");
    const QPoint press = CentreOf(head);
    Press(head, press);
    MoveTo(head, press + c.firstMove);
    EXPECT_EQ(fresh.IsDraggingCard(), c.drags);
    EXPECT_EQ(fresh.Ghost() != nullptr, c.drags);
    EXPECT_EQ(Flag(chat, "moveSrc"), c.drags);
    if (c.drags) {
      EXPECT_TRUE(fresh.Ghost()->isVisible());
      EXPECT_EQ(head->cursor().shape(), Qt::ClosedHandCursor);
      EXPECT_TRUE(Flag(chat, "moveHi")) << "the pointer is still over the dragged card";
    }

    // For kNearPress the release happens where the first move ended.
    QPoint end = press + c.firstMove;
    if (c.release == kOtherCard) end = CentreOf(notepad);
    if (c.release == kOwnCard) end = CentreOf(chat);
    if (c.release == kOutsideCards) end = CentreOf(fresh.TitleBar());
    if (c.drags) MoveTo(head, end);
    if (c.drags && c.release == kOtherCard) {
      EXPECT_TRUE(Flag(notepad, "moveHi"));
      EXPECT_FALSE(Flag(chat, "moveHi"));
      const QRect ghost = fresh.Ghost()->geometry();
      // The ghost is centred on the pointer sideways and hangs 22 pixels above it: with the
      // pointer at x 500, a ghost 180 wide starts at 410.
      EXPECT_EQ(ghost.topLeft(), QPoint(end.x() - ghost.width() / 2, end.y() - 22));
    }
    Release(head, end);

    EXPECT_FALSE(fresh.IsDraggingCard());
    // Ghost() must be null right after the release, before the deferred deletions are flushed
    // below.
    EXPECT_EQ(fresh.Ghost(), nullptr);
    EXPECT_EQ(head->cursor().shape(), Qt::OpenHandCursor);
    for (QWidget* card : fresh.Cards()) {
      EXPECT_FALSE(Flag(card, "moveSrc"));
      EXPECT_FALSE(Flag(card, "moveHi"));
    }
    EXPECT_EQ(Order(fresh), c.swaps ? QStringList({"notepad", "chat"}) : QStringList({"chat", "notepad"}));
    FlushDeferredDeletes();
  }
}

TEST_F(CardDragTest, GhostIsThreeFifthsOfTheCardWithinLimits) {
  // Three fifths, kept between 160 and 260: 300 gives 180, 200 gives 120 and is raised to 160,
  // 1000 gives 600 and is cut to 260.
  const struct {
    int cardWidth;
    int ghostWidth;
  } cases[] = {{300, 180}, {200, 160}, {1000, 260}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cardWidth);
    Chat()->resize(c.cardWidth, Chat()->height());
    const QPoint press = CentreOf(ChatHead());
    Press(ChatHead(), press);
    MoveTo(ChatHead(), press + QPoint(10, 0));
    ASSERT_NE(w.Ghost(), nullptr);
    EXPECT_EQ(w.Ghost()->width(), c.ghostWidth);
    // The ghost lies under the pointer, so it has to let mouse input through to the windows below.
    EXPECT_TRUE(w.Ghost()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    Release(ChatHead(), press + QPoint(10, 0));
    FlushDeferredDeletes();
  }
}

TEST_F(CardDragTest, SizesGlideToTheirNewPlacesAndASecondSwapStartsFromWhereTheyAre) {
  const QList<int> before = w.Splitter()->sizes();
  // With equal widths a swap would leave the sizes as they are, and the wait for a change below
  // would time out.
  ASSERT_GT(before[0], before[1]);

  w.SwapCards(Chat(), Notepad());
  EXPECT_EQ(Order(w), (QStringList{"notepad", "chat"}));
  EXPECT_EQ(w.Splitter()->sizes(), before) << "the glide starts from the old sizes";
  QVariantAnimation* first = w.SizeAnimation();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->duration(), MainWindow::kSwapAnimationMs);
  EXPECT_EQ(first->easingCurve().type(), QEasingCurve::OutCubic);
  ASSERT_TRUE(WaitUntil([&] { return w.Splitter()->sizes() != before; }));
  ASSERT_EQ(w.SizeAnimation(), first) << "still gliding";

  // A second swap while the first glide runs: it takes over from the sizes it finds.
  const QList<int> midway = w.Splitter()->sizes();
  // A QPointer turns null when its object is deleted, so the end of the old animation can be
  // checked without touching a dangling pointer.
  QPointer<QVariantAnimation> old = first;
  w.SwapCards(Chat(), Notepad());
  EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"}));
  EXPECT_EQ(w.Splitter()->sizes(), midway);
  ASSERT_NE(w.SizeAnimation(), nullptr);
  EXPECT_NE(w.SizeAnimation(), first);
  FlushDeferredDeletes();
  EXPECT_TRUE(old.isNull()) << "the replaced glide is gone";

  ASSERT_TRUE(WaitUntil([&] { return w.SizeAnimation() == nullptr; }));
  // Each card ends with the width it had when the second swap began, not with its width from the
  // start: 400 and 600 midway end as 600 and 400.
  EXPECT_EQ(w.Splitter()->sizes(), (QList<int>{midway[1], midway[0]}));
}

TEST_F(CardDragTest, ASwapIsNotWrittenToTheLayoutFile) {
  w.SwapCards(Chat(), Notepad());
  EXPECT_FALSE(test::FileExists(LayoutFile()));
  // Swapping a card with itself or with null is ignored, so the order of the first swap remains.
  w.SwapCards(Chat(), Chat());
  w.SwapCards(nullptr, Chat());
  EXPECT_EQ(Order(w), (QStringList{"notepad", "chat"}));
}

}  // namespace
}  // namespace ks
