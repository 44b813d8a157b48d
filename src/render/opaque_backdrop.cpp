/*
 * Changes a widget's backdrop by reading its whole paint policy, editing it and applying it again,
 * so the growth settings survive.
 */
#include "render/opaque_backdrop.h"

#include "render/paint_policy.h"

namespace ks {

void SetOpaqueBackdrop(QWidget* widget, const QColor& colour, bool staticContents) {
  PaintPolicy policy = PaintPolicyOf(widget);
  policy.backdrop = colour;
  policy.keepsPixels = policy.repaintsGrowth || (staticContents && colour.isValid());
  ApplyPaintPolicy(widget, policy);
}

}  // namespace ks
