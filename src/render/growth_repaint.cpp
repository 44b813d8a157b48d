#include "render/growth_repaint.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>

namespace ks {
namespace {

class GrowthRepaintFilter : public QObject {
 public:
  GrowthRepaintFilter(QWidget* widget, int edgeBand) : QObject(widget), widget_(widget), edgeBand_(edgeBand) {
    widget->installEventFilter(this);
    widget->setAttribute(Qt::WA_StaticContents);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::Resize) return false;
    const auto* resize = static_cast<QResizeEvent*>(event);
    const QSize before = resize->oldSize();
    const QSize now = resize->size();
    if (!before.isValid() || before.width() != now.width()) {
      widget_->update();
    } else if (before.height() != now.height()) {
      const int top = std::max(0, std::min(before.height(), now.height()) - edgeBand_);
      widget_->update(0, top, now.width(), std::max(before.height(), now.height()) - top);
    }
    return false;
  }

 private:
  QWidget* widget_;
  int edgeBand_;
};

}  // namespace

void RepaintOnlyGrowth(QWidget* widget, int edgeBand) { new GrowthRepaintFilter(widget, edgeBand); }

}  // namespace ks
