#pragma once

class QWidget;

namespace ks {

// Asks the window manager for the dark variant of its title bar and frame, the X11
// counterpart of ApplyDarkTitleBar: the window property _GTK_THEME_VARIANT = "dark", which
// many Linux window managers honour. Nothing happens on other platforms (Wayland,
// offscreen) or in builds without xcb. Creates the native window when there is none yet.
void AskForDarkTitleBar(QWidget& window);

}  // namespace ks
