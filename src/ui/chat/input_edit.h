#pragma once

#include <functional>

#include "ui/common/safe_plain_text_edit.h"

class QImage;

namespace ks {

// The chat input box: Enter sends, Shift/Ctrl+Enter go to the editor; Tab moves on to the
// next control and Ctrl+Tab types a tab; pasted files and images become attachments
// instead of text.
class InputEdit : public SafePlainTextEdit {
 public:
  explicit InputEdit(QWidget* parent = nullptr) : SafePlainTextEdit(parent) { setTabChangesFocus(true); }

  std::function<void()> onSubmit;
  std::function<void(const QStringList&)> onFilesPasted;
  std::function<void(const QImage&)> onImagePasted;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace ks
