// Markdown of any content: blocks keep the shape the renderer relies on, and a reply that
// grows by whole lines never changes a block other than its last one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "markdown/markdown_blocks.h"

namespace {

using ks::MdBlock;

// An empty string counts as blank, and so does any control byte. Without the cast, UTF-8 bytes
// from 0x80 up would be negative where char is signed and would pass for blanks.
bool IsBlank(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

void CheckShape(const std::vector<MdBlock>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const MdBlock& b = blocks[i];
    switch (b.kind) {
      case MdBlock::Kind::Text:
        // IsBlank is true for an empty string, so back() is reached only when there is a last
        // character.
        KS_FUZZ_CHECK(!IsBlank(b.text) && b.text.back() == '\n',
                      "a text block is blank or lacks its line feed");
        KS_FUZZ_CHECK(b.lang.empty() && b.closed && b.rows.empty(),
                      "a text block carries code or table fields");
        KS_FUZZ_CHECK(i == 0 || blocks[i - 1].kind != MdBlock::Kind::Text, "two text blocks in a row");
        break;
      case MdBlock::Kind::Code:
        KS_FUZZ_CHECK(!b.lang.empty(), "a code block without a language tag");
        KS_FUZZ_CHECK(b.rows.empty(), "a code block carries table rows");
        // Only the final block may still be waiting for its closing fence; anything after an open
        // one would mean that the splitter ended the code without closing it.
        KS_FUZZ_CHECK(b.closed || i + 1 == blocks.size(), "an open code block is followed by another block");
        break;
      case MdBlock::Kind::Table:
        KS_FUZZ_CHECK(!b.rows.empty() && b.text.empty() && b.lang.empty() && b.closed,
                      "a table block without rows or with text fields");
        for (const auto& row : b.rows) KS_FUZZ_CHECK(!row.empty(), "a table row without cells");
        break;
      default: KS_FUZZ_CHECK(false, "a block of unknown kind");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose where the earlier state of a streamed reply ends.
  const std::size_t cutHint = (static_cast<std::size_t>(data[0]) << 8) | data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<MdBlock> whole = ks::SplitMarkdownBlocks(text);
  CheckShape(whole);

  // The remainder keeps the search start inside the text, and the empty case is taken out first
  // because it would divide by zero. Bytes 01 02 give 258, so in a text of 100 bytes the search
  // starts at 58 and the cut falls on the first line feed from there.
  const std::size_t lf = text.empty() ? std::string::npos : text.find('\n', cutHint % text.size());
  if (lf == std::string::npos) return 0;
  // The line feed itself is kept, so the earlier state consists of whole lines.
  const std::vector<MdBlock> earlier = ks::SplitMarkdownBlocks(text.substr(0, lf + 1));
  CheckShape(earlier);
  // This also keeps whole[i] in range in the loop below.
  KS_FUZZ_CHECK(earlier.size() <= whole.size(), "more blocks before the reply grew than after");
  // The last earlier block is left out since later lines may still extend it. Writing i + 1 on the
  // left avoids the wrap that size() - 1 would give for an empty list.
  for (std::size_t i = 0; i + 1 < earlier.size(); ++i) {
    KS_FUZZ_CHECK(earlier[i] == whole[i], "a block other than the last changed as the reply grew");
  }
  return 0;
}
