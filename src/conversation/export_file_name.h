#pragma once

#include <string>

namespace ks {

// The file name the export proposes for a conversation titled `title`: the title with every
// character that a file name cannot hold on the usual systems (/ \ : * ? " < > | and
// control characters) replaced by "_", without leading or trailing spaces and dots, at most
// 60 characters, followed by ".json"; "Kestrane-chat.json" when nothing is left.
std::string ExportFileName(const std::string& title);

}  // namespace ks
