#pragma once

class QWidget;

namespace ks {

// Tells Qt that `widget` keeps its pixels when it only grows or shrinks downwards: a reply
// that streams makes its bubble and the list around it a little taller every few frames,
// and without this Qt repaints each of them (and so most of the visible list) every time.
// Only the strip that changed is repainted, widened upwards by `edgeBand` pixels so that
// an edge the widget draws at its bottom (a border, rounded corners) is drawn again where
// it now lies. A change of width repaints the whole widget, as before.
void RepaintOnlyGrowth(QWidget* widget, int edgeBand = 0);

}  // namespace ks
