#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "markdown/markdown_blocks.h"

namespace ks {

// How a shown block turns into its newer version while a reply streams. A streamed reply
// nearly always only grows at its end: the block widgets are then told what to add, never
// asked to find out themselves.
struct BlockGrowth {
  enum class Kind {
    Same,    // nothing a block widget shows has changed
    Append,  // the block only grew at its end
    Reset,   // anything else: show the new block afresh
  };
  Kind kind = Kind::Same;
  // Append, text and code: the shown text loses its last `dropped` bytes (0, or 1 for the
  // line feed that ends every text block) and gains `tail`.
  std::size_t dropped = 0;
  std::string tail;
  // Append, tables: the first row (0 is the header) that is new or changed; the rows above
  // it are shown as they are.
  std::size_t fromRow = 0;
};

// The change from `shown` to `now`, which must be of the same kind and language.
BlockGrowth DiffBlock(const MdBlock& shown, const MdBlock& now);

// The change from the blocks shown to the blocks of the newer text.
struct MarkdownGrowth {
  // The leading blocks whose kind and language stayed: their widgets are kept. Blocks of
  // `now` from here on are new, shown blocks from here on are gone.
  std::size_t kept = 0;
  std::vector<BlockGrowth> growth;  // one per kept block
};

MarkdownGrowth DiffBlocks(const std::vector<MdBlock>& shown, const std::vector<MdBlock>& now);

}  // namespace ks
