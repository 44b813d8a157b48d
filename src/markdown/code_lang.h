#pragma once

#include <string>

namespace ks {

// Reduces the info string of a code fence (everything after the three fence characters)
// to one canonical language tag ("python", "cpp", ...); an unknown tag comes back cleaned
// up but otherwise unchanged, and an info string without a tag gives "".
std::string NormalizeFenceLang(const std::string& info);

// Guesses a tag from the code itself for a fence without one. Never empty: "text" when
// nothing matches.
std::string DetectCodeLang(const std::string& code);

// The label shown in a code block's header for a tag; an unknown tag is shown as it is.
std::string CodeLangLabel(const std::string& lang);

}  // namespace ks
