#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "markdown/markdown_blocks.h"
#include "markdown/markdown_growth.h"

namespace ks {

// A widget that shows one MdBlock of a message. The owning bubble works out once per step
// how each block changed (DiffBlocks) and tells the widget only that: "append this tail"
// or "show this block afresh". A block widget never compares texts itself. Each block
// widget sizes its own height to its content.
class MdBlockWidget : public QWidget {
 public:
  explicit MdBlockWidget(QWidget* parent = nullptr);
  ~MdBlockWidget() override;

  // Shows `block` afresh.
  virtual void Reset(const MdBlock& block) = 0;
  // The shown block grew into `block` as `growth` (of kind Append, or Same for a text block)
  // says.
  virtual void AppendTail(const MdBlock& block, const BlockGrowth& growth) = 0;

  // Passes one step's change on: Reset, AppendTail, or nothing for a block that stayed the
  // same (except a text block, whose held-back Markdown render may catch up).
  void Apply(const MdBlock& block, const BlockGrowth& growth);

  // For a block widget used on its own: works the change out from the block it was last
  // given, then applies it.
  void SetBlock(const MdBlock& block);

  // The reply that streamed into the block has ended and the block holds its final text:
  // shows whatever of it is still held back, so the block looks as one built from that text
  // looks, and stops keeping what was worth keeping only while the reply grew.
  virtual void Complete() { keepsShapedText_ = false; }

  // The colour of the bubble behind the block. The block paints it itself: when the bubble
  // grows below a block, Qt keeps the block's pixels instead of painting it again, and a
  // growing block paints only the strip it gained.
  virtual void SetBackdrop(const QColor& colour);

  // Whether the block keeps the shaped glyphs of its lines (KeepShapedText): worth its memory
  // only while a reply streams into the block and its visible lines are painted every frame.
  void SetKeepsShapedText(bool keep) { keepsShapedText_ = keep; }
  bool KeepsShapedText() const { return keepsShapedText_; }

 private:
  bool keepsShapedText_ = false;
  std::unique_ptr<MdBlock> given_;  // only for SetBlock
};

}  // namespace ks
