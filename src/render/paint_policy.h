#pragma once

#include <QColor>

class QWidget;

namespace ks {

// How a widget is painted when it or the list around it changes: the one owner of the
// widget's Qt::WA_OpaquePaintEvent and Qt::WA_StaticContents. A widget states its whole
// policy and ApplyPaintPolicy sets both attributes from it, so no two helpers write the same
// attribute and the outcome never depends on which of them ran last.
struct PaintPolicy {
  // Painted under everything the widget paints itself, which makes the widget opaque: Qt
  // then scrolls it by moving the pixels already drawn and leaves out whatever lies behind
  // it when something around it is repainted. Invalid: the widget stays transparent.
  QColor backdrop;
  // The widget's content is drawn from its top left and repaints itself where it changes,
  // so Qt keeps its pixels when it is resized and paints only what was uncovered.
  bool keepsPixels = false;
  // A widget that grows at its bottom (a streamed reply's bubble and the list around it):
  // when only its height changes, the strip that changed is repainted, widened upwards by
  // `edgeBand` pixels so that an edge drawn at its bottom (a border, rounded corners) is
  // drawn again where it now lies. A change of width repaints the whole widget.
  bool repaintsGrowth = false;
  int edgeBand = 0;

  // A block widget on its bubble's colour (or transparent again for an invalid colour).
  static PaintPolicy Backdrop(const QColor& colour) { return {colour, colour.isValid(), false, 0}; }
  // A transparent widget that grows at its bottom.
  static PaintPolicy Growth(int edgeBand = 0) { return {QColor(), true, true, edgeBand}; }

  bool operator==(const PaintPolicy& other) const {
    return backdrop == other.backdrop && keepsPixels == other.keepsPixels &&
           repaintsGrowth == other.repaintsGrowth && edgeBand == other.edgeBand;
  }
};

// Gives `widget` the policy; a later call replaces it as a whole.
void ApplyPaintPolicy(QWidget* widget, const PaintPolicy& policy);
// The policy last applied to `widget` (the default policy when none was).
PaintPolicy PaintPolicyOf(const QWidget* widget);

}  // namespace ks
