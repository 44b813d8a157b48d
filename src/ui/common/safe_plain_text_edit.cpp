/*
 * Drops a paste without any format before Qt's editor reads it, and passes other data on
 * unchanged.
 */
#include "ui/common/safe_plain_text_edit.h"

#include <QMimeData>

namespace ks {

bool HoldsPasteData(const QMimeData* source) { return source && !source->formats().isEmpty(); }

void SafePlainTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!HoldsPasteData(source)) return;
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace ks
