#pragma once

#include <string>
#include <vector>

namespace ks {

// Where the system keeps the formula fonts (Debian's fonts-katex and the usual other places).
const std::vector<std::string>& MathFontFolderCandidates();

// The first of `candidates` that holds KaTeX_Main-Regular.ttf, without a trailing slash;
// empty when none does (formulas are then shown as their source).
std::string FindMathFontFolder(const std::vector<std::string>& candidates = MathFontFolderCandidates());

}  // namespace ks
