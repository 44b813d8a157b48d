#pragma once

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ks {

// Qt drops the shaped glyphs of a document's lines after laying them out and shapes them
// again at every paint. A streamed reply repaints the visible text at every tick, so the
// block widgets keep their glyphs instead (more memory for much cheaper paints). Lines
// added later are covered by the next call.
inline void KeepShapedText(QTextDocument* document) {
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
    if (b.layout() != nullptr) b.layout()->setCacheEnabled(true);
  }
}

// Stops keeping the glyphs once nothing streams into the document any more: a finished
// message is painted only when scrolled into view, and Qt lets go of each line's glyphs at
// its next paint.
inline void LetGoOfShapedText(QTextDocument* document) {
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
    if (b.layout() != nullptr) b.layout()->setCacheEnabled(false);
  }
}

}  // namespace ks
