#pragma once

#include <cstdint>

namespace ks {

// Asks the window manager for the dark caption (#22262C), text (#E6E9ED) and border
// (#2C3138) colours of the main window. Linux window managers take no colours from
// a client, so there it does nothing (the window asks X11 ones for their dark variant
// itself, see ui/window/title_bar_variant.h); a Windows build sets them here.
void ApplyDarkTitleBar(std::uintptr_t nativeWindow);

}  // namespace ks
