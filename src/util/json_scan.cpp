/*
 * Walks JSON text with a pointer that only moves forward, decoding strings and numbers, or merely
 * checking them when given no output. The public methods skip white space through Peek, while
 * Escape and Literal expect to stand exactly on their token. SkipValue drives the others in a
 * loop, with a string of awaited closing brackets in place of a call stack. A failure may leave
 * the pointer in mid-token and a string half decoded, so the caller has to give up the scan.
 */
#include "util/json_scan.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/text.h"

namespace ks {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether any of the eight bytes needs a closer look inside a string: a quote, a backslash,
// a control character or a byte of a multi-byte UTF-8 sequence.
bool HasSpecialByte(std::uint64_t v) {
  const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
  // Per byte, 0x1F - 0x20 wraps and sets the high bit, while 0x20 - 0x20 gives 0. A borrow can
  // wrongly mark a neighbouring byte, but only next to a real hit, so the yes or no for the whole
  // word stays right.
  const std::uint64_t belowSpace = (v - kOnes * 0x20) & ~v & kHighBits;
  return ((v & kHighBits) | belowSpace | hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\'))) != 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

char JsonScanner::Peek() {
  while (p_ < end_ && IsSpace(*p_)) ++p_;
  // A NUL byte in the text gives the same '\0' as the end; AtEnd compares the pointers and so
  // tells the two apart.
  return p_ < end_ ? *p_ : '\0';
}

bool JsonScanner::Consume(char c) {
  if (p_ < end_ && Peek() == c) {
    ++p_;
    return true;
  }
  return false;
}

bool JsonScanner::AtEnd() {
  Peek();
  return p_ == end_;
}

bool JsonScanner::String(std::string* out) {
  if (Peek() != '"') return false;
  ++p_;
  for (;;) {
    // Each round appends one run of plain bytes in a single call, then deals with the byte that
    // ended it. The wide loops only stop near that byte; the byte loop finds its exact place.
    const char* run = p_;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a signed compare below 0x20 also catches every byte from
    // 0x80 up (control characters and UTF-8 sequences both need the slow path).
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end_ - p_ >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
      if (_mm_movemask_epi8(special) != 0) break;
      p_ += 16;
    }
#endif
    while (end_ - p_ >= 8) {
      std::uint64_t v;
      // Copied because p_ may stand at any alignment.
      std::memcpy(&v, p_, 8);
      if (HasSpecialByte(v)) break;
      p_ += 8;
    }
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p_;
    }
    // Nothing clears `out`, so what it held before stays in front of the decoded text.
    if (out != nullptr) out->append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!Escape(out)) return false;
      continue;
    }
    if (c < 0x20) return false;
    const int n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                     reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) return false;
    if (out != nullptr) out->append(p_, static_cast<std::size_t>(n));
    p_ += n;
  }
}

bool JsonScanner::Escape(std::string* out) {
  // The caller stands on the backslash, so two bytes are needed: it and the letter after it.
  if (end_ - p_ < 2) return false;
  const char e = p_[1];
  p_ += 2;
  char plain = 0;
  switch (e) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return false;
  }
  if (e != 'u') {
    if (out != nullptr) *out += plain;
    return true;
  }
  const auto hex4 = [this](std::uint32_t& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = HexValue(p_[i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(h);
    }
    // Moves on only after four good digits, so the surrogate check below finds p_ right behind
    // them.
    p_ += 4;
    return true;
  };
  std::uint32_t cp = 0;
  if (!hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate without its high half
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    std::uint32_t low = 0;
    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (out != nullptr) AppendUtf8(*out, static_cast<char32_t>(cp));
  return true;
}

bool JsonScanner::Number(double* out) {
  Peek();
  const char* start = p_;
  bool integer = true;
  if (p_ < end_ && *p_ == '-') ++p_;
  // A leading zero ends the integer part: of 012 only the 0 is read, and the 1 is left for
  // whatever the caller expects next.
  if (p_ < end_ && *p_ == '0') {
    ++p_;
  } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  } else {
    return false;
  }
  if (p_ < end_ && *p_ == '.') {
    integer = false;
    ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return false;
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integer = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return false;
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  }
  // The reference parser keeps integers as 64-bit integers while they fit, takes the others
  // as doubles and refuses a double that overflows; where the range check would be needed
  // and fails (overflow, or an underflow this conversion reports alike), leave it to it.
  const bool shortInteger = integer && p_ - start <= 18;
  // Eighteen characters, sign included, always fit in 64 bits (999999999999999999 is below 2^63),
  // so a skipped integer this short needs no conversion.
  if (out == nullptr && shortInteger) return true;
  if (integer) {
    // Going through an integer also turns -0 into plain 0, where a conversion to double would keep
    // the sign.
    if (*start == '-') {
      std::int64_t v = 0;
      const auto r = std::from_chars(start, p_, v);
      if (r.ec == std::errc() && r.ptr == p_) {
        if (out != nullptr) *out = static_cast<double>(v);
        return true;
      }
    } else {
      std::uint64_t v = 0;
      const auto r = std::from_chars(start, p_, v);
      if (r.ec == std::errc() && r.ptr == p_) {
        if (out != nullptr) *out = static_cast<double>(v);
        return true;
      }
    }
  }
  // Fractions, exponents and integers too long for 64 bits arrive here, such as
  // 18446744073709551616, one past the largest unsigned value.
  double d = 0;
  const auto r = std::from_chars(start, p_, d);
  if (r.ec != std::errc() || r.ptr != p_) return false;
  if (out != nullptr) *out = d;
  return true;
}

bool JsonScanner::Literal(std::string_view word) {
  // The length is compared first so that memcmp never reads past the end. What follows the word is
  // not looked at: inside a container, SkipValue's separator check rejects the x of truex.
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
    return false;
  }
  p_ += word.size();
  return true;
}

bool JsonScanner::SkipValue() {
  // An earlier call that failed may have left brackets behind.
  closers_.clear();
  // An object's key and colon are read as soon as its brace or comma is passed, so the main loop
  // always starts at a value. For {"a":[1,2]} closers_ grows to "}" and then "}]", and shrinks
  // back to empty at the end.
  const auto key = [this] { return String(nullptr) && Consume(':'); };
  for (;;) {
    // A value.
    const char c = Peek();
    if (c == '{' || c == '[') {
      ++p_;
      if (closers_.size() >= maxNesting_) return false;  // even an empty one is a level
      const char closer = c == '{' ? '}' : ']';
      if (!Consume(closer)) {
        closers_ += closer;
        if (closer == '}' && !key()) return false;
        continue;
      }
    } else if (c == '"') {
      if (!String(nullptr)) return false;
    } else if (c == '-' || IsDigit(c)) {
      if (!Number(nullptr)) return false;
    } else if (c == 't') {
      if (!Literal("true")) return false;
    } else if (c == 'f') {
      if (!Literal("false")) return false;
    } else if (c == 'n') {
      if (!Literal("null")) return false;
    } else {
      return false;
    }
    // What follows it: the end of containers, or a separator before the next value.
    for (;;) {
      if (closers_.empty()) return true;
      const char next = Peek();
      if (next == ',' && p_ < end_) {
        // After a comma another key or value must come, so a trailing comma as in [1,] fails on
        // the bracket.
        ++p_;
        if (closers_.back() == '}' && !key()) return false;
        break;
      }
      if (next != closers_.back() || p_ == end_) return false;
      ++p_;
      closers_.pop_back();
    }
  }
}

}  // namespace ks
