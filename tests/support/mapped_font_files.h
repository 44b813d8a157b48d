#pragma once

#include <fstream>
#include <set>
#include <string>

namespace ks::test {

// The font files the process has mapped (the font engines Qt keeps hold them open): which
// fonts are alive, seen from outside Qt.
inline std::set<std::string> MappedFontFiles() {
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    for (const std::string ending : {".ttf", ".ttc", ".otf", ".pfb"}) {
      if (path.size() > ending.size() &&
          path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
        files.insert(path);
    }
  }
  return files;
}

}  // namespace ks::test
