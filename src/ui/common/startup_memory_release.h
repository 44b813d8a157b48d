#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace ks {

// How long after start-up is over its leftovers go back to the system: the turn that painted
// the window and the frames right after it are not made longer by it.
constexpr int kStartupReleaseDelayMs = 100;

// Start-up leaves memory behind that nothing uses afterwards: the heap of building the
// window and of the first session listing, the fonts and glyphs only the building touched.
// Once the window has been painted and the first listing shown, whichever comes last, this
// gives it back once (ReleaseMemoryAndCachesNow), kStartupReleaseDelayMs later, instead of
// letting the process keep it until the next release some seconds on. `painted` is a widget
// drawn with the window's first frame; the object belongs to it.
class StartupMemoryRelease : public QObject {
 public:
  // `release` replaces the release itself (tests count it).
  explicit StartupMemoryRelease(QWidget* painted, std::function<void()> release = {});

  // The first session listing is in the selector.
  void ListingShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReleaseWhenBothHappened();

  QWidget* const painted_widget_;
  const std::function<void()> release_;
  bool painted_ = false;
  bool listed_ = false;
  bool scheduled_ = false;
};

}  // namespace ks
