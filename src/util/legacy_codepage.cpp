#include "util/legacy_codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include "util/text.h"

namespace ks {

namespace {

constexpr char kFallbackCodePage[] = "GB18030";
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// "UTF-8", "utf8", "ANSI_X3.4-1968" ... compared without case and punctuation.
std::string Canonical(const std::string& name) {
  std::string out;
  for (char c : name) {
    const char lower = AsciiLower(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out += lower;
  }
  return out;
}

// Character set of the environment's locale, read through a private locale object so the
// process-wide locale (set or not) plays no part. "" when the locale is not installed.
std::string EnvironmentCharset() {
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return "";
  const char* codeset = ::nl_langinfo_l(CODESET, loc);
  std::string result = codeset ? codeset : "";
  ::freelocale(loc);
  return result;
}

void ReplaceNonAscii(const std::string& bytes, std::string& utf8) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) utf8 += c;
    else utf8 += kReplacementUtf8;
  }
}

}  // namespace

std::string LegacyCodePageFor(const std::string& localeCharset) {
  const std::string c = Canonical(localeCharset);
  if (c.empty() || c == "utf8" || c == "ansix341968" || c == "ascii" || c == "usascii" || c == "646") {
    return kFallbackCodePage;
  }
  return localeCharset;
}

std::string LegacyCodePage() {
  const std::string codePage = LegacyCodePageFor(EnvironmentCharset());
  if (codePage == kFallbackCodePage) return codePage;
  // A locale character set iconv cannot convert from is no use for reading files.
  iconv_t cd = ::iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return kFallbackCodePage;
  ::iconv_close(cd);
  return codePage;
}

bool CodePageToUtf8(const std::string& bytes, const std::string& codePage, std::string& utf8) {
  utf8.clear();
  iconv_t cd = ::iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ReplaceNonAscii(bytes, utf8);
    return false;
  }
  bool clean = true;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = ::iconv(cd, &in, &inLeft, &out, &outLeft);
    const int err = errno;
    utf8.append(buffer, static_cast<size_t>(out - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (err == E2BIG) continue;
    // An invalid byte, or an incomplete character at the very end: one replacement
    // character for the byte, then carry on after it.
    clean = false;
    utf8 += kReplacementUtf8;
    ++in;
    --inLeft;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state (stateful code pages).
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, &out, &outLeft);
  utf8.append(buffer, static_cast<size_t>(out - buffer));
  ::iconv_close(cd);
  return clean;
}

bool LegacyCodePageToUtf8(const std::string& bytes, std::string& utf8) {
  return CodePageToUtf8(bytes, LegacyCodePage(), utf8);
}

}  // namespace ks
