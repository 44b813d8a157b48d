#pragma once

#include <QString>
#include <string>

#include "render/md_block_widget.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ks {

class CodeHighlighter;

// A fenced code block: a header with the language, the line count and a copy button above
// a read-only, highlighted editor. Growing code is appended in place; the highlighter is
// only replaced when the language changes.
class CodeBlock : public MdBlockWidget {
 public:
  explicit CodeBlock(QWidget* parent = nullptr);
  ~CodeBlock() override;

  void Reset(const MdBlock& block) override;
  void AppendTail(const MdBlock& block, const BlockGrowth& growth) override;
  // Streamed code is always shown whole; only the kept glyphs go.
  void Complete() override;
  void SetBackdrop(const QColor& colour) override;
  // Taller code scrolls inside the editor.
  static constexpr int kMaxEditorHeight = 460;

  // Fixed editor height that shows `lineCount` lines as laid out (and the horizontal scroll
  // bar when a line is too wide): at least two lines, at most kMaxEditorHeight.
  void UpdateEditorHeight(int lineCount);

  QPlainTextEdit* Editor() const { return editor_; }
  QPushButton* CopyButton() const { return copyButton_; }
  QLabel* LanguageLabel() const { return languageLabel_; }
  QLabel* LineCountLabel() const { return lineCountLabel_; }
  CodeHighlighter* Highlighter() const { return highlighter_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CopyCode();
  void ShowCodeChanged();
  int LineCount() const;

  QLabel* languageLabel_ = nullptr;
  QLabel* lineCountLabel_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  CodeHighlighter* highlighter_ = nullptr;  // null for plain text
  QString code_;
  std::string lang_;
};

}  // namespace ks
