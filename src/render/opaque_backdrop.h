#pragma once

#include <QColor>

class QWidget;

namespace ks {

// Gives `widget` a backdrop of `colour` (PaintPolicy::backdrop; invalid makes it transparent
// again), keeping the rest of its paint policy. With `staticContents` it keeps its pixels
// when resized; a widget that repaints its growth keeps them whatever this says.
void SetOpaqueBackdrop(QWidget* widget, const QColor& colour, bool staticContents);

}  // namespace ks
