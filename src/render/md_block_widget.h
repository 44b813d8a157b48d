#pragma once

#include <QColor>
#include <QWidget>

#include "markdown/markdown_blocks.h"
#include "render/opaque_backdrop.h"

namespace ks {

// A widget that shows one MdBlock of a message and updates itself in place when the owning
// bubble hands it a newer version of the same block (up to about 60 times a second while a
// reply streams). Each block widget sizes its own height to its content.
class MdBlockWidget : public QWidget {
 public:
  explicit MdBlockWidget(QWidget* parent = nullptr) : QWidget(parent) {}
  virtual void SetBlock(const MdBlock& block) = 0;

  // The colour of the bubble behind the block. The block paints it itself: when the bubble
  // grows below a block, Qt keeps the block's pixels instead of painting it again, and a
  // growing block paints only the strip it gained.
  virtual void SetBackdrop(const QColor& colour) { SetOpaqueBackdrop(this, colour, true); }

  // Whether the block keeps the shaped glyphs of its lines (KeepShapedText): worth its memory
  // only while a reply streams into the block and its visible lines are painted every frame.
  void SetKeepsShapedText(bool keep) { keepsShapedText_ = keep; }
  bool KeepsShapedText() const { return keepsShapedText_; }

 private:
  bool keepsShapedText_ = false;
};

}  // namespace ks
