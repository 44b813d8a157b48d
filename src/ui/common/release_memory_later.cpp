#include "ui/common/release_memory_later.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "util/memory_release.h"

namespace ks {
namespace {

void ReleaseSoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    ReturnFreedMemoryToSystem();
    return;
  }
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kMemoryReleaseDelayMs);
    QObject::connect(timer, &QTimer::timeout, [] { ReturnFreedMemoryToSystem(); });
  }
  timer->start();  // a later request moves the release on
}

class ReleaseMarker : public QObject {
 public:
  using QObject::QObject;
  ~ReleaseMarker() override { ReleaseSoon(); }
};

}  // namespace

void ReleaseMemoryAfterPendingDeletions(QObject* owner) { (new ReleaseMarker(owner))->deleteLater(); }

}  // namespace ks
