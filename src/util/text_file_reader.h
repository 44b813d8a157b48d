#pragma once

#include <cstdint>
#include <string>

namespace ks {

// The encoding a text file turned out to be in.
enum class TextEncoding : std::int32_t {
  Utf8 = 0,     // no byte-order mark (also an empty file)
  Utf8Bom = 1,  // EF BB BF
  Utf16Le = 2,  // mark FF FE, or guessed from the zero bytes
  Utf16Be = 3,  // mark FE FF, or guessed from the zero bytes
  Ansi = 4,     // not valid UTF-8: read through the legacy code page (util/legacy_codepage.h)
};

// Without a read cap, larger files are refused rather than loaded whole (see TextReadRules).
constexpr std::uint64_t kTextFileWholeLimit = 32ull * 1024 * 1024;

// Which bytes make a file binary, so that it is refused instead of shown as a screen of garbage.
enum class BinaryTest {
  // A zero byte anywhere in the file. Other control bytes pass, so a log with terminal
  // colour codes still opens; every byte is looked at.
  kZeroByteAnywhere,
  // Within the first 8 KB: any byte below 0x09 (zero included), or bytes 0x0E to 0x1F
  // making up more than 2 % of them. The cost is the same for every file size.
  kControlBytesAtStart,
};

// What bytes become that are valid neither as UTF-8 nor entirely in the legacy code page.
enum class UndecodableText {
  // The legacy code page's reading, with U+FFFD where it has no character (encoding Ansi).
  kLegacyCodePage,
  // The UTF-8 reading, with U+FFFD for every byte outside a well-formed character (encoding
  // Utf8 or Utf8Bom): a UTF-8 file with a few broken bytes stays readable.
  kUtf8WithReplacements,
};

// The rules that differ between the program's readers. The rest is shared: a byte-order
// mark decides the encoding (EF BB BF is removed; FF FE and FE FF mean UTF-16, which no
// binary test refuses); valid UTF-8 is kept as it is, anything else is read through the
// legacy code page (see UndecodableText); line ends become line feeds.
struct TextReadRules {
  // Read at most this many bytes of a longer file; a character the cap splits is dropped
  // whole. 0: the whole file.
  std::uint64_t readCap = 0;
  // Without a read cap, refuse a file over kTextFileWholeLimit rather than load it whole.
  bool limitWholeFile = true;
  BinaryTest binaryTest = BinaryTest::kControlBytesAtStart;
  // Take text without a byte-order mark for UTF-16 when most of every other byte is zero.
  bool guessUtf16 = true;
  UndecodableText undecodable = UndecodableText::kLegacyCodePage;
};

// A file inlined into a request: only its start is sent, so a few bytes are read whatever
// the size; its encoding is guessed as far as it can be.
constexpr TextReadRules AttachmentTextRules(std::uint64_t readCap) {
  return TextReadRules{readCap, true, BinaryTest::kControlBytesAtStart, true,
                       UndecodableText::kLegacyCodePage};
}

// A file opened in the notepad: it is edited and saved back whole, so it is read whole at
// any size, and anything that is not plainly text is refused rather than guessed at, since
// a save would write the guess over the file.
constexpr TextReadRules NotepadTextRules() {
  return TextReadRules{0, false, BinaryTest::kZeroByteAnywhere, false,
                       UndecodableText::kUtf8WithReplacements};
}

// Why a file was not read.
enum class TextReadFailure {
  kNone,
  kOpen,      // missing, no access, or not a regular file
  kSize,      // its size could not be learned
  kTooLarge,  // over kTextFileWholeLimit without a read cap
  kNoMemory,  // more than this machine can hold
  kRead,      // a read call failed
  kBinary,    // refused by the rules' BinaryTest
};

struct TextFileContent {
  std::string text;  // UTF-8 with line-feed line ends; empty on failure
  TextEncoding encoding = TextEncoding::Utf8;
  bool crlf = false;  // the file used CR LF line ends
  TextReadFailure failure = TextReadFailure::kNone;
};

// A sentence for the user saying why a file was not read; "" for kNone.
std::string TextReadFailureText(TextReadFailure failure);

// Reads a text file under `rules`. Only regular files are read, and opening never waits
// (a FIFO would hold the caller until some writer appears). Every field of `out` is reset
// at entry. True when the text was read; otherwise `out.failure` says why.
bool ReadTextFile(const std::wstring& path, const TextReadRules& rules, TextFileContent& out);

// The decoding half of ReadTextFile, for bytes already in memory: bytes beyond
// `rules.readCap` count as the rest of a longer file and are dropped. Fails only with
// kBinary.
bool DecodeTextBytes(std::string bytes, const TextReadRules& rules, TextFileContent& out);

// UTF-16 bytes (no mark) to UTF-8; an odd trailing byte counts as a unit with a zero byte,
// unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(const std::string& bytes, bool bigEndian);

}  // namespace ks
