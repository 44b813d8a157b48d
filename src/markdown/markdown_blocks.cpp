/*
 * Cuts Markdown into blocks by testing whole lines. A fence or a table header hands control to a
 * reader that consumes lines and returns the index to go on from, while other lines pile up in a
 * text buffer. That buffer is flushed before a fence or table and once more at the end, which
 * keeps the blocks in source order. The lines are views into the caller's string, which must
 * outlive the splitter; the blocks own their text.
 */
#include "markdown/markdown_blocks.h"

#include <string_view>

#include "markdown/ascii_trim.h"
#include "markdown/code_lang.h"

namespace ks {
namespace {

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The text split at every line feed; a trailing line feed leaves a final empty line and an
// empty text is one empty line. Views point into the caller's text.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(WithoutCarriageReturn(text.substr(start)));
      return lines;
    }
    lines.push_back(WithoutCarriageReturn(text.substr(start, lf - start)));
    start = lf + 1;
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Works on the trimmed line, so an indented fence counts too.
bool IsFenceLine(std::string_view line) {
  const std::string_view t = TrimControlAndSpace(line);
  return t.size() >= 3 && (StartsWith(t, "```") || StartsWith(t, "~~~"));
}

bool IsTableRow(std::string_view line) {
  const std::string_view t = TrimControlAndSpace(line);
  return !t.empty() && t.front() == '|';
}

// Needs both a bar and a dash: "|---|:-:|" passes, while the plain rule "---" and the empty row "|
// |" do not.
bool IsDelimiterRow(std::string_view line) {
  const std::string_view t = TrimControlAndSpace(line);
  if (t.find('|') == std::string_view::npos || t.find('-') == std::string_view::npos) {
    return false;
  }
  return t.find_first_not_of(" :|-") == std::string_view::npos;
}

// ":--" left, "--:" right, ":-:" centre; without any colon the table keeps no alignments.
std::vector<MdBlock::Align> ColumnAligns(std::string_view delimiter) {
  std::vector<MdBlock::Align> aligns;
  if (delimiter.find(':') == std::string_view::npos) return aligns;
  for (const std::string& cell : SplitTableCells(std::string(delimiter))) {
    const bool left = !cell.empty() && cell.front() == ':';
    // The size test keeps a lone ":" from counting as both ends, which would centre it; it means
    // left.
    const bool right = cell.size() > 1 && cell.back() == ':';
    aligns.push_back(left && right ? MdBlock::Align::Center
                     : left        ? MdBlock::Align::Left
                     : right       ? MdBlock::Align::Right
                                   : MdBlock::Align::Default);
  }
  return aligns;
}

// Good for one run, since Run moves the finished blocks out.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : lines_(SplitLines(text)) {}

  std::vector<MdBlock> Run() {
    size_t i = 0;
    // A table is recognised by looking one line ahead. While a reply streams, its header therefore
    // stays in a text block until the delimiter row has arrived.
    while (i < lines_.size()) {
      const std::string_view line = lines_[i];
      if (IsFenceLine(line)) {
        Flush();
        i = ReadCode(i);
      } else if (IsTableRow(line) && i + 1 < lines_.size() && IsDelimiterRow(lines_[i + 1])) {
        Flush();
        i = ReadTable(i);
      } else {
        text_.append(line);
        text_.push_back('\n');
        ++i;
      }
    }
    Flush();
    return std::move(blocks_);
  }

 private:
  // Blank lines between blocks never make a block of their own.
  void Flush() {
    if (!TrimControlAndSpace(text_).empty()) {
      MdBlock block;
      block.kind = MdBlock::Kind::Text;
      block.text = std::move(text_);
      blocks_.push_back(std::move(block));
    }
    // Needed in both cases: blank text was not moved away, and a moved-from string has no
    // guaranteed content.
    text_.clear();
  }

  // Returns the index of the first line after the block.
  size_t ReadCode(size_t fence) {
    MdBlock block;
    block.kind = MdBlock::Kind::Code;
    block.closed = false;
    // Cutting three characters cannot fail, because IsFenceLine has already found at least that
    // many in the trimmed line.
    block.lang = NormalizeFenceLang(std::string(TrimControlAndSpace(lines_[fence]).substr(3)));
    size_t i = fence + 1;
    for (; i < lines_.size(); ++i) {
      const std::string_view line = lines_[i];
      if (IsFenceLine(line)) {
        block.closed = true;
        ++i;
        break;
      }
      // Empty lines before the first code line are dropped by this rule.
      if (!block.text.empty()) block.text.push_back('\n');
      block.text.append(line);
    }
    // Has to wait until all lines are gathered, as the guess is made from the code. During
    // streaming the guess may change with the text; DiffBlocks then no longer keeps the block.
    if (block.lang.empty()) block.lang = DetectCodeLang(block.text);
    blocks_.push_back(std::move(block));
    return i;
  }

  // The line at `header` is followed by a delimiter row; returns the first line after the table.
  size_t ReadTable(size_t header) {
    MdBlock block;
    block.kind = MdBlock::Kind::Table;
    block.rows.push_back(SplitTableCells(std::string(lines_[header])));
    block.aligns = ColumnAligns(lines_[header + 1]);
    // Skips the header and delimiter row; the body ends at the first line that does not start with
    // a bar.
    size_t i = header + 2;
    for (; i < lines_.size() && IsTableRow(lines_[i]); ++i) {
      block.rows.push_back(SplitTableCells(std::string(lines_[i])));
    }
    blocks_.push_back(std::move(block));
    return i;
  }

  std::vector<std::string_view> lines_;
  std::vector<MdBlock> blocks_;
  std::string text_;
};

}  // namespace

bool operator==(const MdBlock& a, const MdBlock& b) {
  return a.kind == b.kind && a.text == b.text && a.lang == b.lang && a.closed == b.closed &&
         a.rows == b.rows && a.aligns == b.aligns;
}

std::vector<MdBlock> SplitMarkdownBlocks(const std::string& markdown) { return Splitter(markdown).Run(); }

std::vector<std::string> SplitTableCells(const std::string& line) {
  std::string_view s = TrimControlAndSpace(line);
  // Only one bar is taken from each side, so an empty cell at the edge survives: "|a||" gives "a"
  // and "".
  if (!s.empty() && s.front() == '|') s.remove_prefix(1);
  if (!s.empty() && s.back() == '|') s.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both characters are consumed here, so the bar does not part cells: "a \| b | c" gives "a |
    // b" and "c".
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '|') {
      cell.push_back('|');
      ++i;
    } else if (c == '|') {
      cells.emplace_back(TrimControlAndSpace(cell));
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  // The last cell has no bar after it. An empty line therefore still gives one empty cell.
  cells.emplace_back(TrimControlAndSpace(cell));
  return cells;
}

}  // namespace ks
