#pragma once

#include <string>
#include <string_view>

namespace ks {

// A forward-only reader of JSON text for the hot paths that need only a few members of
// large or numerous documents (the session listing, the streamed chunks). It accepts only
// text that nlohmann::json::parse accepts too, and decodes strings and numbers to the same
// values; wherever it is not certain to agree (a byte-order mark, a number out of the range
// of a double, malformed text) it fails and leaves the verdict to nlohmann. So a failure
// says nothing about the text, and a success is the same answer the full parse would give.
// Values are skipped without recursion, so nesting depth costs no stack; it is unlimited
// unless LimitNesting says otherwise.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // SkipValue fails on a value with arrays or objects nested more than `levels` deep inside
  // it (a plain array of numbers is one level). Lets a caller whose reference parse limits
  // the depth of the whole document stay at or below that limit.
  void LimitNesting(std::size_t levels) { maxNesting_ = levels; }

  // Skips white space and returns the next character without consuming it; '\0' at the end.
  char Peek();
  // Skips white space; consumes the next character when it is `c`.
  bool Consume(char c);
  // A string (value or key) at the next position; decoded into `out` unless it is null.
  bool String(std::string* out);
  // A number at the next position, converted as the reference parser converts it (integers
  // through 64-bit integers, others correctly rounded); `out` may be null.
  bool Number(double* out);
  // One value of any kind at the next position.
  bool SkipValue();
  // Only white space is left.
  bool AtEnd();

 private:
  bool Escape(std::string* out);
  bool Literal(std::string_view word);

  const char* p_;
  const char* end_;
  std::string closers_;  // the closing brackets of the containers SkipValue is inside
  std::size_t maxNesting_ = std::string::npos;
};

}  // namespace ks
