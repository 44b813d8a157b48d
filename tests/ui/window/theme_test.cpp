/*
 * Checks the theme both by the values its functions return and by the colours of rendered pixels.
 * No test here installs a style sheet, so the pixel tests rely on the application already having
 * one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QStyle>
#include <QVBoxLayout>

#include "app/theme.h"

namespace ks {
namespace {

// grab() renders the widget even if it was never shown, as with the dialog below.
QColor CentrePixel(QWidget& w) {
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
  // Row 0 at half the width lies on the top border, away from the corners.
  const auto borderAt = [&] {
    const QImage img = card->grab().toImage();
    return img.pixelColor(img.width() / 2, 0);
  };
  EXPECT_EQ(borderAt(), QColor("#2F343B"));
  card->setProperty("dropHi", true);
  // Qt does not re-evaluate property selectors when a dynamic property changes; unpolish and
  // polish make the style sheet apply again.
  card->style()->unpolish(card);
  card->style()->polish(card);
  EXPECT_EQ(borderAt(), QColor("#4C8DFF"));
  card->setProperty("dropHi", false);
  card->style()->unpolish(card);
  card->style()->polish(card);
  EXPECT_EQ(borderAt(), QColor("#2F343B"));
}

}  // namespace
}  // namespace ks
