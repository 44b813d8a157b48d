#include "render/markdown_tail_render.h"

#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <map>
#include <vector>

#include "render/markdown_import.h"
#include "render/math_text_object.h"

namespace ks {
namespace {

bool IsBlankLine(QStringView line) {
  for (const QChar c : line) {
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) return false;
  }
  return true;
}

// A line at the left edge that can only begin a plain paragraph: whatever came before a
// blank line above it, it starts a new block whose rendering does not depend on them.
bool StartsParagraph(QStringView line) {
  if (line.isEmpty()) return false;
  const QChar c = line.front();
  if (c.isDigit() || c.isSpace()) return false;
  return !QStringLiteral("-+*#>|`~=_[!\\").contains(c);
}

// Where the last paragraph that follows a blank line begins, or -1.
qsizetype LastParagraphStart(QStringView source) {
  qsizetype found = -1;
  bool previousBlank = false;
  qsizetype lineStart = 0;
  while (lineStart < source.size()) {
    qsizetype end = source.indexOf(QLatin1Char('\n'), lineStart);
    if (end < 0) end = source.size();
    const QStringView line = source.mid(lineStart, end - lineStart);
    if (previousBlank && StartsParagraph(line)) found = lineStart;
    previousBlank = IsBlankLine(line);
    lineStart = end + 1;
  }
  return found;
}

// A link definition reaches across the whole text, and Markdown finds one inside quotes and
// list items, after any indentation, with a label over several lines; all it always has is
// a closing bracket right before its colon. Brackets without one are only inline links.
bool NeedsWholeText(QStringView source) { return source.contains(QLatin1String("]:")); }

// Paragraphs, headings, quotes, indented code and list items are blocks with formats and can
// be copied block by block; tables, rules and images are not.
bool IsCopyable(QTextDocument& doc) {
  if (!doc.rootFrame()->childFrames().isEmpty()) return false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) return false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isImageFormat()) return false;
    }
  }
  return true;
}

void AppendBlocks(QTextCursor& cursor, const QTextDocument& from, bool& intoEmptyBlock) {
  std::map<const QTextList*, QTextList*> lists;  // each list of `from` becomes one list here
  for (QTextBlock b = from.begin(); b.isValid(); b = b.next()) {
    // A list item's format names its list by an index into `from`'s objects, which means
    // nothing here; the item joins the list made for it instead.
    QTextBlockFormat format = b.blockFormat();
    format.clearProperty(QTextFormat::ObjectIndex);
    if (intoEmptyBlock) {
      cursor.setBlockFormat(format);
      cursor.setBlockCharFormat(b.charFormat());
      intoEmptyBlock = false;
    } else {
      cursor.insertBlock(format, b.charFormat());
    }
    if (const QTextList* list = b.textList()) {
      const auto made = lists.find(list);
      if (made == lists.end()) {
        lists.emplace(list, cursor.createList(list->format()));
      } else {
        made->second->add(cursor.block());
      }
    }
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid()) cursor.insertText(fragment.text(), fragment.charFormat());
    }
  }
}

}  // namespace

MarkdownTailRender::MarkdownTailRender(QTextDocument* document) : document_(document) {
  scratch_.setUndoRedoEnabled(false);
  // Formulas are copied in from the scratch documents; this document draws them.
  EnableMathObjects(*document_);
}

void MarkdownTailRender::Render(const QString& source) {
  const qsizetype split = NeedsWholeText(source) ? -1 : LastParagraphStart(source);
  if (split > 0 && source.startsWith(anchorSource_)) {
    const QString prefix = source.left(split);
    if (prefix.startsWith(anchorSource_) &&
        ReplaceTail(anchorBlocks_, prefix.mid(anchorSource_.size()), source.mid(split))) {
      return;
    }
  }
  RenderAll(source);
  if (split > 0) AnchorBeforeLastParagraph(source, split);
}

// A whole render shows the text before `split` in the blocks above the last paragraph's, so
// the next render can start there: a list or a picture that cannot be copied then costs one
// whole render when it is passed, not one at every render after it.
void MarkdownTailRender::AnchorBeforeLastParagraph(const QString& source, qsizetype split) {
  const QString last = source.mid(split);
  if (IsBlankLine(last)) return;
  ImportMarkdown(scratch_, last);
  if (!IsCopyable(scratch_) || scratch_.blockCount() >= document_->blockCount()) return;
  anchorSource_ = source.left(split);
  anchorBlocks_ = document_->blockCount() - scratch_.blockCount();
}

void MarkdownTailRender::RenderAll(const QString& source) {
  // With a page size the importer lays the paragraph it builds out again after every span
  // it adds; without one it only builds, and the document is laid out once afterwards.
  const QSizeF pageSize = document_->pageSize();
  document_->setPageSize(QSizeF(0, 0));
  ImportMarkdown(*document_, source);
  document_->setPageSize(pageSize);
  anchorSource_.clear();
  anchorBlocks_ = 0;
}

bool MarkdownTailRender::ReplaceTail(int firstBlock, const QString& middle, const QString& last) {
  // Both pieces are rendered before the document is touched, so a piece that cannot be
  // copied leaves it as it was.
  std::vector<QTextDocument*> pieces;
  QTextDocument middleDoc;
  if (!IsBlankLine(middle)) {
    ImportMarkdown(middleDoc, middle);
    if (!IsCopyable(middleDoc)) return false;
    pieces.push_back(&middleDoc);
  }
  if (!IsBlankLine(last)) {
    ImportMarkdown(scratch_, last);
    if (!IsCopyable(scratch_)) return false;
    pieces.push_back(&scratch_);
  }
  const int middleBlocks = IsBlankLine(middle) ? 0 : middleDoc.blockCount();

  QTextCursor cursor(document_);
  cursor.beginEditBlock();
  bool intoEmptyBlock = firstBlock == 0;
  QTextBlockFormat keptFormat;
  if (firstBlock == 0) {
    cursor.select(QTextCursor::Document);
  } else {
    const QTextBlock kept = document_->findBlockByNumber(firstBlock - 1);
    keptFormat = kept.blockFormat();
    cursor.setPosition(kept.position());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
  // The kept block merged with the first removed one may have taken its format (a rule
  // above the tail would become an empty paragraph).
  if (firstBlock > 0 && cursor.blockFormat() != keptFormat) cursor.setBlockFormat(keptFormat);
  for (QTextDocument* piece : pieces) AppendBlocks(cursor, *piece, intoEmptyBlock);
  cursor.endEditBlock();

  anchorSource_ += middle;
  anchorBlocks_ = firstBlock + middleBlocks;
  return true;
}

}  // namespace ks
