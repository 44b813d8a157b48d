#pragma once

#include <cstdint>
#include <string>

namespace ks {

// The encoding a text file turned out to be in.
enum class TextEncoding : std::int32_t {
  Utf8 = 0,     // no byte-order mark (also an empty file)
  Utf8Bom = 1,  // EF BB BF
  Utf16Le = 2,  // mark FF FE, or detected from the zero bytes
  Utf16Be = 3,  // mark FE FF, or detected from the zero bytes
  Ansi = 4,     // not valid UTF-8: read through the legacy code page (util/legacy_codepage.h)
};

// Without a read cap, larger files are refused rather than loaded whole.
constexpr std::uint64_t kTextFileWholeLimit = 32ull * 1024 * 1024;

// Reads a text file as UTF-8 with line-feed line ends. `maxBytes` caps how much is read
// (0: no cap, but files over kTextFileWholeLimit are refused); a multi-byte character cut
// by the cap is dropped whole. Binary content is refused. `crlf` tells whether the file
// used CR LF line ends. On failure `text` is empty and `error` holds a sentence for the
// user. All outputs are reset at entry. Only regular files are read.
bool ReadTextFileLimited(const std::wstring& path, std::uint64_t maxBytes, std::string& text,
                         TextEncoding& encoding, bool& crlf, std::string& error);

// UTF-16 bytes (no mark) to UTF-8; an odd trailing byte counts as a unit with a zero byte,
// unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(const std::string& bytes, bool bigEndian);

}  // namespace ks
