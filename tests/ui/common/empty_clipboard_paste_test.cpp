// Pasting an empty clipboard — after a reboot on X11 nobody owns it, and Qt hands the
// editors data without any format — into every text field the program shows: by key,
// from the context menu and by middle click. Nothing is inserted and nothing breaks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "config/app_config.h"
#include "test_env.h"
#include "ui/notepad/notepad_panel.h"
#include "ui/settings/settings_dialog.h"
#include "ui/window/main_window.h"

namespace ks::test {
namespace {

struct PastePath {
  const char* name;
  std::function<void(QWidget* editor)> paste;
};

QWidget* ClickTarget(QWidget* editor) {
  auto* area = qobject_cast<QAbstractScrollArea*>(editor);
  return area ? area->viewport() : editor;
}

// The context menu's paste entry, chosen although the clipboard may have emptied since
// the menu opened (its owner quit in between).
void PasteFromContextMenu(QWidget* editor) {
  std::unique_ptr<QMenu> menu;
  if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) menu.reset(e->createStandardContextMenu());
  if (auto* e = qobject_cast<QTextEdit*>(editor)) menu.reset(e->createStandardContextMenu());
  if (auto* e = qobject_cast<QLineEdit*>(editor)) menu.reset(e->createStandardContextMenu());
  ASSERT_NE(menu, nullptr);
  QAction* paste = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->objectName() == "edit-paste" || a->text().remove('&').startsWith("Paste")) paste = a;
  }
  ASSERT_NE(paste, nullptr);
  paste->setEnabled(true);
  paste->trigger();
}

const PastePath kPastePaths[] = {
    {"Ctrl+V", [](QWidget* e) { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }},
    {"Shift+Insert", [](QWidget* e) { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"context menu", PasteFromContextMenu},
    {"middle click",
     [](QWidget* e) { QTest::mouseClick(ClickTarget(e), Qt::MiddleButton, {}, QPoint(8, 8)); }},
};

QString TextOf(QWidget* editor) {
  if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) return e->toPlainText();
  if (auto* e = qobject_cast<QTextEdit*>(editor)) return e->toPlainText();
  if (auto* e = qobject_cast<QLineEdit*>(editor)) return e->text();
  return {};
}

bool IsEditable(QWidget* w) {
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->isReadOnly();
  return false;
}

// Every editable text field under `root`, whatever its kind.
QList<QWidget*> TextFields(QWidget* root) {
  QList<QWidget*> fields;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (IsEditable(w)) fields << w;
  }
  return fields;
}

void EmptyTheClipboard() {
  QApplication::clipboard()->setMimeData(new QMimeData);
  if (QApplication::clipboard()->supportsSelection()) {
    QApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Selection);
  }
}

// Pastes the empty clipboard by every path into every field; their texts stay as they were.
void PasteNothingEverywhere(const QList<QWidget*>& fields) {
  for (QWidget* field : fields) {
    field->setFocus();
    const QString before = TextOf(field);
    for (const PastePath& path : kPastePaths) {
      EmptyTheClipboard();
      path.paste(field);
      EXPECT_EQ(TextOf(field), before) << field->metaObject()->className() << " " << path.name;
    }
  }
}

class EmptyClipboardTest : public ::testing::Test {
 protected:
  ScopedDataHome home;
};

TEST_F(EmptyClipboardTest, PastingNothingIntoTheWindowsFieldsInsertsNothing) {
  MainWindow window;
  window.show();
  const QList<QWidget*> fields = TextFields(&window);
  QStringList kinds;
  for (QWidget* f : fields) kinds << f->metaObject()->className();
  ASSERT_GE(fields.size(), 2) << "the chat input and the notepad: " << kinds.join(' ').toStdString();
  PasteNothingEverywhere(fields);

  // Text on the clipboard still pastes.
  auto* notepad = qobject_cast<QPlainTextEdit*>(window.Notepad()->Editor());
  QApplication::clipboard()->setText("粘贴的文字");
  notepad->setFocus();
  QTest::keyClick(notepad, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(notepad->toPlainText(), "粘贴的文字");
}

TEST_F(EmptyClipboardTest, PastingNothingIntoTheSettingsFieldsInsertsNothing) {
  AppConfig config;
  config.EnsureProfiles();
  SettingsDialog dialog(&config);
  dialog.show();
  const QList<QWidget*> fields = TextFields(&dialog);
  ASSERT_GE(fields.size(), 2);
  PasteNothingEverywhere(fields);
}

}  // namespace
}  // namespace ks::test
