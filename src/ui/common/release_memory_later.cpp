#include "ui/common/release_memory_later.h"

#include <QObject>

#include "util/memory_release.h"

namespace ks {
namespace {

class ReleaseMarker : public QObject {
 public:
  using QObject::QObject;
  ~ReleaseMarker() override { ReturnFreedMemoryToSystem(); }
};

}  // namespace

void ReleaseMemoryAfterPendingDeletions(QObject* owner) { (new ReleaseMarker(owner))->deleteLater(); }

}  // namespace ks
