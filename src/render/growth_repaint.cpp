/*
 * Changes three fields of the widget's current paint policy and applies it, leaving the others
 * alone.
 */
#include "render/growth_repaint.h"

#include "render/paint_policy.h"

namespace ks {

void RepaintOnlyGrowth(QWidget* widget, int edgeBand) {
  PaintPolicy policy = PaintPolicyOf(widget);
  policy.keepsPixels = true;
  policy.repaintsGrowth = true;
  policy.edgeBand = edgeBand;
  ApplyPaintPolicy(widget, policy);
}

}  // namespace ks
