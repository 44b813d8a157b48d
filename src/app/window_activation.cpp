#include "app/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(KS_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "ui/common/x11_atom.h"
#endif

namespace ks {

#if defined(KS_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  if (!reply) return XCB_WINDOW_NONE;
  const xcb_window_t root = reply->root;
  std::free(reply);
  return root;
}

// A window manager announces itself on the root window (the freedesktop window-manager
// hints).
bool HasWindowManager(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = InternAtom(c, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (!reply) return false;
  const bool present = xcb_get_property_value_length(reply) > 0;
  std::free(reply);
  return present;
}

bool ActivateOnX11(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = RootOf(c, id);
  if (root == XCB_WINDOW_NONE) return false;
  if (HasWindowManager(c, root)) {
    // Source 2 is a request on the user's behalf (as from a task bar), which window
    // managers grant without comparing time stamps.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = InternAtom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    // Nobody arbitrates: take the focus directly, at the server's current time rather than
    // at the time of this program's last input.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
  return true;
}

}  // namespace

#endif

void ActivateOnUserRequest(QWidget& window) {
  window.activateWindow();
#if defined(KS_HAVE_XCB) && QT_CONFIG(xcb)
  if (QGuiApplication::platformName() == QLatin1String("xcb")) ActivateOnX11(window);
#endif
}

}  // namespace ks
