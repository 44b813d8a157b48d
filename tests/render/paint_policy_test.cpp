#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <string>
#include <vector>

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

struct PolicyCase {
  const char* name;
  PaintPolicy policy;
  Attributes expected;
};

// Both attributes follow from the one policy a widget states; nothing else writes them.
TEST(PaintPolicy, BothAttributesFollowFromTheOnePolicy) {
  PaintPolicy opaqueGrowth = PaintPolicy::Growth();
  opaqueGrowth.backdrop = kFill;
  const std::vector<PolicyCase> cases = {
      {"an opaque list that grows", opaqueGrowth, {true, true}},
      {"a block on its bubble's colour", PaintPolicy::Backdrop(kFill), {true, true}},
      {"a transparent widget that grows", PaintPolicy::Growth(4), {false, true}},
      {"the default", PaintPolicy(), {false, false}},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget w;
    ApplyPaintPolicy(&w, c.policy);
    EXPECT_EQ(AttributesOf(w).opaque, c.expected.opaque);
    EXPECT_EQ(AttributesOf(w).staticContents, c.expected.staticContents);
    EXPECT_TRUE(PaintPolicyOf(&w) == c.policy);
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
