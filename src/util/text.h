#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ks {

// A-Z become a-z; every other byte, those of UTF-8 characters included, stays as it is.
// For protocol names, file suffixes and the like, never for text the user reads.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string s);

// Length of the well-formed UTF-8 sequence of two to four bytes at `p`, 0 when there is
// none (an ASCII byte included): no overlong forms, no surrogates, nothing above U+10FFFF,
// nothing read at or past `end`. Inline: the JSON scanner calls it for every non-ASCII
// character.
inline int Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  const auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Whether every byte of `s` belongs to a well-formed UTF-8 character (see Utf8SequenceLength).
bool IsValidUtf8(std::string_view s);

// How many bytes the character starting with `lead` announces: 1 below 0x80, 2 for 110xxxxx,
// 3 for 1110xxxx, else 4 (stray bytes too), so a walk over broken text still moves on.
// For counting characters, not for checking them.
inline std::size_t Utf8LengthFromLeadByte(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

// Removes " \t\r\n" at both ends; every other byte (non-ASCII included) is kept.
std::string Trim(const std::string& s);

// Conversions between the program's UTF-8 text and the platform's wide strings
// (UTF-32 on Linux). Invalid input becomes U+FFFD; nothing fails.
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& w);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace ks
