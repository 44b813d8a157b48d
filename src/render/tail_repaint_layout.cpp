#include "render/tail_repaint_layout.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

namespace ks {
namespace {

// Each line asked for is located from the top of the view, so a change far from the end
// (a whole new text, for instance) is left to Qt's single full repaint.
constexpr int kMaxLinesAskedFor = 16;

}  // namespace

void TailRepaintLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
  QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(from);
  if (!first.isValid() || doc->blockCount() - first.blockNumber() > kMaxLinesAskedFor) {
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    return;
  }
  const QSizeF sizeBefore = documentSize();
  {
    const QSignalBlocker quiet(this);
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
  }
  if (documentSize() != sizeBefore) emit documentSizeChanged(documentSize());
  for (QTextBlock b = first; b.isValid(); b = b.next()) emit updateBlock(b);
}

}  // namespace ks
