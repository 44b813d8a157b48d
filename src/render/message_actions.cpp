/*
 * Builds a row of icon buttons and reports a click on one through a single signal, Chosen, that
 * carries the button's action. Each button keeps its action, which picks the icon it paints, and
 * Button() finds a button by it. The row carries out nothing itself; whoever connects to Chosen
 * does.
 */
#include "render/message_actions.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "theme/palette.h"

namespace ks {
namespace {

constexpr int kButtonSide = 22;
constexpr int kRowPadding = 2;

// A small square button that draws its own line icon, in the muted colour of the code
// blocks' copy button and brighter under the pointer or with the keyboard on it.
class ActionButton : public QAbstractButton {
 public:
  // The button has no text, so the tip doubles as the name screen readers announce.
  ActionButton(MessageAction action, const QString& tip, QWidget* parent)
      : QAbstractButton(parent), action_(action) {
    setToolTip(tip);
    setAccessibleName(tip);
    setFixedSize(kButtonSide, kButtonSide);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
  }
  MessageAction Action() const { return action_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lit covers pointer, focus and press alike; a press only deepens the fill, from alpha 22 to
    // 40.
    const bool lit = underMouse() || hasFocus() || isDown();
    if (lit) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
      // The half-pixel inset centres a one-pixel outline on whole pixels; the fill uses the same
      // shape, so it matches the focus ring below.
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (hasFocus()) {
      p.setPen(QPen(palette::Colour(palette::kCodeLanguage), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    p.setPen(QPen(palette::Colour(lit ? palette::kCodeCopyHover : palette::kCodeCopy), 1.4, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    // With the pointer over it but no focus, the fill's brush is still set here and would fill the
    // icon's closed shapes.
    p.setBrush(Qt::NoBrush);
    // On a 22-pixel button this moves the origin by (22 - 14) / 2 = 4 pixels each way.
    p.translate((width() - 14) / 2.0, (height() - 14) / 2.0);  // icons are drawn on 14 x 14
    switch (action_) {
      case MessageAction::kCopy:
        p.drawRoundedRect(QRectF(4.5, 4.5, 8.5, 9), 1.5, 1.5);
        p.drawPolyline(QPolygonF({{2, 10.5}, {1, 10.5}, {1, 1}, {9.5, 1}, {9.5, 2}}));
        break;
      case MessageAction::kEdit: {
        QPainterPath pencil;
        pencil.moveTo(2, 12);
        pencil.lineTo(2.6, 9.2);
        pencil.lineTo(10, 1.8);
        pencil.lineTo(12.2, 4);
        pencil.lineTo(4.8, 11.4);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(8.6, 3.2), QPointF(10.8, 5.4));
        break;
      }
      case MessageAction::kDelete:
        p.drawLine(QPointF(1, 3), QPointF(13, 3));
        p.drawPolyline(QPolygonF({{5, 3}, {5, 1}, {9, 1}, {9, 3}}));
        p.drawPolyline(QPolygonF({{2.5, 3}, {3.5, 13}, {10.5, 13}, {11.5, 3}}));
        p.drawLine(QPointF(5.8, 5.5), QPointF(6, 10.5));
        p.drawLine(QPointF(8.2, 5.5), QPointF(8, 10.5));
        break;
    }
  }
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  MessageAction action_;
};

}  // namespace

MessageActions::MessageActions(bool userMessage, QWidget* parent) : QWidget(parent) {
  setObjectName("MessageActions");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
  row->setSpacing(1);
  const struct {
    MessageAction action;
    const char* tip;
  } buttons[] = {
      {MessageAction::kCopy, userMessage ? "复制这条消息（Markdown 原文）" : "复制回答（Markdown 原文）"},
      {MessageAction::kEdit, "编辑后重新发送"},
      {MessageAction::kDelete, userMessage ? "删除这条提问和它的回答" : "删除这条回答"},
  };
  for (const auto& b : buttons) {
    // A reply's row gets no edit button, so Button(kEdit) returns null there.
    if (b.action == MessageAction::kEdit && !userMessage) continue;
    auto* button = new ActionButton(b.action, QString::fromUtf8(b.tip), this);
    const MessageAction action = b.action;
    connect(button, &QAbstractButton::clicked, this, [this, action] { emit Chosen(action); });
    row->addWidget(button);
  }
  // No layout places this row, so it sizes itself: two buttons give 2 * 22 + 1 + 2 * 2 = 49 pixels
  // across, three give 72.
  adjustSize();
}

QAbstractButton* MessageActions::Button(MessageAction action) const {
  // ActionButton declares no Q_OBJECT, so this search matches any QAbstractButton below the row;
  // each button added here must be an ActionButton for Action() to be valid.
  for (auto* b : findChildren<ActionButton*>()) {
    if (b->Action() == action) return b;
  }
  return nullptr;
}

// A small dark pill, so the text it floats over does not show through the icons.
void MessageActions::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette::Colour(palette::kLine), 1));
  p.setBrush(palette::Colour(palette::kCodePage));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

}  // namespace ks
