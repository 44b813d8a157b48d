/*
 * Turns a file's bytes into UTF-8 text with line-feed ends, or into a reason for refusing them.
 * ReadTextFile opens, measures, reads and closes the file, then hands the bytes to Decode;
 * DecodeTextBytes joins the same path with bytes it was given. Decode settles the encoding in a
 * fixed order: byte-order mark, UTF-16 guess, binary test, UTF-8 check, legacy code page. The
 * helpers write only those result fields that differ from the defaults, so both entry points call
 * Reset before anything else.
 */
#include "util/text_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "util/legacy_codepage.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr std::size_t kBinaryWindow = 8192;
constexpr std::size_t kUtf16Window = 4096;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

unsigned char Byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Reads up to `count` bytes; false with `failure` set when memory or a read call fails.
bool ReadUpTo(int fd, std::size_t count, std::string& data, TextReadFailure& failure) {
  try {
    data.resize(count);
  } catch (const std::exception&) {
    failure = TextReadFailure::kNoMemory;
    return false;
  }
  std::size_t got = 0;
  // One read call may deliver fewer bytes than asked for, so the loop goes on until `count` is
  // reached or the file ends.
  while (got < count) {
    const ssize_t n = ::read(fd, &data[got], count - got);
    if (n < 0) {
      // A signal interrupted the call before it delivered anything; asking again loses no data.
      if (errno == EINTR) continue;
      failure = TextReadFailure::kRead;
      return false;
    }
    if (n == 0) break;  // the file is shorter than its size said
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that the first resize put in and no read filled; left there, they
  // would make a shortened file look binary.
  data.resize(got);
  return true;
}

// Text without a mark where most characters are ASCII shows up as every other byte zero.
bool GuessUtf16(const std::string& data, bool& bigEndian) {
  const std::size_t bytes = std::min(data.size() & ~static_cast<std::size_t>(1), kUtf16Window);
  const std::size_t pairs = bytes / 2;
  std::size_t zeroSecond = 0, zeroFirst = 0;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    if (Byte(data, i + 1) == 0) ++zeroSecond;
    if (Byte(data, i) == 0) ++zeroFirst;
  }
  // Whole-number thresholds of 30 % and 10 %. With 100 pairs, little-endian needs at least 31
  // zeros in second place and at most 9 in first place; big-endian needs the reverse.
  const std::size_t many = 3 * pairs / 10;
  const std::size_t few = pairs / 10;
  if (zeroSecond > many && zeroFirst < few) {
    bigEndian = false;
    return true;
  }
  if (zeroFirst > many && zeroSecond < few) {
    bigEndian = true;
    return true;
  }
  return false;
}

bool HasControlBytesAtStart(const std::string& data) {
  const std::size_t examined = std::min(data.size(), kBinaryWindow);
  std::size_t controls = 0;
  for (std::size_t i = 0; i < examined; ++i) {
    const unsigned char c = Byte(data, i);
    if (c < 0x09) return true;
    if (c >= 0x0E && c <= 0x1F) ++controls;
  }
  // More than one control byte in fifty. For a full window of 8192 bytes, 163 still pass (8150)
  // and 164 do not (8200). Empty data gives 0 > 0, so it counts as text.
  return controls * 50 > examined;
}

bool LooksBinary(const std::string& data, BinaryTest test) {
  if (test == BinaryTest::kZeroByteAnywhere) return std::memchr(data.data(), 0, data.size()) != nullptr;
  return HasControlBytesAtStart(data);
}

// Every byte outside a well-formed character becomes U+FFFD on its own, so whatever
// follows a broken sequence (a line break, the next character) is kept.
std::string ReplaceInvalidUtf8(const std::string& data) {
  std::string out;
  // A starting size only: each broken byte grows from one byte to three, so the string may have to
  // grow beyond it.
  out.reserve(data.size());
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const auto* end = p + data.size();
  while (p < end) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
      continue;
    }
    const int n = Utf8SequenceLength(p, end);
    if (n == 0) {
      out += kReplacementUtf8;
      ++p;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    p += n;
  }
  return out;
}

// Line-feed line ends only, in place (the text only shrinks); reports whether CR LF pairs
// were there.
void NormalizeLineEnds(std::string& text, bool& crlf) {
  // Has to be noted before the rewriting below removes the evidence. One pair is enough, even
  // among other line ends.
  crlf = text.find("\r\n") != std::string::npos;
  if (text.find('\r') == std::string::npos) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      // `out` never runs ahead of `i`, so no unread character is overwritten. A CR before LF is
      // skipped and its LF copied on the next round, while a lone CR becomes LF: "a\r\nb\rc" turns
      // into "a\nb\nc".
      text[out++] = text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      text[out++] = '\n';
    }
  }
  text.resize(out);
}

