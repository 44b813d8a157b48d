#include "ui/settings/reveal_toggle.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ks {

namespace {

// An eye drawn in the field's text colour; crossed out while the text is hidden.
QIcon EyeIcon(bool crossed) {
  constexpr int kSize = 32;  // drawn large, shown at the field's icon size
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xA9, 0xB2, 0xBD), 2.4));
  QPainterPath lids;
  lids.moveTo(3, 16);
  lids.quadTo(16, 3, 29, 16);
  lids.quadTo(16, 29, 3, 16);
  p.drawPath(lids);
  p.setBrush(QColor(0xA9, 0xB2, 0xBD));
  p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  if (crossed) p.drawLine(QPointF(6, 27), QPointF(26, 5));
  return QIcon(pixmap);
}

}  // namespace

QAction* AddRevealToggle(QLineEdit* edit) {
  auto* action = edit->addAction(EyeIcon(true), QLineEdit::TrailingPosition);
  action->setCheckable(true);
  action->setToolTip("显示");
  QObject::connect(action, &QAction::toggled, edit, [edit, action](bool shown) {
    edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    action->setIcon(EyeIcon(!shown));
    action->setToolTip(shown ? "隐藏" : "显示");
  });
  return action;
}

}  // namespace ks
