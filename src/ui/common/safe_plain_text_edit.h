#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace ks {

// True when `source` holds anything a paste could insert. An empty clipboard — nobody
// owns it after a reboot on X11 — comes as no data at all or as data without a format.
bool HoldsPasteData(const QMimeData* source);

// The program's multi-line text editor. Qt 6.4's own paste reads the first format of the
// clipboard's data without looking whether there is one, so pasting an empty clipboard
// kills the program. Every paste — keys, context menu, middle click, drop — passes
// through insertFromMimeData, which here inserts nothing when there is nothing.
class SafePlainTextEdit : public QPlainTextEdit {
 public:
  explicit SafePlainTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace ks
