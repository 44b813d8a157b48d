/*
 * Sorts key presses and pasted data into the owner's callbacks, and passes whatever they don't
 * take to the base editor.
 */
#include "ui/chat/input_edit.h"

#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace ks {

void InputEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which is not tested here, so it submits too.
  const bool modified = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (enter && !modified) {
    if (onSubmit) onSubmit();
    // Accepted even when no onSubmit is set, so plain Enter never adds a line break.
    event->accept();
    return;
  }
  // Tab itself leaves the box so the keyboard reaches the buttons below it.
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
    insertPlainText("\t");
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void InputEdit::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasUrls()) {
    QStringList files;
    for (const QUrl& url : source->urls()) {
      if (url.isLocalFile()) files << url.toLocalFile();
    }
    // Local files win over image data; with web links alone the list stays empty and the paste
    // goes on below.
    if (!files.isEmpty() && onFilesPasted) {
      onFilesPasted(files);
      return;
    }
  }
  if (source && source->hasImage() && onImagePasted) {
    const QImage image = qvariant_cast<QImage>(source->imageData());
    if (!image.isNull()) {
      onImagePasted(image);
      return;
    }
  }
  SafePlainTextEdit::insertFromMimeData(source);
}

}  // namespace ks
