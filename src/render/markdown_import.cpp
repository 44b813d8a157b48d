#include "render/markdown_import.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>
#include <vector>

#include "render/math_text_object.h"
#include "theme/palette.h"

namespace ks {
namespace {

// The importer marks code spans, and only them, with a fixed-pitch format; code blocks get
// a monospace family instead.
void StyleInlineCode(QTextDocument& document) {
  QTextCharFormat look;
  look.setBackground(palette::Colour(palette::kCodePage));  // the code block's page
  look.setForeground(palette::Colour(palette::kInlineCodeText));
  // Gathered first: changing a format while walking the fragments would reshape them.
  std::vector<std::pair<int, int>> spans;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid() && fragment.charFormat().fontFixedPitch()) {
        spans.emplace_back(fragment.position(), fragment.position() + fragment.length());
      }
    }
  }
  if (spans.empty()) return;
  // A freshly imported document has nothing worth undoing, and these edits need no record.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const auto& [begin, end] : spans) {
    cursor.setPosition(begin);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(look);
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

}  // namespace

void ImportMarkdown(QTextDocument& document, const QString& markdown) {
  // Markdown never sees the TeX: its underscores and backslashes are not emphasis or escapes.
  const MathCut cut = CutMathSpans(markdown);
  document.setMarkdown(cut.markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                     QTextDocument::MarkdownNoHTML));
  StyleInlineCode(document);
  PutMathObjects(document, cut);
}

}  // namespace ks
