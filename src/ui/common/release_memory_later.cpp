#include "ui/common/release_memory_later.h"

#include <QCoreApplication>
#include <QFont>
#include <QObject>
#include <QPixmapCache>
#include <QPointer>
#include <QTimer>

#include "util/memory_release.h"

namespace ks {
namespace {

bool cachesToDrop = false;  // a request since the last release asked for the caches to go

// Qt keeps every font it has loaded (engines, glyph caches, the open font file) until the
// application ends; fonts still in use are kept alive by their users and found again.
void DropDrawingCaches() {
  QPixmapCache::clear();
  QFont::cleanup();
}

QPointer<QTimer> timer;

void ReleaseSoon(bool dropCaches) {
  cachesToDrop = cachesToDrop || dropCaches;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    ReturnFreedMemoryToSystem();
    return;
  }
  if (!timer) {
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kMemoryReleaseDelayMs);
    QObject::connect(timer, &QTimer::timeout, [] {
      if (cachesToDrop) DropDrawingCaches();
      cachesToDrop = false;
      ReturnFreedMemoryToSystem();
    });
  }
  timer->start();  // a later request moves the release on
}

class ReleaseMarker : public QObject {
 public:
  ReleaseMarker(QObject* owner, bool dropCaches) : QObject(owner), dropCaches_(dropCaches) {}
  ~ReleaseMarker() override { ReleaseSoon(dropCaches_); }

 private:
  const bool dropCaches_;
};

}  // namespace

void ReleaseMemoryAfterPendingDeletions(QObject* owner) { (new ReleaseMarker(owner, false))->deleteLater(); }

void ReleaseMemoryAndCachesAfterPendingDeletions(QObject* owner) {
  (new ReleaseMarker(owner, true))->deleteLater();
}

void HoldPendingMemoryRelease() {
  cachesToDrop = false;
  if (timer) timer->stop();
}

bool MemoryReleasePending() { return timer && timer->isActive(); }

}  // namespace ks
