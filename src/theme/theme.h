#pragma once

#include <QFont>
#include <QPalette>

namespace ks {

// The one fixed dark look, installed by main before any widget exists.
QFont AppFont();
QPalette AppPalette();
extern const char* const kAppStyleSheet;  // UTF-8

}  // namespace ks
