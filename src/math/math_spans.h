#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ks {

// One formula found in a reply: byte offsets into the UTF-8 text, delimiters included.
struct MathSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  // $$…$$ and \[…\] stand on a line of their own; $…$ and \(…\) run with the text.
  bool display = false;
};

bool operator==(const MathSpan& a, const MathSpan& b);

// Finds $…$, \(…\), $$…$$ and \[…\] outside code spans and code blocks, in text order.
// Money stays text: a single $ followed by a space cannot open, and one preceded by a space
// or followed by a digit cannot close; \$ is a plain dollar sign. A formula never runs over
// a blank line or into code, and one that is not closed yet is no span, so a reply that is
// still streaming shows its unfinished formula as text.
std::vector<MathSpan> FindMathSpans(std::string_view text);

}  // namespace ks
