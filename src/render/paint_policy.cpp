#include "render/paint_policy.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>

namespace ks {
namespace {

const char* const kKeeperName = "ks_paint_policy";

class PolicyKeeper : public QObject {
 public:
  explicit PolicyKeeper(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QLatin1String(kKeeperName));
    widget->installEventFilter(this);
  }

  const PaintPolicy& Policy() const { return policy_; }

  void SetPolicy(const PaintPolicy& policy) {
    const bool repaint = repaintOnColour_ && policy.backdrop != policy_.backdrop;
    policy_ = policy;
    repaintOnColour_ = true;
    if (policy_.backdrop.isValid()) {
      ClaimOpaque();
    } else if (widget_->testAttribute(Qt::WA_OpaquePaintEvent)) {
      widget_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    if (widget_->testAttribute(Qt::WA_StaticContents) != policy_.keepsPixels) {
      widget_->setAttribute(Qt::WA_StaticContents, policy_.keepsPixels);
    }
    if (repaint) widget_->update();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_) return false;
    switch (event->type()) {
      case QEvent::Paint:
        if (policy_.backdrop.isValid()) {
          QPainter painter(widget_);
          painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), policy_.backdrop);
        }
        break;
      case QEvent::Resize:
        if (policy_.repaintsGrowth) RepaintGrowth(*static_cast<QResizeEvent*>(event));
        break;
      case QEvent::Show:
      case QEvent::StyleChange:
        // The application's style sheet makes every background transparent, and polishing a
        // widget with it clears the opaque flag. A widget is polished before it is shown (the
        // polish runs inside the widget's own handling of its Polish event, after this
        // filter) and before a style change is announced: claim the flag again then.
        if (policy_.backdrop.isValid()) ClaimOpaque();
        break;
      default: break;
    }
    return false;
  }

 private:
  void ClaimOpaque() {
    if (!widget_->testAttribute(Qt::WA_OpaquePaintEvent)) widget_->setAttribute(Qt::WA_OpaquePaintEvent);
  }

  void RepaintGrowth(const QResizeEvent& resize) {
    const QSize before = resize.oldSize();
    const QSize now = resize.size();
    if (!before.isValid() || before.width() != now.width()) {
      widget_->update();
    } else if (before.height() != now.height()) {
      const int top = std::max(0, std::min(before.height(), now.height()) - policy_.edgeBand);
      widget_->update(0, top, now.width(), std::max(before.height(), now.height()) - top);
    }
  }

  QWidget* widget_;
  PaintPolicy policy_;
  bool repaintOnColour_ = false;  // the first policy paints nothing the widget has not yet drawn
};

PolicyKeeper* KeeperOf(const QWidget* widget) {
  return widget->findChild<PolicyKeeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
}

}  // namespace

void ApplyPaintPolicy(QWidget* widget, const PaintPolicy& policy) {
  PolicyKeeper* keeper = KeeperOf(widget);
  if (keeper == nullptr) keeper = new PolicyKeeper(widget);
  keeper->SetPolicy(policy);
}

PaintPolicy PaintPolicyOf(const QWidget* widget) {
  const PolicyKeeper* keeper = KeeperOf(widget);
  return keeper != nullptr ? keeper->Policy() : PaintPolicy();
}

}  // namespace ks
