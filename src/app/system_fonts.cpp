#include "app/system_fonts.h"

#ifdef KS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace ks {

std::future<void> LoadSystemFontConfigAside() {
#ifdef KS_HAVE_FONTCONFIG
  // FcInit keeps the configuration it loads as the process's current one; Qt's own FcInit
  // then returns at once. A failure here is Qt's to report when it tries again.
  return std::async(std::launch::async, [] { FcInit(); });
#else
  std::promise<void> nothing;
  nothing.set_value();
  return nothing.get_future();
#endif
}

}  // namespace ks
