#include "markdown/markdown_growth.h"

namespace ks {
namespace {

BlockGrowth Reset() {
  BlockGrowth g;
  g.kind = BlockGrowth::Kind::Reset;
  return g;
}

// Text and code: the new text keeps the shown one and adds to it. The splitter ends every
// text block with a line feed, which the next line of the same paragraph pushes on.
BlockGrowth DiffText(const MdBlock& shown, const MdBlock& now) {
  if (now.text == shown.text) return {};
  const std::size_t dropped =
      shown.kind == MdBlock::Kind::Text && !shown.text.empty() && shown.text.back() == '\n' ? 1 : 0;
  const std::size_t keep = shown.text.size() - dropped;
  if (now.text.size() < keep || now.text.compare(0, keep, shown.text, 0, keep) != 0) return Reset();
  BlockGrowth g;
  g.kind = BlockGrowth::Kind::Append;
  g.dropped = dropped;
  g.tail = now.text.substr(keep);
  return g;
}

// Tables: same header and alignment, and only the last shown row may still have changed
// (it was being written) above the rows that are new.
BlockGrowth DiffTable(const MdBlock& shown, const MdBlock& now) {
  if (now.rows == shown.rows && now.aligns == shown.aligns) return {};
  if (shown.rows.empty() || now.aligns != shown.aligns || now.rows.size() < shown.rows.size() ||
      now.rows.front() != shown.rows.front()) {
    return Reset();
  }
  std::size_t first = 1;
  while (first < shown.rows.size() && now.rows[first] == shown.rows[first]) ++first;
  if (first + 1 < shown.rows.size()) return Reset();
  BlockGrowth g;
  g.kind = BlockGrowth::Kind::Append;
  g.fromRow = first;
  return g;
}

}  // namespace

BlockGrowth DiffBlock(const MdBlock& shown, const MdBlock& now) {
  if (shown.kind != now.kind || shown.lang != now.lang) return Reset();
  return now.kind == MdBlock::Kind::Table ? DiffTable(shown, now) : DiffText(shown, now);
}

MarkdownGrowth DiffBlocks(const std::vector<MdBlock>& shown, const std::vector<MdBlock>& now) {
  MarkdownGrowth result;
  while (result.kept < shown.size() && result.kept < now.size() &&
         shown[result.kept].kind == now[result.kept].kind &&
         shown[result.kept].lang == now[result.kept].lang) {
    result.growth.push_back(DiffBlock(shown[result.kept], now[result.kept]));
    ++result.kept;
  }
  return result;
}

}  // namespace ks
