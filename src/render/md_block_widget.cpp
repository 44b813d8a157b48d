/*
 * Routes a block's change to the virtual Reset or AppendTail that subclasses implement. Apply
 * takes a change its caller has worked out; SetBlock derives one against its own stored copy and
 * then goes through Apply.
 */
#include "render/md_block_widget.h"

#include "render/paint_policy.h"

namespace ks {

MdBlockWidget::MdBlockWidget(QWidget* parent) : QWidget(parent) {}

MdBlockWidget::~MdBlockWidget() = default;

void MdBlockWidget::Apply(const MdBlock& block, const BlockGrowth& growth) {
  switch (growth.kind) {
    case BlockGrowth::Kind::Reset: Reset(block); break;
    case BlockGrowth::Kind::Append: AppendTail(block, growth); break;
    case BlockGrowth::Kind::Same:
      // A text block whose last Markdown render was held back catches up on a later step.
      if (block.kind == MdBlock::Kind::Text) AppendTail(block, growth);
      break;
  }
}

void MdBlockWidget::SetBlock(const MdBlock& block) {
  if (given_ == nullptr) {
    given_ = std::make_unique<MdBlock>(block);
    Reset(block);
    return;
  }
  // Compared before given_ is overwritten, since the old block is the base of the diff.
  const BlockGrowth growth = DiffBlock(*given_, block);
  *given_ = block;
  Apply(block, growth);
}

void MdBlockWidget::SetBackdrop(const QColor& colour) {
  ApplyPaintPolicy(this, PaintPolicy::Backdrop(colour));
}

}  // namespace ks
