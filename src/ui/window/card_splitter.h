#pragma once

#include <Qt>

class QSplitter;
class QWidget;

namespace ks {

// The splitter that holds the module cards. Its handles paint nothing but a thin line,
// blue while the pointer is over it, so the gap between two cards stays quiet.
QSplitter* NewCardSplitter(Qt::Orientation orientation, QWidget* parent);

}  // namespace ks
