#include "math/math_spans.h"

#include <string_view>
#include <utility>

#include "markdown/ascii_trim.h"

namespace ks {

bool operator==(const MathSpan& a, const MathSpan& b) {
  return a.begin == b.begin && a.end == b.end && a.display == b.display;
}

namespace {

using Range = std::pair<std::size_t, std::size_t>;

bool IsBlankLine(std::string_view line) { return TrimControlAndSpace(line).empty(); }

bool IsFenceLine(std::string_view line) {
  const std::string_view t = TrimControlAndSpace(line);
  return t.size() >= 3 && (t.substr(0, 3) == "```" || t.substr(0, 3) == "~~~");
}

bool IsIndented(std::string_view line) {
  return line.substr(0, 4) == "    " || (!line.empty() && line[0] == '\t');
}

// "- a", "* a", "+ a", "1. a", "2) a": an indented line after one of these (even across a
// blank line) continues the item rather than starting indented code.
bool IsListItem(std::string_view line) {
  const std::string_view t = TrimControlAndSpace(line);
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return true;
  std::size_t i = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return i > 0 && i + 1 < t.size() && (t[i] == '.' || t[i] == ')') && t[i + 1] == ' ';
}

// Cuts the text into runs of prose lines: blank lines, fenced code (an unclosed fence runs
// to the end, as the block splitter has it) and indented code end a run.
std::vector<Range> ProseRuns(std::string_view text) {
  std::vector<Range> runs;
  std::size_t runBegin = std::string_view::npos;
  auto endRun = [&](std::size_t at) {
    if (runBegin != std::string_view::npos && at > runBegin) runs.emplace_back(runBegin, at);
    runBegin = std::string_view::npos;
  };
  bool inFence = false;
  bool afterBlank = true;  // the start of the text counts as after a blank line
  bool inIndentedCode = false;
  bool inList = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t lf = text.find('\n', pos);
    const std::size_t lineEnd = lf == std::string_view::npos ? text.size() : lf;
    const std::size_t next = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    const std::string_view line = text.substr(pos, lineEnd - pos);
    if (inFence) {
      if (IsFenceLine(line)) inFence = false;
    } else if (IsFenceLine(line)) {
      endRun(pos);
      inFence = true;
      inIndentedCode = false;
      afterBlank = false;
    } else if (IsBlankLine(line)) {
      endRun(pos);
      afterBlank = true;
    } else if (IsIndented(line) && (inIndentedCode || (afterBlank && !inList))) {
      endRun(pos);
      inIndentedCode = true;
      afterBlank = false;
    } else {
      inIndentedCode = false;
      if (IsListItem(line)) inList = true;
      else if (!IsIndented(line)) inList = false;
      afterBlank = false;
      if (runBegin == std::string_view::npos) runBegin = pos;
    }
    pos = next;
  }
  endRun(text.size());
  return runs;
}

std::size_t BacktickRun(std::string_view text, std::size_t at, std::size_t end) {
  std::size_t n = 0;
  while (at + n < end && text[at + n] == '`') ++n;
  return n;
}

// The end of the code span opened by `n` backticks at `at`, or npos when none closes it
// (then the backticks are plain text).
std::size_t CodeSpanEnd(std::string_view text, std::size_t at, std::size_t n, std::size_t end) {
  for (std::size_t i = at + n; i < end;) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    const std::size_t run = BacktickRun(text, i, end);
    if (run == n) return i + run;
    i += run;
  }
  return std::string_view::npos;
}

// Whether a code span that closes starts at `at`: a formula never runs into code, so its
// closer is not looked for past one.
bool OpensCodeSpan(std::string_view text, std::size_t at, std::size_t end) {
  return text[at] == '`' && CodeSpanEnd(text, at, BacktickRun(text, at, end), end) != std::string_view::npos;
}

// The first `closer` at or after `from` (before `end`), stepping over backslash pairs so
// that \$ and \\ inside a formula never end it.
std::size_t FindCloser(std::string_view text, std::size_t from, std::size_t end, std::string_view closer) {
  for (std::size_t i = from; i < end;) {
    if (text.compare(i, closer.size(), closer) == 0 && i + closer.size() <= end) return i;
    if (OpensCodeSpan(text, i, end)) return std::string_view::npos;
    if (text[i] == '\\') {
      i += 2;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool CanOpenInline(std::string_view text, std::size_t at, std::size_t end) {
  return at + 1 < end && !IsSpace(text[at + 1]);
}

// A closing $ of inline math: not after a space, not before a digit, not part of \$. A $
// after a space that could open a formula of its own ends the search (kMoreLikelyOpener):
// in "costs $5 and $x$" the formula is $x$, not "$5 and $".
constexpr std::size_t kMoreLikelyOpener = std::string_view::npos - 1;
std::size_t FindInlineDollarCloser(std::string_view text, std::size_t from, std::size_t end) {
  for (std::size_t i = from; i < end;) {
    if (text[i] == '\\') {
      i += 2;
      continue;
    }
    if (OpensCodeSpan(text, i, end)) return std::string_view::npos;
    if (text[i] == '$') {
      const bool afterSpace = IsSpace(text[i - 1]);
      const bool beforeDigit = i + 1 < end && IsDigit(text[i + 1]);
      if (!afterSpace && !beforeDigit) return i;
      if (afterSpace && CanOpenInline(text, i, end)) return kMoreLikelyOpener;
    }
    ++i;
  }
  return std::string_view::npos;
}

void ScanRun(std::string_view text, Range run, std::vector<MathSpan>& spans) {
  const std::size_t end = run.second;
  for (std::size_t i = run.first; i < end;) {
    const char c = text[i];
    if (c == '`') {
      const std::size_t n = BacktickRun(text, i, end);
      const std::size_t close = CodeSpanEnd(text, i, n, end);
      i = close == std::string_view::npos ? i + n : close;
      continue;
    }
    if (c == '\\' && i + 1 < end) {
      const char d = text[i + 1];
      if (d == '(' || d == '[') {
        const std::size_t close = FindCloser(text, i + 2, end, d == '(' ? "\\)" : "\\]");
        if (close != std::string_view::npos) {
          spans.push_back({i, close + 2, d == '['});
          i = close + 2;
          continue;
        }
      }
      i += 2;  // an escaped character, \$ included, is never a delimiter
      continue;
    }
    if (c == '$') {
      if (i + 1 < end && text[i + 1] == '$') {
        const std::size_t close = FindCloser(text, i + 2, end, "$$");
        if (close == i + 2) {
          i += 4;  // $$$$ holds no formula
        } else if (close != std::string_view::npos) {
          spans.push_back({i, close + 2, true});
          i = close + 2;
        } else {
          i += 2;
        }
        continue;
      }
      if (CanOpenInline(text, i, end)) {
        const std::size_t close = FindInlineDollarCloser(text, i + 1, end);
        if (close != std::string_view::npos && close != kMoreLikelyOpener) {
          spans.push_back({i, close + 1, false});
          i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
}

}  // namespace

std::vector<MathSpan> FindMathSpans(std::string_view text) {
  std::vector<MathSpan> spans;
  for (const Range& run : ProseRuns(text)) ScanRun(text, run, spans);
  return spans;
}

}  // namespace ks
