/*
 * Draws a laid-out formula by walking its tree of boxes from the root down. Box sizes and offsets
 * are in em and turn into pixels through MathInk's pixelSize; each position passed down is the
 * left end of a box's baseline, with y growing downwards. Glyphs come from the formula fonts where
 * possible and otherwise from the text font, which also draws the source of error boxes.
 */
#include "render/math_painter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>

#include "render/math_font_set.h"

namespace ks {
namespace {

QFont SizedTextFont(const QFont& base, double pixels) {
  QFont font = base;
  // Qt needs a pixel size above zero, so 0.3 becomes 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  return font;
}

void PaintText(QPainter& painter, const QString& text, QPointF at, double pixels, const MathInk& ink,
               const QColor& colour) {
  painter.setFont(SizedTextFont(ink.textFont, pixels));
  painter.setPen(colour);
  painter.drawText(at, text);
}

// The glyph is placed by its origin; the font's own side bearing puts the ink where the
// metrics the layout used say it is.
void PaintGlyph(QPainter& painter, const MathBox& box, QPointF at, const MathInk& ink) {
  const double pixels = box.size * ink.pixelSize;
  const QString text = QString::fromUcs4(&box.codepoint, 1);
  if (box.font != MathFont::Fallback && ink.fonts != nullptr) {
    const QRawFont& raw = ink.fonts->Raw(box.font, pixels);
    if (raw.isValid()) {
      const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
      // Index 0 is the font's missing-glyph mark; such a character falls through to the text font.
      if (glyphs.size() == 1 && glyphs.front() != 0) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions({QPointF(0, 0)});
        painter.setPen(ink.colour);
        painter.drawGlyphRun(at, run);
        return;
      }
    }
  }
  PaintText(painter, text, at, pixels, ink, ink.colour);
}

// Rules thinner than a pixel would fade to grey; like TeX on a device, they are at least one
// pixel thick.
void PaintRule(QPainter& painter, const MathBox& box, QPointF at, const MathInk& ink) {
  const double top = at.y() - box.height * ink.pixelSize;
  double thickness = (box.height + box.depth) * ink.pixelSize;
  const double width = box.width * ink.pixelSize;
  if (width <= 0 || thickness <= 0) return;
  double y = top;
  if (thickness < 1) {
    // Picks the pixel row holding the rule's centre: top 10.5 and thickness 0.4 give a centre of
    // 10.7 and y = 10.
    y = std::round(top + thickness / 2 - 0.5);
    thickness = 1;
  }
  painter.fillRect(QRectF(at.x(), y, width, thickness), ink.colour);
}

void PaintBox(QPainter& painter, const MathBox& box, QPointF at, const MathInk& ink) {
  switch (box.kind) {
    case MathBox::Kind::Group:
      for (const MathBox& child : box.children) {
        // A child's offset is relative to its parent: 0.5 em at 16 px moves it 8 px.
        PaintBox(painter, child, at + QPointF(child.x, child.y) * ink.pixelSize, ink);
      }
      break;
    case MathBox::Kind::Glyph: PaintGlyph(painter, box, at, ink); break;
    case MathBox::Kind::Rule: PaintRule(painter, box, at, ink); break;
    case MathBox::Kind::Error:
      PaintText(painter, QString::fromStdString(box.source), at, box.size * ink.pixelSize, ink, ink.warning);
      break;
  }
}

}  // namespace

void PaintMath(QPainter& painter, const MathBox& root, QPointF origin, const MathInk& ink) {
  // Pen, font and render hint changed below must not leak into the caller's painting.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  PaintBox(painter, root, origin + QPointF(root.x, root.y) * ink.pixelSize, ink);
  painter.restore();
}

}  // namespace ks
