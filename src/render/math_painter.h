#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>

#include "math/math_box.h"

class QPainter;

namespace ks {

class MathFontSet;

// What a formula is drawn with: its size, the formula fonts, the reply's own font (for
// characters the formula fonts lack and for parts shown as their source) and the colours.
struct MathInk {
  double pixelSize = 16;  // one em of the formula, in pixels
  MathFontSet* fonts = nullptr;
  QFont textFont;
  QColor colour;
  QColor warning;  // parts that were not understood
};

// Draws a typeset formula with the left end of its baseline at `origin`.
void PaintMath(QPainter& painter, const MathBox& root, QPointF origin, const MathInk& ink);

}  // namespace ks
