/*
 * Fills a struct of callables with Qt's static dialogs. Each call blocks until the user answers,
 * and the lambdas capture nothing, so the struct can be copied and kept freely.
 */
#include "ui/notepad/notepad_dialogs.h"

#include <QFileDialog>

namespace ks {

NotepadDialogs QtNotepadDialogs() {
  NotepadDialogs d;
  d.openFile = [](QWidget* parent, const QString& caption, const QString& proposed,
                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, proposed, filter);
  };
  d.saveFile = [](QWidget* parent, const QString& caption, const QString& proposed,
                  const QString& filter) {
    // Qt itself asks before an existing file is accepted.
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
  };
  d.askYesNoCancel = [](QWidget* parent, const QString& title, const QString& text) {
    // NoButton leaves the choice of the default button to Qt; Escape counts as Cancel.
    return QMessageBox::question(parent, title, text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::NoButton);
  };
  d.warn = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
  };
  return d;
}

}  // namespace ks
