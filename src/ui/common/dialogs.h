#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace ks {

// The modal questions a panel asks the user. Each defaults to the Qt dialog; tests put
// scripted answers in their place so the flows run without a person.
struct Dialogs {
  std::function<void(QWidget*, const QString& title, const QString& text)> information;
  std::function<void(QWidget*, const QString& title, const QString& text)> warning;
  // Returns the button pressed, from `buttons`.
  std::function<QMessageBox::StandardButton(QWidget*, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons)>
      question;
  // A Yes/No question whose default is No, so a hasty Enter keeps things as they are;
  // true for Yes.
  std::function<bool(QWidget*, const QString& title, const QString& text)> confirm;
  // One line of text, pre-filled with `text`; false when cancelled, else `text` holds the
  // answer.
  std::function<bool(QWidget*, const QString& title, const QString& label, QString& text)> askText;
  std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)>
      openFileName;
  std::function<QStringList(QWidget*, const QString& caption, const QString& dir, const QString& filter)>
      openFileNames;
  std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)>
      saveFileName;
  // A save dialog offering several file types (`filters` separated by ";;"). `chosenFilter`
  // comes in as the type to preselect and goes out as the type the user picked.
  std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filters,
                        QString& chosenFilter)>
      saveFileNameOfType;
  // Hands a file or link to the desktop's default application.
  std::function<bool(const QUrl&)> openUrl;

  // The Qt dialogs.
  static Dialogs Standard();
};

}  // namespace ks
