#pragma once

class QObject;

namespace ks {

// Returns freed memory to the system once the objects whose deletion has been asked for by
// now (deleteLater) are gone: deferred deletions run in the order they were asked for, so a
// marker deleted after them comes last. The marker belongs to `owner` and goes with it.
void ReleaseMemoryAfterPendingDeletions(QObject* owner);

}  // namespace ks
