#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "ui/common/dialogs.h"

class QLabel;
class QPlainTextEdit;

namespace ks {

// The notepad module: a plain-text editor with open, save and save-as, and a status line
// with the file name, the unsaved mark and the line and character counts. Reads text with
// the core reader's notepad rules (UTF-8, UTF-16 with a byte-order mark, the legacy local
// code page; a zero byte refuses the file), writes UTF-8.
class NotepadPanel : public QWidget {
  Q_OBJECT

 public:
  explicit NotepadPanel(QWidget* parent);
  ~NotepadPanel() override;

  // Replaces the text with the file's content; false (with a warning) when the file cannot
  // be read or holds binary content, leaving text, path and mark as they were.
  bool LoadFile(const QString& path);
  // Replaces the file atomically with the text as UTF-8; false (with a warning, the text
  // still marked unsaved) when anything in opening, writing or committing fails.
  bool SaveToFile(const QString& path);
  // Settles unsaved changes with the user; true when the caller may discard the text.
  bool MaybeSave();
  bool IsDirty() const { return dirty; }

  void OpenWithDialog();
  void Save();
  void SaveAs();
  void UpdateStatus();
  // The text LoadFile shows for these bytes; empty for bytes it refuses as binary.
  QString DecodeText(const QByteArray& bytes);

  void SetDialogs(Dialogs dialogs);
  QString CurrentPath() const { return currentPath; }
  QPlainTextEdit* Editor() const { return editor; }

 signals:
  void Notice(QString text);
  void TitleChanged(QString text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildUi();
  QString AskSavePath(const QString& caption, const QString& proposed);

  QPlainTextEdit* editor = nullptr;
  QLabel* statusLabel = nullptr;
  QString currentPath;
  bool dirty = false;
  Dialogs dialogs;
};

}  // namespace ks