// Expects `out` fresh from Reset: plain UTF-8 sets no encoding here and relies on the default.
// `data` is a copy of its own, so the mark can be erased and the rest moved into the result.
bool Decode(std::string data, const TextReadRules& rules, bool cutShort, TextFileContent& out) {
  bool utf16 = false;
  bool bigEndian = false;
  if (data.size() > 2 && Byte(data, 0) == 0xEF && Byte(data, 1) == 0xBB && Byte(data, 2) == 0xBF) {
    out.encoding = TextEncoding::Utf8Bom;
    data.erase(0, 3);
  } else if (data.size() >= 2 && Byte(data, 0) == 0xFF && Byte(data, 1) == 0xFE) {
    utf16 = true;
    data.erase(0, 2);
  } else if (data.size() >= 2 && Byte(data, 0) == 0xFE && Byte(data, 1) == 0xFF) {
    utf16 = true;
    bigEndian = true;
    data.erase(0, 2);
  } else if (rules.guessUtf16 && data.size() >= 8) {
    // Must come before the binary test, which would refuse the zero bytes that UTF-16 has in its
    // ASCII characters.
    utf16 = GuessUtf16(data, bigEndian);
  }

  std::string text;
  if (utf16) {
    out.encoding = bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
    text = Utf16BytesToUtf8(data, bigEndian);
  } else {
    if (LooksBinary(data, rules.binaryTest)) {
      // Takes back the Utf8Bom that a mark may have set above, so a refusal reports the default
      // encoding.
      out.encoding = TextEncoding::Utf8;
      out.failure = TextReadFailure::kBinary;
      return false;
    }
    // UTF-8 characters have at most four bytes, so a few removals are enough. If the cap leaves E4
    // BD of E4 BD A0, two rounds drop both bytes and the text is valid again.
    if (cutShort) {
      // Drop a character the cap split in two, so it does not turn the text into the legacy code page.
      for (int i = 0; i < 4 && !data.empty() && !IsValidUtf8(data); ++i) data.pop_back();
    }
    if (IsValidUtf8(data)) {
      text = std::move(data);
    } else {
      std::string legacy;
      const bool clean = LegacyCodePageToUtf8(data, legacy);
      // Under kUtf8WithReplacements the legacy reading is accepted only when the conversion
      // reports success; otherwise the bytes are treated as damaged UTF-8 and the encoding set
      // earlier stays.
      if (clean || rules.undecodable == UndecodableText::kLegacyCodePage) {
        text = std::move(legacy);
        out.encoding = TextEncoding::Ansi;
      } else {
        text = ReplaceInvalidUtf8(data);
      }
    }
  }

  // Done after decoding, because in UTF-16 a CR and its LF are not neighbouring bytes.
  NormalizeLineEnds(text, out.crlf);
  out.text = std::move(text);
  return true;
}

// Opens for reading without ever blocking and only when the path is a regular file; fills
// `size`. Returns the descriptor or -1 with `failure` set.
int OpenRegularFile(const std::wstring& path, std::uint64_t& size, TextReadFailure& failure) {
  const std::string p = WideToUtf8(path);
  // O_NOCTTY keeps a terminal's path from becoming the controlling terminal, and O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    failure = TextReadFailure::kOpen;
    return -1;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the type and size belong to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    failure = TextReadFailure::kSize;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    failure = TextReadFailure::kOpen;
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  // From here on the caller owns the descriptor and has to close it.
  return fd;
}

void Reset(TextFileContent& out) {
  out.text.clear();
  out.encoding = TextEncoding::Utf8;
  out.crlf = false;
  out.failure = TextReadFailure::kNone;
}

}  // namespace

std::string TextReadFailureText(TextReadFailure failure) {
  switch (failure) {
    case TextReadFailure::kNone: return "";
    case TextReadFailure::kOpen: return "打不开文件（不存在，或正被别的程序占用）";
    case TextReadFailure::kSize: return "读不到文件大小";
    case TextReadFailure::kTooLarge: return "文件超过 32 MB，编辑器打开会卡死，建议用专业编辑器";
    case TextReadFailure::kNoMemory: return "文件太大，内存装不下";
    case TextReadFailure::kRead: return "读取失败，可能是磁盘错误或文件被独占";
    case TextReadFailure::kBinary: return "这不是文本文件（二进制内容），强行打开只会是一屏乱码";
  }
  return "";
}

std::string Utf16BytesToUtf8(const std::string& bytes, bool bigEndian) {
  std::wstring units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned a = Byte(bytes, i);
    const unsigned b = Byte(bytes, i + 1);
    // Joins two bytes into one unit: 60 4F in little-endian order gives 0x4F60. Surrogate halves
    // are stored as separate units and left for WideToUtf8 to pair.
    units += static_cast<wchar_t>(bigEndian ? (b | (a << 8)) : (a | (b << 8)));
  }
  // An odd last byte is taken as a unit of its own, padded with a zero byte.
  if (bytes.size() % 2 != 0) units += static_cast<wchar_t>(Byte(bytes, bytes.size() - 1));
  return WideToUtf8(units);
}

bool DecodeTextBytes(std::string bytes, const TextReadRules& rules, TextFileContent& out) {
  Reset(out);
  // Data exactly as long as the cap is complete, so its last character is not examined for a
  // split.
  const bool cutShort = rules.readCap > 0 && bytes.size() > rules.readCap;
  if (cutShort) bytes.resize(static_cast<std::size_t>(rules.readCap));
  return Decode(std::move(bytes), rules, cutShort, out);
}

bool ReadTextFile(const std::wstring& path, const TextReadRules& rules, TextFileContent& out) {
  Reset(out);

  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, size, out.failure);
  if (fd < 0) return false;

  std::uint64_t toRead = size;
  bool cutShort = false;
  // A cap takes precedence over the whole-file limit. With a cap of 1000, a file of 5000 bytes
  // yields 1000 and counts as cut short; one of 400 is read whole.
  if (rules.readCap > 0) {
    toRead = std::min(rules.readCap, size);
    cutShort = rules.readCap < size;
  } else if (rules.limitWholeFile && size > kTextFileWholeLimit) {
    ::close(fd);
    out.failure = TextReadFailure::kTooLarge;
    return false;
  }

  std::string data;
  const bool readOk = ReadUpTo(fd, static_cast<std::size_t>(toRead), data, out.failure);
  ::close(fd);
  if (!readOk) return false;
  return Decode(std::move(data), rules, cutShort, out);
}

}  // namespace ks
