#pragma once

#include <QRect>
#include <QString>

class QTextEdit;
class QPlainTextEdit;

namespace ks {

// Marks every place where `text` occurs in the shown text of `edit` (Latin letters in either
// case) with the search-match colours, and drops the marks made before; an empty `text`
// only drops them. The marks lie over the document (extra selections), so the text itself
// and its undo history stay untouched. Returns how many places were marked.
int MarkSearchMatches(QTextEdit* edit, const QString& text);
int MarkSearchMatches(QPlainTextEdit* edit, const QString& text);

// The first marked place in `edit`'s viewport coordinates; null when nothing is marked.
QRect FirstSearchMark(const QTextEdit* edit);
QRect FirstSearchMark(const QPlainTextEdit* edit);

}  // namespace ks
