#pragma once

#include <string>

namespace ks {

// A folder of this user's own below `parent` (normally the shared temporary folder):
// `parent` + "/" + `name` + "-" + the user id, created with mode 0700 when missing. Any
// user may create that name first in a shared folder, to read what lands there or to plant
// files: what is there is used only when it is a real directory (no link) owned by this
// user, and its mode is narrowed to 0700. Otherwise, or when it cannot be made, "".
std::string PrivateFolderIn(const std::string& parent, const std::string& name);

// Creates `path` as a new file only this user can read or write (0600) and writes `data`.
// An existing name, or a link there, is never followed or replaced: false. A failed write
// removes the partial file: false.
bool WriteNewPrivateFile(const std::string& path, const std::string& data);

}  // namespace ks
