#include "render/opaque_backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace ks {
namespace {

const char* const kFilterName = "ks_opaque_backdrop";

class BackdropFilter : public QObject {
 public:
  BackdropFilter(QWidget* widget, const QColor& colour) : QObject(widget), widget_(widget), colour_(colour) {
    setObjectName(QLatin1String(kFilterName));
    widget->installEventFilter(this);
    ClaimOpaque();
  }

  void SetColour(const QColor& colour) {
    colour_ = colour;
    ClaimOpaque();
    widget_->update();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_) return false;
    if (event->type() == QEvent::Paint) {
      QPainter painter(widget_);
      painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), colour_);
    } else if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange) {
      // The application's style sheet makes every background transparent, and polishing a
      // widget with it clears the opaque flag. A widget is polished before it is shown (the
      // polish runs inside the widget's own handling of its Polish event, after this
      // filter) and before a style change is announced: claim the flag again then.
      ClaimOpaque();
    }
    return false;
  }

 private:
  void ClaimOpaque() {
    if (!widget_->testAttribute(Qt::WA_OpaquePaintEvent)) widget_->setAttribute(Qt::WA_OpaquePaintEvent);
  }

  QWidget* widget_;
  QColor colour_;
};

}  // namespace

void SetOpaqueBackdrop(QWidget* widget, const QColor& colour, bool staticContents) {
  auto* filter = widget->findChild<BackdropFilter*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly);
  if (colour.isValid()) {
    if (filter != nullptr) filter->SetColour(colour);
    else new BackdropFilter(widget, colour);
  } else if (filter != nullptr) {
    delete filter;
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    widget->update();
  }
  widget->setAttribute(Qt::WA_StaticContents, staticContents && colour.isValid());
}

}  // namespace ks
