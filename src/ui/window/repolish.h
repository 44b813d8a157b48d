#pragma once

#include <QStyle>
#include <QWidget>

namespace ks {

// Lets style-sheet rules on a dynamic property take effect after the property changed.
inline void Repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace ks
