#pragma once

#include <functional>

class QMainWindow;

namespace ks {

// The whole start-up sequence: application object, identity, look, main window, event loop.
// `onShown` runs once the window is shown and before the loop starts; tests use it to drive
// and close the window. Returns the event loop's result.
int RunApplication(int argc, char** argv, const std::function<void(QMainWindow&)>& onShown = {});

}  // namespace ks
