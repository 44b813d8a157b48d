#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "render/growth_repaint.h"
#include "render/opaque_backdrop.h"
#include "render/paint_policy.h"

namespace ks {
namespace {

const QColor kFill(0x23, 0x26, 0x2B);

struct Attributes {
  bool opaque;
  bool staticContents;
};

Attributes AttributesOf(const QWidget& w) {
  return {w.testAttribute(Qt::WA_OpaquePaintEvent), w.testAttribute(Qt::WA_StaticContents)};
}

using Step = std::function<void(QWidget*)>;

struct OrderCase {
  const char* name;
  std::vector<Step> steps;  // applied in this order, then in the reverse order
  Attributes expected;
};

// Each helper states only its own part of the widget's policy, so a widget set up by both
// comes out the same whichever ran first.
TEST(PaintPolicy, TheHelpersGiveTheSameAttributesInEitherOrder) {
  const Step backdrop = [](QWidget* w) { SetOpaqueBackdrop(w, kFill, false); };
  const Step keptBackdrop = [](QWidget* w) { SetOpaqueBackdrop(w, kFill, true); };
  const Step noBackdrop = [](QWidget* w) { SetOpaqueBackdrop(w, QColor(), true); };
  const Step growth = [](QWidget* w) { RepaintOnlyGrowth(w, 4); };
  const std::vector<OrderCase> cases = {
      {"an opaque list that grows", {backdrop, growth}, {true, true}},
      {"a block on its bubble's colour that grows", {keptBackdrop, growth}, {true, true}},
      {"a growing widget made transparent", {noBackdrop, growth}, {false, true}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget forward;
    QWidget backward;
    for (const Step& step : c.steps) step(&forward);
    for (auto it = c.steps.rbegin(); it != c.steps.rend(); ++it) (*it)(&backward);
    for (const QWidget* w : {&forward, &backward}) {
      const Attributes a = AttributesOf(*w);
      EXPECT_EQ(a.opaque, c.expected.opaque) << (w == &forward ? "forward" : "backward");
      EXPECT_EQ(a.staticContents, c.expected.staticContents) << (w == &forward ? "forward" : "backward");
    }
    EXPECT_TRUE(PaintPolicyOf(&forward) == PaintPolicyOf(&backward));
  }
}

TEST(PaintPolicy, ALaterPolicyReplacesTheWholeEarlierOne) {
  QWidget w;
  ApplyPaintPolicy(&w, PaintPolicy::Growth(12));
  ApplyPaintPolicy(&w, PaintPolicy::Backdrop(kFill));
  EXPECT_TRUE(PaintPolicyOf(&w) == PaintPolicy::Backdrop(kFill));
  EXPECT_TRUE(AttributesOf(w).opaque);
  ApplyPaintPolicy(&w, PaintPolicy::Backdrop(QColor()));
  EXPECT_FALSE(AttributesOf(w).opaque);
  EXPECT_FALSE(AttributesOf(w).staticContents);
}

// Polishing with the application's style sheet clears the opaque flag; a widget with a
// backdrop must still be opaque once it is shown and after its style changes.
TEST(PaintPolicy, ABackdropStaysOpaqueThroughPolishAndStyleChanges) {
  QWidget w;
  ApplyPaintPolicy(&w, PaintPolicy::Backdrop(kFill));
  w.resize(40, 20);
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(AttributesOf(w).opaque);
  w.setStyleSheet("background: transparent;");
  QApplication::processEvents();
  EXPECT_TRUE(AttributesOf(w).opaque);
  const QImage shown = w.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 10), kFill);
}

}  // namespace
}  // namespace ks
