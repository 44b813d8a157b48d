#include "ui/window/card_splitter.h"

#include <QEvent>
#include <QPainter>
#include <QSplitter>
#include <QSplitterHandle>

namespace ks {

namespace {

class CardSplitterHandle : public QSplitterHandle {
 public:
  CardSplitterHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {}
  ~CardSplitterHandle() override = default;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor colour = testAttribute(Qt::WA_UnderMouse) ? QColor(76, 141, 255) : QColor(47, 52, 59);
    QRect line;
    if (orientation() == Qt::Horizontal) {
      line = QRect(width() / 2, 10, 1, height() - 20);
      if (line.height() <= 0) return;
    } else {
      line = QRect(10, height() / 2, width() - 20, 1);
      if (line.width() <= 0) return;
    }
    QPainter painter(this);
    painter.fillRect(line, colour);
  }
};

class CardSplitter : public QSplitter {
 public:
  CardSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}
  ~CardSplitter() override = default;

 protected:
  QSplitterHandle* createHandle() override { return new CardSplitterHandle(orientation(), this); }

  // The style sheet's handle hover rule marks the whole splitter as hover-aware, and a
  // hover-aware widget repaints all of itself when the pointer enters or leaves it. The
  // splitter looks the same either way (only its handles light up, and they repaint
  // themselves), so crossing into the card area must not repaint every card: at start-up
  // that second frame waited on the display server for the first one.
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::HoverMove: return true;
      default: return QSplitter::event(event);
    }
  }
};

}  // namespace

QSplitter* NewCardSplitter(Qt::Orientation orientation, QWidget* parent) {
  return new CardSplitter(orientation, parent);
}

}  // namespace ks
