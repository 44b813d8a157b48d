/*
 * Builds the callbacks through which panels ask the user, with Qt dialogs and desktop services
 * behind them. Saving with a choice of types needs a QFileDialog of its own, because the proposed
 * name has to follow the type while the dialog is open. There SuffixOfFilter reads the extension
 * out of a filter string, and FollowTheChosenType applies it whenever the user picks another
 * filter.
 */
#include "ui/common/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

namespace ks {

namespace {

// "Markdown 文件 (*.md)" -> "md"; "" for a type without a suffix of its own.
QString SuffixOfFilter(const QString& filter) {
  // Only the first pattern counts: "(*.png *.jpg)" gives "png", and "(*)" has no "*." and gives
  // "".
  const int star = filter.indexOf("*.");
  if (star < 0) return QString();
  int end = star + 2;
  while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
  return filter.mid(star + 2, end - star - 2);
}

// Picking another type renames the proposal to match, so the name in the box never
// contradicts the type; a suffix of the user's own making is left alone.
void FollowTheChosenType(QFileDialog& dialog, const QString& filter) {
  const QString suffix = SuffixOfFilter(filter);
  // Set before the early returns, so a type without a suffix also clears the one the previous type
  // left.
  dialog.setDefaultSuffix(suffix);
  const QString name = dialog.selectedFiles().value(0);
  if (suffix.isEmpty() || name.isEmpty()) return;
  const QFileInfo info(name);
  bool offered = false;
  for (const QString& other : dialog.nameFilters()) {
    // With md and html on offer, "notes.MD" counts as offered and is renamed, while "notes.v2" is
    // not.
    offered = offered || SuffixOfFilter(other).compare(info.suffix(), Qt::CaseInsensitive) == 0;
  }
  // A filter such as "(*)" has an empty suffix, which equals that of a name without one; the
  // second test keeps such a name as typed.
  if (!offered || info.suffix().isEmpty()) return;
  // completeBaseName drops only the last suffix: "report.v2.md" becomes "report.v2.html".
  dialog.selectFile(info.completeBaseName() + "." + suffix);
}

}  // namespace

Dialogs Dialogs::Standard() {
  Dialogs d;
  d.information = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
  };
  d.warning = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
  };
  d.question = [](QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons) {
    return QMessageBox::question(parent, title, text, buttons);
  };
  d.confirm = [](QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  };
  d.askText = [](QWidget* parent, const QString& title, const QString& label, QString& text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // A cancelled dialog returns an empty string, so the caller's text is replaced only after OK.
    if (ok) text = answer;
    return ok;
  };
  d.openFileName = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
  };
  d.openFileNames = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
  };
  d.saveFileName = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
  };
  d.saveFileNameOfType = [](QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filters, QString& chosenFilter) {
    QFileDialog dialog(parent, caption, dir, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Must come before the default suffix is set, which is read from the filter selected by then.
    if (!chosenFilter.isEmpty()) dialog.selectNameFilter(chosenFilter);
    // A name typed without a suffix gets the chosen type's before the dialog checks for
    // a file it would replace.
    dialog.setDefaultSuffix(SuffixOfFilter(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { FollowTheChosenType(dialog, filter); });
    // Cancelling returns an empty name and leaves chosenFilter as it came in.
    if (dialog.exec() != QDialog::Accepted) return QString();
    chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
  };
  d.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return d;
}

}  // namespace ks
