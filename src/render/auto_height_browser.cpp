#include "render/auto_height_browser.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>

#include "render/math_text_object.h"

namespace ks {

void AutoHeightBrowser::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  if (onResized) onResized();
}

// A sideways turn of the wheel (or the wheel with Shift) over a wide display formula scrolls
// the formula; everything else goes on to the chat list.
void AutoHeightBrowser::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier) ? delta.y() : 0;
  MathObjectHandler* handler = MathHandlerOf(*document());
  if (sideways != 0 && handler != nullptr) {
    const QPointF at =
        event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(at, Qt::FuzzyHit);
    for (const int position : {hit, hit - 1}) {
      if (position >= 0 && handler->ScrollBy(document(), position, -sideways / 120.0 * 48)) {
        viewport()->update();
        event->accept();
        return;
      }
    }
  }
  QTextBrowser::wheelEvent(event);
}

QMimeData* AutoHeightBrowser::createMimeDataFromSelection() const {
  const QTextCursor selection = textCursor();
  if (!SelectionHasMath(selection)) return QTextBrowser::createMimeDataFromSelection();
  // Pasted elsewhere, a formula is worth its TeX: its object character would be lost, and
  // the rich text of a drawn formula says nothing.
  auto* mime = new QMimeData;
  const QString text = PlainTextWithMath(selection);
  mime->setText(text);
  mime->setData(QStringLiteral("text/markdown"), text.toUtf8());
  return mime;
}

}  // namespace ks
