#pragma once

#include <string>

namespace ks {

// Root of the per-user data folders: $XDG_DATA_HOME, else $HOME/.local/share;
// "" when neither variable is set.
std::string DataRootDir();

// Folder of the running executable, UTF-8, without a trailing separator.
std::string ExeDir();

// Value of an environment variable; "" when unset or empty.
std::string GetEnvUtf8(const std::string& name);

}  // namespace ks
