/*
 * Runs widgets in a Qt application that counts events and painted pixels and times the outermost
 * deliveries. The counter in `notify` drives `RunToIdle`, which repeats event-loop passes until
 * one leaves it unchanged and no short timer is active. A benchmark therefore needs a
 * `BenchApplication` before it builds a `MessageList` or runs the loop.
 */
#include "widget_harness.h"

#include <QEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "config/app_config.h"

#include "bench_stats.h"
#include "resources/assets.h"
#include "theme/theme.h"
#include "util/memory_release.h"

namespace ks::bench {

namespace {

// The allocator as the program has it once its start-up is over, the phase these
// benchmarks measure.
int& PrepareEnvironment(int& argc) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  KeepLargeBlocksInTheHeap();
  return argc;
}

}  // namespace

// `PrepareEnvironment` runs as the base-class argument because QApplication picks its platform
// while constructing; the body would be too late.
BenchApplication::BenchApplication(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv) {
  setApplicationName("Kestrane");
  setOrganizationName("Kestrane");
  EnsureAssets();
  setFont(AppFont());
  setPalette(AppPalette());
  setStyleSheet(QString::fromUtf8(kAppStyleSheet));
}

bool BenchApplication::notify(QObject* receiver, QEvent* event) {
  ++delivered_;
  if (event->type() == QEvent::Paint) {
    const QRegion& region = static_cast<QPaintEvent*>(event)->region();
    // A region's rectangles don't overlap, so their areas add up: 100x20 plus 50x10 gives 2500.
    for (const QRect& r : region) {
      paintedPixels_ += static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height());
    }
    if (onPaint) onPaint(receiver, region);
  }
  // An event sent from inside a handler is already within the outer delivery's time; reporting it
  // too would count that time twice.
  if (!onDelivered || depth_ > 0) {
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    return result;
  }
  Delivery delivery{receiver, receiver->metaObject()->className(), nullptr, event->type(), 0, 0};
  if (const QObject* parent = receiver->parent()) delivery.parentClass = parent->metaObject()->className();
  delivery.startMs = NowMs();
  ++depth_;
  const bool result = QApplication::notify(receiver, event);
  --depth_;
  delivery.endMs = NowMs();
  onDelivered(delivery);
  return result;
}

namespace {

// A running frame-rate timer (the list's scroll easing, for instance) means work is still
// being done a frame at a time, although a single pass may find nothing to do.
bool FrameTimerRunning() {
  for (QWidget* w : QApplication::allWidgets()) {
    for (const QTimer* t : w->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
      // Slower timers, say 500 ms, don't hold up idleness; zero-interval ones do.
      if (t->isActive() && t->interval() <= 20) return true;
    }
  }
  return false;
}

}  // namespace

void RunToIdle() {
  auto* app = static_cast<BenchApplication*>(QCoreApplication::instance());
  for (;;) {
    const std::uint64_t before = app->Delivered();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // `processEvents` alone can leave `deleteLater` objects waiting, so they are flushed here;
    // these deliveries count too and force another pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (app->Delivered() != before) continue;
    if (!FrameTimerRunning()) return;
    // Yields between polls; a frame timer that never stops keeps this loop from returning.
    QThread::usleep(1000);
  }
}

MessageList::MessageList(int width, int height) {
  area = new QScrollArea();
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  host = new QWidget(area);
  column = new QVBoxLayout(host);
  column->setContentsMargins(4, 6, 8, 6);
  column->setSpacing(10);
  column->addStretch(1);
  area->setWidget(host);
  area->resize(width, height);
  area->show();
}

// The host, its layout and the added bubbles go with the area through Qt parentage.
MessageList::~MessageList() { delete area; }

// Inserts before the trailing stretch: with two bubbles the count is 3, so the new one gets index
// 2.
void MessageList::Add(QWidget* bubble) { column->insertWidget(column->count() - 1, bubble); }

void MessageList::FollowBottom() {
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(bar->maximum());
}

std::string Argument(int argc, char** argv, const std::string& name, const std::string& fallback) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Matches only at the start, and the first match wins; `--name=` yields an empty string, not
    // the fallback.
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  return fallback;
}

AppConfig BenchConfig(const std::string& baseUrl) {
  AppConfig config;
  AiProfile profile;
  profile.name = "bench";
  profile.base_url = baseUrl;
  profile.model = "bench-model";
  profile.api_key = "sk-bench";
  config.profiles = {profile};
  config.active_profile = 0;
  config.ApplyActiveProfile();
  return config;
}

}  // namespace ks::bench
