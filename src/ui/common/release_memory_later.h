#pragma once

class QObject;

namespace ks {

// How long freed memory waits before it goes back to the system (see below).
constexpr int kMemoryReleaseDelayMs = 2000;

// Returns freed memory to the system once the objects whose deletion has been asked for by
// now (deleteLater) are gone: deferred deletions run in the order they were asked for, so a
// marker deleted after them comes last. The marker belongs to `owner` and goes with it.
// Giving memory back walks the whole heap (tens of milliseconds with a long conversation
// open), so it happens kMemoryReleaseDelayMs later, while the user reads, not while a
// conversation opens or the last frames of a reply are drawn; requests that follow each
// other closely give memory back once.
void ReleaseMemoryAfterPendingDeletions(QObject* owner);

// As above, and the caches of what was drawn go first: the fonts no shown text uses any more
// (with their shaped and drawn glyphs and their mapped font files) and cached pictures. For
// the moment a conversation is closed: its headings, code and tables are not drawn again
// soon, and whatever is drawn next finds its fonts again in a few milliseconds.
void ReleaseMemoryAndCachesAfterPendingDeletions(QObject* owner);

// Gives back at once what a release asked for above would, caches included, and serves a
// release still waiting: for the moment start-up is over (see StartupMemoryRelease).
void ReleaseMemoryAndCachesNow();
// A release still waiting is held until the next request, and the drawing caches stay: for a
// reply that starts to stream, whose frames would otherwise load its fonts again and wait for
// the heap walk. The reply's end asks for a release again.
void HoldPendingMemoryRelease();
// Whether a release is waiting for its moment.
bool MemoryReleasePending();

}  // namespace ks
