#include "ui/notepad/notepad_panel.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "log/boot_log.h"
#include "ui/common/safe_plain_text_edit.h"
#include "util/text.h"
#include "util/text_file_reader.h"

namespace ks {

namespace {

// "*" rather than "*.*": the latter would hide names without a dot (Makefile, README).
const char* const kOpenFilter =
    "文本 (*.txt *.md *.log *.json *.cpp *.h *.hpp *.c *.py *.ini *.csv);;所有文件 (*)";
const char* const kSaveFilter = "文本 (*.txt)";
const char* const kUntitled = "untitled.txt";

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

NotepadPanel::NotepadPanel(QWidget* parent) : QWidget(parent), dialogs(Dialogs::Standard()) {
  TraceAlways("np: ctor enter");
  BuildUi();
}

NotepadPanel::~NotepadPanel() = default;

void NotepadPanel::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  auto* toolRow = new QWidget(this);
  auto* toolLayout = new QHBoxLayout(toolRow);
  toolLayout->setContentsMargins(0, 0, 0, 0);
  toolLayout->setSpacing(6);
  auto* openButton = new QPushButton(QString::fromUtf8("打开"), toolRow);
  connect(openButton, &QPushButton::clicked, this, &NotepadPanel::OpenWithDialog);
  auto* saveButton = new QPushButton(QString::fromUtf8("保存"), toolRow);
  connect(saveButton, &QPushButton::clicked, this, &NotepadPanel::Save);
  auto* saveAsButton = new QPushButton(QString::fromUtf8("另存为"), toolRow);
  connect(saveAsButton, &QPushButton::clicked, this, &NotepadPanel::SaveAs);
  toolLayout->addWidget(openButton);
  toolLayout->addWidget(saveButton);
  toolLayout->addWidget(saveAsButton);
  toolLayout->addStretch();
  statusLabel = new QLabel(QString::fromUtf8("未打开文件"), toolRow);
  statusLabel->setObjectName("ModuleHint");
  toolLayout->addWidget(statusLabel);
  layout->addWidget(toolRow);

  editor = new SafePlainTextEdit(this);
  QFont font;
  font.setFamilies({"Consolas", "Cascadia Mono", "Microsoft YaHei UI"});
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setPointSizeF(10.5);
  editor->setFont(font);
  editor->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
  connect(editor, &QPlainTextEdit::textChanged, this, [this] {
    dirty = true;
    UpdateStatus();
  });
  layout->addWidget(editor, 1);
  editor->installEventFilter(this);

  // Only while the focus is in the notepad: elsewhere in the window nothing says that the
  // notepad's text is the one meant.
  const struct {
    QKeySequence sequence;
    void (NotepadPanel::*action)();
  } shortcuts[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_S), &NotepadPanel::Save},
      {QKeySequence(Qt::CTRL | Qt::Key_O), &NotepadPanel::OpenWithDialog},
  };
  for (const auto& k : shortcuts) {
    auto* shortcut = new QShortcut(k.sequence, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, k.action);
  }
}

void NotepadPanel::SetDialogs(Dialogs replacement) { dialogs = std::move(replacement); }

QString NotepadPanel::AskSavePath(const QString& caption, const QString& proposed) {
  return dialogs.saveFileName(this, caption, proposed, QString::fromUtf8(kSaveFilter));
}

void NotepadPanel::OpenWithDialog() {
  if (!MaybeSave()) return;
  const QString path = dialogs.openFileName(this, QString::fromUtf8("打开文本文件"), QString(),
                                            QString::fromUtf8(kOpenFilter));
  if (!path.isEmpty()) LoadFile(path);
}

void NotepadPanel::Save() {
  if (!currentPath.isEmpty()) {
    SaveToFile(currentPath);
    return;
  }
  const QString path = AskSavePath(QString::fromUtf8("保存为"), kUntitled);
  if (!path.isEmpty()) SaveToFile(path);
}

