#pragma once

#include <QColor>

class QWidget;

namespace ks {

// Paints `colour` under everything `widget` paints itself and tells Qt the widget is
// opaque. Qt then scrolls such a widget by moving the pixels already drawn and leaves out
// whatever lies behind it when something around it is repainted; a streamed reply changes
// the list every frame, and this keeps each frame's paint to what really changed.
//
// With `staticContents`, the widget's content is drawn from its top left and repaints
// itself where it changes, so a widget that grows only needs the strip it gained painted.
// An invalid colour makes the widget transparent again.
void SetOpaqueBackdrop(QWidget* widget, const QColor& colour, bool staticContents);

}  // namespace ks
