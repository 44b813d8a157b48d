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

QPointer<QTimer> releaseTimer;

void Release() {
  if (releaseTimer) releaseTimer->stop();
  if (cachesToDrop) DropDrawingCaches();
  cachesToDrop = false;
  ReturnFreedMemoryToSystem();
}

void ReleaseSoon(bool dropCaches) {
  cachesToDrop = cachesToDrop || dropCaches;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    Release();
    return;
  }
  if (!releaseTimer) {
    releaseTimer = new QTimer(app);
    releaseTimer->setSingleShot(true);
    releaseTimer->setInterval(kMemoryReleaseDelayMs);
    QObject::connect(releaseTimer, &QTimer::timeout, &Release);
  }
  releaseTimer->start();  // a later request moves the release on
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

void ReleaseMemoryAndCachesNow() {
  cachesToDrop = true;
  Release();
}

void HoldPendingMemoryRelease() {
  cachesToDrop = false;
  if (releaseTimer) releaseTimer->stop();
}

bool MemoryReleasePending() { return releaseTimer && releaseTimer->isActive(); }

}  // namespace ks
