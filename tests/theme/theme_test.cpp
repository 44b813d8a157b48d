/*
 * Checks the theme by its results: palette and font values directly, stylesheet rules by rendering
 * widgets to an image and reading single pixels. The tests install no stylesheet themselves, so
 * they need the application-wide one that the suite's entry point sets before any test runs.
 * Object names such as Root, ModuleCard and Primary select the rules under test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "theme/theme.h"

namespace ks {
namespace {

QColor CentrePixel(QWidget& w) {
  // grab() paints a widget even if it was never shown; coordinates come from the image, whose size
  // can differ from the widget's on a scaled display.
  const QImage img = w.grab().toImage();
  return img.pixelColor(img.width() / 2, img.height() / 2);
}

TEST(Theme, FontAndPaletteAreTheFixedDarkLook) {
  EXPECT_DOUBLE_EQ(AppFont().pointSizeF(), 9.5);
  const QPalette p = AppPalette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(27, 30, 34));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Highlight), QColor(59, 92, 153));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::PlaceholderText), QColor(124, 132, 143));
}

TEST(Theme, LaterDialogRuleWins) {
  QDialog dialog;
  dialog.resize(80, 60);
  EXPECT_EQ(CentrePixel(dialog), QColor("#23262B"));
}

TEST(Theme, DropHighlightColoursOnlyTheCardBorder) {
  QWidget host;
  host.setObjectName("Root");
  host.setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(&host);
  auto* card = new QFrame(&host);
  card->setObjectName("ModuleCard");
  layout->addWidget(card);
  host.resize(200, 150);
  host.show();
  const auto borderAt = [&] {
    const QImage img = card->grab().toImage();
    return img.pixelColor(img.width() / 2, 0);
  };
  EXPECT_EQ(borderAt(), QColor("#2F343B"));
  card->setProperty("dropHi", true);
  // A changed property does not restyle a widget by itself; polishing again makes Qt match
  // property selectors anew.
  card->style()->unpolish(card);
  card->style()->polish(card);
  EXPECT_EQ(borderAt(), QColor("#4C8DFF"));
  card->setProperty("dropHi", false);
  card->style()->unpolish(card);
  card->style()->polish(card);
  EXPECT_EQ(borderAt(), QColor("#2F343B"));
}

QColor TopBorder(QWidget& w) {
  const QImage img = w.grab().toImage();
  return img.pixelColor(img.width() / 2, 0);
}

// The keyboard's place must be visible on every kind of control Tab stops at.
TEST(Theme, FocusedControlsShowARing) {
  QWidget host;
  host.setObjectName("Root");
  auto* layout = new QVBoxLayout(&host);
  auto* plain = new QPushButton("导出", &host);
  auto* primary = new QPushButton("发送", &host);
  primary->setObjectName("Primary");
  auto* combo = new QComboBox(&host);
  combo->addItem("配置");
  auto* spin = new QDoubleSpinBox(&host);
  auto* other = new QPushButton("其他", &host);
  // Primary is blue even when idle, the colour the others take on focus, so its ring needs a
  // lighter one.
  const struct {
    QWidget* widget;
    QColor idle, focused;
  } cases[] = {
      {plain, QColor("#3A414A"), QColor("#4C8DFF")},
      {primary, QColor("#4C8DFF"), QColor("#CFE0FF")},
      {combo, QColor("#2F343B"), QColor("#4C8DFF")},
      {spin, QColor("#2F343B"), QColor("#4C8DFF")},
  };
  for (const auto& c : cases) layout->addWidget(c.widget);
  layout->addWidget(other);
  host.resize(240, 220);
  host.show();
  host.activateWindow();
  // Without an active window setFocus gives no widget the focus, and the ring could not show.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  for (const auto& c : cases) {
    // Focus goes elsewhere first, so the idle colour is read without a ring even if the control
    // already had the focus.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(TopBorder(*c.widget), c.idle) << c.widget->metaObject()->className();
    c.widget->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.widget->hasFocus());
    EXPECT_EQ(TopBorder(*c.widget), c.focused) << c.widget->metaObject()->className();
  }
}

TEST(Theme, SpinBoxArrowsAreVisibleOnTheDarkField) {
  QDoubleSpinBox spin;
  spin.setRange(0, 2);
  // In the middle of the range both steps are possible, so neither arrow is drawn disabled.
  spin.setValue(1);
  spin.resize(160, 30);
  spin.show();
  const QImage img = spin.grab().toImage();
  int arrowPixels = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = img.width() - 22; x < img.width(); ++x) {
      if (img.pixelColor(x, y).lightness() > 150) ++arrowPixels;
    }
  }
  EXPECT_GT(arrowPixels, 10) << "up and down arrows in the right-hand buttons";
}

}  // namespace
}  // namespace ks