void NotepadPanel::SaveAs() {
  const QString path =
      AskSavePath(QString::fromUtf8("另存为"), currentPath.isEmpty() ? QString(kUntitled) : currentPath);
  if (!path.isEmpty()) SaveToFile(path);
}

bool NotepadPanel::LoadFile(const QString& path) {
  TextFileContent content;
  if (!ReadTextFile(Utf8ToWide(path.toStdString()), NotepadTextRules(), content)) {
    if (content.failure == TextReadFailure::kBinary) {
      dialogs.warning(this, QString::fromUtf8("不是文本文件"),
                      QString::fromUtf8("「%1」含二进制内容，没有按文本打开。").arg(FileNameOf(path)));
    } else {
      dialogs.warning(this, QString::fromUtf8("打开失败"), QString::fromUtf8("无法读取：%1").arg(path));
    }
    return false;
  }
  const QString text = QString::fromStdString(content.text);
  content = TextFileContent();  // a large file's UTF-8 copy is not kept while the editor takes it in
  // Loading replaces the text; it is no edit, so it must not set the unsaved mark.
  const bool wasBlocked = editor->blockSignals(true);
  editor->setPlainText(text);
  currentPath = path;
  dirty = false;
  UpdateStatus();
  emit TitleChanged(FileNameOf(path));
  emit Notice(QString::fromUtf8("记事本已打开：") + path);
  editor->blockSignals(wasBlocked);
  return true;
}

QString NotepadPanel::DecodeText(const QByteArray& bytes) {
  TextFileContent content;
  DecodeTextBytes(bytes.toStdString(), NotepadTextRules(), content);
  return QString::fromStdString(content.text);
}

bool NotepadPanel::SaveToFile(const QString& path) {
  const QByteArray bytes = editor->toPlainText().toUtf8();
  // The new text goes to a temporary file that replaces the old one only once it is
  // completely on disk: a full disk or a failed write leaves the previous file intact and
  // the text marked unsaved. In a folder that allows no new file the file is written in
  // place, as an editor without atomic saving would.
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) written = file.write(bytes) == bytes.size();
  if (written) {
    written = file.commit();
  } else if (file.isOpen()) {
    file.cancelWriting();
  }
  if (!written) {
    dialogs.warning(this, QString::fromUtf8("保存失败"), QString::fromUtf8("无法写入：%1").arg(path));
    return false;
  }
  currentPath = path;
  dirty = false;
  UpdateStatus();
  emit TitleChanged(FileNameOf(path));
  emit Notice(QString::fromUtf8("已保存：") + path);
  return true;
}

bool NotepadPanel::MaybeSave() {
  if (!dirty) return true;
  const QMessageBox::StandardButton answer = dialogs.question(
      this, QString::fromUtf8("未保存的修改"), QString::fromUtf8("记事本里有未保存的修改，要先保存吗？"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  if (!currentPath.isEmpty()) return SaveToFile(currentPath);
  const QString path = AskSavePath(QString::fromUtf8("保存为"), kUntitled);
  if (path.isEmpty()) return false;
  return SaveToFile(path);
}

void NotepadPanel::UpdateStatus() {
  const QString name = currentPath.isEmpty() ? QString::fromUtf8("未命名") : FileNameOf(currentPath);
  // One multi-argument pass, so a "%2" inside a file name is never taken for a placeholder.
  statusLabel->setText(QString::fromUtf8("%1%2  ·  %3 行  ·  %4 字符")
                           .arg(name, dirty ? QString(" *") : QString(),
                                QString::number(editor->document()->blockCount()),
                                QString::number(editor->toPlainText().size())));
}

// Tab belongs to the text (it indents); Ctrl+Tab and Ctrl+Shift+Tab take the keyboard on
// to the window's other controls, which would otherwise never be reached past the editor.
bool NotepadPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      focusNextPrevChild(!back);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ks
