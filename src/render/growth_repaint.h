#pragma once

class QWidget;

namespace ks {

// Makes `widget` one that grows at its bottom (PaintPolicy::repaintsGrowth, which implies
// keepsPixels), keeping the rest of its paint policy.
void RepaintOnlyGrowth(QWidget* widget, int edgeBand = 0);

}  // namespace ks
