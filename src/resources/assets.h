#pragma once

namespace ks {

// Registers the icons under ":/assets". The resource lives in a static library, so the
// linker keeps it only when something calls this; safe to call more than once.
void EnsureAssets();

}  // namespace ks
