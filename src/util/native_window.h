#pragma once

#include <cstdint>

namespace ks {

// Asks the window manager for the dark caption (#22262C), text (#E6E9ED) and border
// (#2C3138) colours of the main window. Linux window managers take no such request
// from a client, so there it does nothing; a Windows build sets them here.
void ApplyDarkTitleBar(std::uintptr_t nativeWindow);

}  // namespace ks
