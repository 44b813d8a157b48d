#include "conversation/text_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/legacy_codepage.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr char kOpenFailed[] = "打不开文件（不存在，或正被别的程序占用）";
constexpr char kSizeFailed[] = "读不到文件大小";
constexpr char kTooLarge[] = "文件超过 32 MB，编辑器打开会卡死，建议用专业编辑器";
constexpr char kReadFailed[] = "读取失败，可能是磁盘错误或文件被独占";
constexpr char kBinary[] = "这不是文本文件（二进制内容），强行打开只会是一屏乱码";

constexpr std::size_t kBinaryWindow = 8192;
constexpr std::size_t kUtf16Window = 4096;

unsigned char Byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Reads up to `count` bytes; false only when a read call fails.
bool ReadUpTo(int fd, std::size_t count, std::string& data) {
  data.resize(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, &data[got], count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;  // the file is shorter than its size said
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return true;
}

// Text without a mark where most characters are ASCII shows up as every other byte zero.
bool DetectUtf16(const std::string& data, bool& bigEndian) {
  const std::size_t bytes = std::min(data.size() & ~static_cast<std::size_t>(1), kUtf16Window);
  const std::size_t pairs = bytes / 2;
  std::size_t zeroSecond = 0, zeroFirst = 0;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    if (Byte(data, i + 1) == 0) ++zeroSecond;
    if (Byte(data, i) == 0) ++zeroFirst;
  }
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

bool LooksBinary(const std::string& data) {
  const std::size_t examined = std::min(data.size(), kBinaryWindow);
  std::size_t controls = 0;
  for (std::size_t i = 0; i < examined; ++i) {
    const unsigned char c = Byte(data, i);
    if (c < 0x09) return true;
    if (c >= 0x0E && c <= 0x1F) ++controls;
  }
  return controls * 50 > examined;
}

// Line-feed line ends only; reports whether CR LF pairs were there.
std::string NormalizeLineEnds(const std::string& text, bool& crlf) {
  crlf = text.find("\r\n") != std::string::npos;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// Opens for reading without ever blocking (a FIFO would wait for a writer) and only when
// the path is a regular file; fills `size`. Returns the descriptor or -1 with `error` set.
int OpenRegularFile(const std::wstring& path, std::uint64_t& size, std::string& error) {
  const std::string p = WideToUtf8(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = kOpenFailed;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    error = kSizeFailed;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kOpenFailed;
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

}  // namespace

std::string Utf16BytesToUtf8(const std::string& bytes, bool bigEndian) {
  std::wstring units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned a = Byte(bytes, i);
    const unsigned b = Byte(bytes, i + 1);
    units += static_cast<wchar_t>(bigEndian ? (b | (a << 8)) : (a | (b << 8)));
  }
  // An odd last byte is taken as a unit of its own, padded with a zero byte.
  if (bytes.size() % 2 != 0) units += static_cast<wchar_t>(Byte(bytes, bytes.size() - 1));
  return WideToUtf8(units);
}

bool ReadTextFileLimited(const std::wstring& path, std::uint64_t maxBytes, std::string& text,
                         TextEncoding& encoding, bool& crlf, std::string& error) {
  text.clear();
  encoding = TextEncoding::Utf8;
  crlf = false;
  error.clear();

  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, size, error);
  if (fd < 0) return false;

  std::uint64_t toRead = size;
  bool cutShort = false;
  if (maxBytes > 0) {
    toRead = std::min(maxBytes, size);
    cutShort = maxBytes < size;
  } else if (size > kTextFileWholeLimit) {
    ::close(fd);
    error = kTooLarge;
    return false;
  }

  std::string data;
  const bool readOk = ReadUpTo(fd, static_cast<std::size_t>(toRead), data);
  ::close(fd);
  if (!readOk) {
    error = kReadFailed;
    return false;
  }

  bool utf16 = false;
  bool bigEndian = false;
  if (data.size() > 2 && Byte(data, 0) == 0xEF && Byte(data, 1) == 0xBB && Byte(data, 2) == 0xBF) {
    encoding = TextEncoding::Utf8Bom;
    data.erase(0, 3);
  } else if (data.size() >= 2 && Byte(data, 0) == 0xFF && Byte(data, 1) == 0xFE) {
    utf16 = true;
    data.erase(0, 2);
  } else if (data.size() >= 2 && Byte(data, 0) == 0xFE && Byte(data, 1) == 0xFF) {
    utf16 = true;
    bigEndian = true;
    data.erase(0, 2);
  } else if (data.size() >= 8) {
    utf16 = DetectUtf16(data, bigEndian);
  }

  std::string converted;
  if (utf16) {
    encoding = bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
    converted = Utf16BytesToUtf8(data, bigEndian);
  } else {
    if (LooksBinary(data)) {
      error = kBinary;
      return false;
    }
    if (cutShort) {
      // Drop a character the cap split in two, so it does not turn the text into the legacy code page.
      for (int i = 0; i < 4 && !data.empty() && !IsValidUtf8(data); ++i) data.pop_back();
    }
    if (IsValidUtf8(data)) {
      converted = std::move(data);
    } else {
      LegacyCodePageToUtf8(data, converted);
      encoding = TextEncoding::Ansi;
    }
  }

  text = NormalizeLineEnds(converted, crlf);
  return true;
}

}  // namespace ks
