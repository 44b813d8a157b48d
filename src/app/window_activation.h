#pragma once

class QWidget;

namespace ks {

// Makes a shown top-level window the active one because the user asked for it from outside
// the program (by starting it again). Desktops refuse an application's own activation
// request when its last input is older than the user's last action elsewhere; this one is
// made on the user's behalf. Falls back to Qt's own request where there is no such channel.
void ActivateOnUserRequest(QWidget& window);

}  // namespace ks
