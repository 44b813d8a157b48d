#pragma once

#include <functional>

#include "ui/common/safe_plain_text_edit.h"

class QImage;

namespace ks {

// The chat input box: Enter sends, Shift/Ctrl+Enter go to the editor; pasted files and
// images become attachments instead of text.
class InputEdit : public SafePlainTextEdit {
 public:
  explicit InputEdit(QWidget* parent = nullptr) : SafePlainTextEdit(parent) {}

  std::function<void()> onSubmit;
  std::function<void(const QStringList&)> onFilesPasted;
  std::function<void(const QImage&)> onImagePasted;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace ks
