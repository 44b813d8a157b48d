#include "util/native_window.h"

namespace ks {

void ApplyDarkTitleBar(std::uintptr_t /*nativeWindow*/) {}

}  // namespace ks
