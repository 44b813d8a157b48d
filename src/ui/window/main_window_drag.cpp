// Swapping two cards by dragging one by its head onto the other: a translucent snapshot of
// the card follows the pointer, the card under it is marked, and on release the two cards
// exchange places while the splitter sizes glide after them.
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QVariantAnimation>

#include "ui/window/main_window.h"
#include "ui/window/repolish.h"

namespace ks {

namespace {

// How far (Manhattan distance, pixels) the pointer moves before a press becomes a drag, so a
// plain click on a head never starts one.
constexpr int kDragThreshold = 6;
constexpr int kGhostMinWidth = 160;
constexpr int kGhostMaxWidth = 260;
// The ghost hangs this far above the pointer, which keeps the target card visible.
constexpr int kGhostLift = 22;

// The snapshot of a dragged card: rounded, slightly see-through, with a blue outline.
class DragGhost : public QWidget {
 public:
  explicit DragGhost(const QPixmap& snapshot) : QWidget(nullptr), pixmap(snapshot) {}
  ~DragGhost() override = default;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0, 0, -1, -1);
    QPainterPath outline;
    outline.addRoundedRect(r, 10, 10, Qt::AbsoluteSize);
    painter.setClipPath(outline);
    painter.setOpacity(0.9);
    painter.drawPixmap(0, 0, pixmap);
    painter.setOpacity(1.0);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(76, 141, 255), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
  }

 private:
  QPixmap pixmap;
};

void SetFlag(QWidget* widget, const char* name, bool on) {
  widget->setProperty(name, on);
  Repolish(widget);
}

QPoint GhostTopLeft(const QWidget* ghost, const QPoint& globalPos) {
  return QPoint(globalPos.x() - ghost->width() / 2, globalPos.y() - kGhostLift);
}

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* head = qobject_cast<QWidget*>(watched);
  if (!head || head->objectName() != "ModuleHead") return QMainWindow::eventFilter(watched, event);
  auto* card = head->property("card").value<QWidget*>();

  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && card) {
        dragCard = card;
        pressPos = mouse->globalPosition().toPoint();
        dragging = false;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragCard || !(mouse->buttons() & Qt::LeftButton)) break;
      const QPoint pos = mouse->globalPosition().toPoint();
      if (!dragging && (pos - pressPos).manhattanLength() > kDragThreshold) {
        dragging = true;
        head->setCursor(Qt::ClosedHandCursor);
        StartGhost(dragCard, pos);
        SetFlag(dragCard, "moveSrc", true);
      }
      if (!dragging) break;
      if (ghost) ghost->move(GhostTopLeft(ghost, pos));
      SetMoveHighlight(CardAt(pos));
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      head->setCursor(Qt::OpenHandCursor);
      QWidget* target = dragging ? CardAt(mouse->globalPosition().toPoint()) : nullptr;
      QWidget* source = dragCard;
      const bool swap = dragging && target && target != source;
      dragCard = nullptr;
      dragging = false;
      StopGhost();
      SetMoveHighlight(nullptr);
      if (source && source->property("moveSrc").toBool()) SetFlag(source, "moveSrc", false);
      if (swap) SwapCards(source, target);
      break;
    }
    case QEvent::Leave:
      if (!dragging) head->setCursor(Qt::OpenHandCursor);
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

QWidget* MainWindow::CardAt(const QPoint& globalPos) const {
  for (QWidget* card : cards) {
    if (card->isVisible() && card->rect().contains(card->mapFromGlobal(globalPos))) return card;
  }
  return nullptr;
}

void MainWindow::StartGhost(QWidget* card, const QPoint& globalPos) {
  StopGhost();
  if (!card) return;
  QPixmap snapshot = card->grab();
  if (snapshot.isNull()) return;
  int width = qMin(card->width() * 3 / 5, kGhostMaxWidth);
  width = qMax(width, kGhostMinWidth);
  // Scaled in device pixels, so the ghost stays sharp and `width` wide on a scaled screen.
  const qreal ratio = snapshot.devicePixelRatio();
  snapshot = snapshot.scaledToWidth(qRound(width * ratio), Qt::SmoothTransformation);
  snapshot.setDevicePixelRatio(ratio);

  auto* g = new DragGhost(snapshot);
  g->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                    Qt::WindowDoesNotAcceptFocus);
  g->setAttribute(Qt::WA_TranslucentBackground);
  g->setAttribute(Qt::WA_ShowWithoutActivating);
  g->resize(snapshot.deviceIndependentSize().toSize());
  ghost = g;
  g->show();
  g->move(GhostTopLeft(g, globalPos));
}

void MainWindow::StopGhost() {
  if (!ghost) return;
  ghost->hide();
  ghost->deleteLater();
  ghost = nullptr;
}

void MainWindow::SetMoveHighlight(QWidget* card) {
  if (card == hoverCard) return;
  if (hoverCard) SetFlag(hoverCard, "moveHi", false);
  hoverCard = card;
  if (card) SetFlag(card, "moveHi", true);
}

void MainWindow::SwapCards(QWidget* source, QWidget* target) {
  if (!splitter || !source || !target || source == target) return;
  const int a = splitter->indexOf(source);
  const int b = splitter->indexOf(target);
  if (a < 0 || b < 0) return;
  const QList<int> from = splitter->sizes();
  // insertWidget moves a widget that already is in the splitter; with two cards this
  // exchanges them.
  splitter->insertWidget(b, source);
  QList<int> to = from;
  if (a < to.size() && b < to.size()) to.swapItemsAt(a, b);
  AnimateSizes(from, to);
  PositionDock();
}

void MainWindow::AnimateSizes(const QList<int>& from, const QList<int>& to) {
  if (!splitter || from.size() != to.size()) return;
  if (sizeAnimation) {
    sizeAnimation->stop();
    sizeAnimation->deleteLater();
    sizeAnimation = nullptr;
  }
  splitter->setSizes(from);

  auto* animation = new QVariantAnimation(splitter);
  animation->setDuration(kSwapAnimationMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QSplitter* target = splitter;
  connect(animation, &QVariantAnimation::valueChanged, target, [target, from, to](const QVariant& value) {
    const double t = value.toDouble();
    QList<int> sizes;
    sizes.reserve(from.size());
    for (int i = 0; i < from.size(); ++i) sizes.append(static_cast<int>((to[i] - from[i]) * t + from[i]));
    target->setSizes(sizes);
  });
  connect(animation, &QVariantAnimation::finished, this, [this, animation] {
    if (sizeAnimation == animation) sizeAnimation = nullptr;
    animation->deleteLater();
  });
  sizeAnimation = animation;
  animation->start();
}

}  // namespace ks
