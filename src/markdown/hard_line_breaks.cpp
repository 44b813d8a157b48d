/*
 * Goes through the text one line feed at a time and copies each line, adding the break marker when
 * both it and its successor hold something besides blanks. The last line has no line feed, so it
 * is copied as it is.
 */
#include "markdown/hard_line_breaks.h"

#include <string_view>

#include "markdown/ascii_trim.h"

namespace ks {

std::string WithHardLineBreaks(const std::string& markdown) {
  std::string out;
  out.reserve(markdown.size() + markdown.size() / 8);
  const std::string_view text(markdown);
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.append(text.substr(start));
      return out;
    }
    std::string_view line = text.substr(start, lf - start);
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    if (carriageReturn) line.remove_suffix(1);
    const size_t next = lf + 1;
    const size_t nextEnd = text.find('\n', next);
    const std::string_view nextLine =
        text.substr(next, nextEnd == std::string_view::npos ? nextEnd : nextEnd - next);
    out.append(line);
    // Two trailing spaces, not a backslash: at the end of a block a backslash would show.
    if (!TrimControlAndSpace(line).empty() && !TrimControlAndSpace(nextLine).empty()) out.append("  ");
    // The carriage return goes back after the spaces: "a\r\nb" becomes "a  \r\nb".
    if (carriageReturn) out.push_back('\r');
    out.push_back('\n');
    start = next;
  }
}

}  // namespace ks
