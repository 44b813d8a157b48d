#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace ks {

// The notepad's questions to the user. Each field defaults to the matching Qt dialog;
// tests replace them to script the answers.
struct NotepadDialogs {
  // Both return the chosen path, or "" when the user cancelled.
  using FileDialog = std::function<QString(QWidget* parent, const QString& caption,
                                           const QString& proposed, const QString& filter)>;
  FileDialog openFile;
  FileDialog saveFile;
  // Asks with the buttons Yes, No and Cancel and returns the one chosen.
  std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title,
                                            const QString& text)>
      askYesNoCancel;
  // A warning with the single button Ok.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
};

NotepadDialogs QtNotepadDialogs();

}  // namespace ks
