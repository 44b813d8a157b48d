#pragma once

#include <string>

namespace ks {

// Markdown text in which every line feed between two non-blank lines is a hard line break:
// what a person typed with Shift+Enter stays on its own line, while blank lines still part
// paragraphs and the rest of the Markdown renders as before. For display only; the text as
// typed is what is saved and sent.
std::string WithHardLineBreaks(const std::string& markdown);

}  // namespace ks
