#pragma once

// The timing harness for the widget figures: the real widgets on Qt's offscreen platform
// (unless the environment chose another), the program's font, palette and style sheet,
// and an event loop that is run until it has nothing left to do.

#include <QApplication>
#include <QEvent>
#include <cstdint>
#include <functional>
#include <string>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ks {
struct AppConfig;
}

namespace ks::bench {

// Counts every event it delivers, so RunToIdle can tell a pass that did nothing, and can
// report how long each outermost delivery took (the time the GUI thread was busy).
class BenchApplication : public QApplication {
 public:
  BenchApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  std::uint64_t Delivered() const { return delivered_; }
  // Pixels painted so far, summed over every widget's paint (a pixel painted by a widget
  // and by its parent counts twice): how much a frame redraws, independent of the
  // machine's speed.
  std::uint64_t PaintedPixels() const { return paintedPixels_; }

  // One outermost delivery. The receiver may have deleted itself while handling the event
  // (a single-shot timer does), so it is kept only as an identity to compare against;
  // its class names are read before delivery.
  struct Delivery {
    const QObject* receiver;
    const char* receiverClass;
    const char* parentClass;  // nullptr when the receiver has no parent
    QEvent::Type type;
    double startMs;
    double endMs;
  };
  // Called after every outermost delivery, with its start and end (NowMs).
  std::function<void(const Delivery&)> onDelivered;
  // Called for every paint event, before it is delivered (diagnostics).
  std::function<void(QObject* receiver, const QRegion& region)> onPaint;

 private:
  std::uint64_t delivered_ = 0;
  std::uint64_t paintedPixels_ = 0;
  int depth_ = 0;
};

// Runs the event loop (posted events, layout requests, paints, zero-delay timers, deferred
// deletions) until one whole pass delivers no event at all and no frame-rate timer (16 ms
// animation steps such as the list's scroll easing) is running any more.
void RunToIdle();

// A message list built like the chat panel's: a scroll area without a frame or horizontal
// scroll bar holding a column of bubbles (margins 4, 6, 8, 6, spacing 10) above a stretch.
struct MessageList {
  QScrollArea* area = nullptr;
  QWidget* host = nullptr;
  QVBoxLayout* column = nullptr;

  MessageList(int width, int height);
  ~MessageList();
  void Add(QWidget* bubble);
  // Scrolls to the end, as the panel does while it follows a streamed reply.
  void FollowBottom();
};

// A configuration whose one active profile talks to the loopback service at `baseUrl`.
AppConfig BenchConfig(const std::string& baseUrl);

// Value of `--name=value` among the arguments, else `fallback`.
std::string Argument(int argc, char** argv, const std::string& name, const std::string& fallback);

}  // namespace ks::bench
