#pragma once

#include <string>

namespace ks {

// The 8-bit code page that text which is not UTF-8 is read through: the character set of
// the user's locale when that is a legacy code page, otherwise GB18030 (the code page of
// the Chinese systems whose files this program mostly meets). The locale is taken from the
// environment (LC_ALL, LC_CTYPE, LANG), so the answer does not depend on whether the
// process has called setlocale. The result is a name iconv understands.
std::string LegacyCodePage();

// The choice behind LegacyCodePage for a given locale character set: the set itself when
// it is a legacy code page, "GB18030" for UTF-8, ASCII or an empty name.
std::string LegacyCodePageFor(const std::string& localeCharset);

// Decodes bytes in LegacyCodePage() into UTF-8. Bytes that form no character of the code
// page become U+FFFD and the rest is still decoded; the result is false when that happened.
bool LegacyCodePageToUtf8(const std::string& bytes, std::string& utf8);

// The same with a named code page; false (and U+FFFD for every non-ASCII byte) when iconv
// does not know the name.
bool CodePageToUtf8(const std::string& bytes, const std::string& codePage, std::string& utf8);

}  // namespace ks
