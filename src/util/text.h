#pragma once

#include <string>

namespace ks {

// Removes " \t\r\n" at both ends; every other byte (non-ASCII included) is kept.
std::string Trim(const std::string& s);

// Conversions between the program's UTF-8 text and the platform's wide strings
// (UTF-32 on Linux). Invalid input becomes U+FFFD; nothing fails.
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& w);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace ks
