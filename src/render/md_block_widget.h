#pragma once

#include <QWidget>

#include "render/markdown_blocks.h"

namespace ks {

// A widget that shows one MdBlock of a message and updates itself in place when the owning
// bubble hands it a newer version of the same block (up to about 60 times a second while a
// reply streams). Each block widget sizes its own height to its content.
class MdBlockWidget : public QWidget {
 public:
  explicit MdBlockWidget(QWidget* parent = nullptr) : QWidget(parent) {}
  virtual void SetBlock(const MdBlock& block) = 0;
};

}  // namespace ks
