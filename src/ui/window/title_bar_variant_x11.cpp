// Built only when xcb is found; title_bar_variant_none.cpp stands in otherwise.
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

#include "ui/common/x11_atom.h"
#include "ui/window/title_bar_variant.h"

namespace ks {

void AskForDarkTitleBar(QWidget& window) {
#if !QT_CONFIG(xcb)
  (void)window;  // a Qt without its X11 platform has no connection to ask with
#else
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t variant = InternAtom(c, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  static constexpr char kDark[] = "dark";
  // Set before the window is mapped, so the frame is dark from its first paint; window
  // managers that watch the property also follow later changes.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), variant, utf8, 8,
                      sizeof kDark - 1, kDark);
  xcb_flush(c);
#endif
}

}  // namespace ks
