/*
 * Searches an edit's document and lays the matches over it as extra selections. The edit itself
 * holds the result: the first mark is later read back from its selections, so anything else that
 * sets them replaces the marks.
 */
#include "render/search_marks.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include "theme/palette.h"

namespace ks {

namespace {

QList<QTextEdit::ExtraSelection> MatchSelections(QTextDocument* document, const QString& text) {
  QList<QTextEdit::ExtraSelection> marks;
  // The empty list still reaches setExtraSelections, which is how an empty text clears earlier
  // marks.
  if (text.isEmpty()) return marks;
  QTextCharFormat format;
  format.setBackground(palette::Colour(palette::kSearchMatch));
  format.setForeground(palette::Colour(palette::kSearchMatchText));
  // Each search goes on from the end of the last match, so matches never overlap: "aa" in "aaaa"
  // is marked twice, not three times.
  for (QTextCursor found = document->find(text); !found.isNull(); found = document->find(text, found)) {
    marks.push_back({found, format});
  }
  return marks;
}

template <typename Edit>
QRect FirstMark(const Edit* edit) {
  const QList<QTextEdit::ExtraSelection> marks = edit->extraSelections();
  if (marks.isEmpty()) return QRect();
  // Matches were collected from the document's start, so the front one is the topmost.
  QTextCursor start = marks.front().cursor;
  QTextCursor end = start;
  start.setPosition(start.selectionStart());
  end.setPosition(end.selectionEnd());
  // For a match wrapped over two lines, the union spans both.
  return edit->cursorRect(start).united(edit->cursorRect(end));
}

}  // namespace

int MarkSearchMatches(QTextEdit* edit, const QString& text) {
  const QList<QTextEdit::ExtraSelection> marks = MatchSelections(edit->document(), text);
  edit->setExtraSelections(marks);
  return static_cast<int>(marks.size());
}

int MarkSearchMatches(QPlainTextEdit* edit, const QString& text) {
  const QList<QTextEdit::ExtraSelection> marks = MatchSelections(edit->document(), text);
  edit->setExtraSelections(marks);
  return static_cast<int>(marks.size());
}

QRect FirstSearchMark(const QTextEdit* edit) { return FirstMark(edit); }

QRect FirstSearchMark(const QPlainTextEdit* edit) { return FirstMark(edit); }

}  // namespace ks
