/*
 * Registers the Qt resources once, on the first call.
 */
#include "resources/assets.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares a function, so it must stand outside any namespace.
static void InitAssetsResource() { Q_INIT_RESOURCE(assets); }

namespace ks {

void EnsureAssets() {
  static const bool once = (InitAssetsResource(), true);
  (void)once;
}

}  // namespace ks
