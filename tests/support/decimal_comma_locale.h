#pragma once

// Switches the C library's number formatting (LC_NUMERIC) to German, whose decimal
// separator is a comma, for the lifetime of the object. A clean system has no such locale
// installed; then one is compiled from the system's locale sources (Debian's "locales"
// package) into a private folder that LOCPATH points at.

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "test_env.h"

namespace ks::test {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    previous_ = current ? current : "C";
    if (const char* locpath = std::getenv("LOCPATH")) previousLocpath_ = locpath;
    if (Switch()) return;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + dir_.File("de_DE.utf8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !FileExists(dir_.File("de_DE.utf8/LC_NUMERIC"))) return;
    ::setenv("LOCPATH", dir_.Path().c_str(), 1);
    Switch();
  }
  ~DecimalCommaLocale() {
    if (previousLocpath_) {
      ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    std::setlocale(LC_NUMERIC, previous_.c_str());
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // True once printf would write "1,5".
  bool Active() const { return active_; }

 private:
  bool Switch() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point == std::string(",")) {
        active_ = true;
        return true;
      }
    }
    return false;
  }

  TempDir dir_;
  std::string previous_;
  std::optional<std::string> previousLocpath_;
  bool active_ = false;
};

}  // namespace ks::test
