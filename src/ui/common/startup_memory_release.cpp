/*
 * Waits for the widget's first paint and the first listing, in either order, then starts one
 * delayed release. Both paths set their flag and run the same check, and scheduled_ keeps a later
 * call from starting a second timer.
 */
#include "ui/common/startup_memory_release.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/common/release_memory_later.h"
#include "util/memory_release.h"

namespace ks {

StartupMemoryRelease::StartupMemoryRelease(QWidget* painted, std::function<void()> release)
    : QObject(painted),
      painted_widget_(painted),
      release_(release ? std::move(release) : &ReleaseMemoryAndCachesNow) {
  painted_widget_->installEventFilter(this);
}

void StartupMemoryRelease::ListingShown() {
  listed_ = true;
  ReleaseWhenBothHappened();
}

bool StartupMemoryRelease::eventFilter(QObject* watched, QEvent* event) {
  // The paint event comes before the painting; the release waits for a later turn anyway.
  if (watched == painted_widget_ && event->type() == QEvent::Paint) {
    painted_ = true;
    painted_widget_->removeEventFilter(this);
    ReleaseWhenBothHappened();
  }
  return false;
}

void StartupMemoryRelease::ReleaseWhenBothHappened() {
  if (!painted_ || !listed_ || scheduled_) return;
  scheduled_ = true;
  // With `this` as context, the pending call is dropped if the object is destroyed first.
  QTimer::singleShot(kStartupReleaseDelayMs, this, [this] {
    release_();
    KeepLargeBlocksInTheHeap();
  });
}

}  // namespace ks
