#pragma once

#include <future>

namespace ks {

// The system's font configuration is read once per process, the first time any text needs a
// font: on Linux fontconfig parses its configuration files and loads its cache of every
// installed font, a few milliseconds of processor time. Started before the application
// object is made, it runs while the connection to the display is set up (mostly waiting on
// the display server), and the first font lookup finds it done. Wait for the result before
// anything draws text; where there is nothing to prepare the future is ready at once.
std::future<void> LoadSystemFontConfigAside();

}  // namespace ks
