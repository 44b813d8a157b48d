// Builds without xcb: no window manager to ask.
#include "ui/window/title_bar_variant.h"

namespace ks {

void AskForDarkTitleBar(QWidget& /*window*/) {}

}  // namespace ks
