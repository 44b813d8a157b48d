#include "render/auto_height_browser.h"

namespace ks {

void AutoHeightBrowser::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  if (onResized) onResized();
}

}  // namespace ks
