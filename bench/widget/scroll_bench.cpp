// B6: scrolling the 400-message conversation of B2 from its bottom to its top in wheel
// steps, as a mouse wheel does, in the chat panel of the real main window (1440 × 920).
// The older bubbles start as placeholders and are built on the way. A frame is one wheel
// step: the time the GUI thread is busy from the wheel event until the window has painted
// (the scroll, the bubbles built, layout and the paint), summed from the outermost event
// deliveries. Work the list does after that paint, before the next step (bubbles built
// ahead while the loop is idle), is timed turn by turn: each such turn could hold up the
// next frame, so the longest counts as a frame too. Reports p50, p99 and max of the frames,
// how many went over 8 ms, the longest turn between frames and how many bubbles were built.
//
// Options: --messages=400 --reply-bytes=2048
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "render/message_bubble.h"
#include "session_fixtures.h"
#include "ui/chat/chat_panel.h"
#include "ui/window/main_window.h"
#include "widget_harness.h"

namespace ks::bench {
namespace {

constexpr int kWheelNotch = 120;  // one notch of a mouse wheel
constexpr int kMaxSteps = 20000;

QScrollArea* MessageArea(ChatPanel* chat) {
  for (QScrollArea* area : chat->findChildren<QScrollArea*>()) {
    if (area->widget() != nullptr && area->widget()->parentWidget() == area->viewport()) return area;
  }
  return nullptr;
}

struct Scroll {
  std::vector<double> frames;
  double longestTurn = 0;  // between a frame's paint and the next wheel step
  std::string longestTurnWhat;
  long long built = 0;
};

bool ScrollToTop(MainWindow& window, Scroll& out) {
  QScrollArea* area = MessageArea(window.Chat());
  if (area == nullptr) return false;
  QScrollBar* bar = area->verticalScrollBar();
  QWidget* viewport = area->viewport();
  auto* app = static_cast<BenchApplication*>(QCoreApplication::instance());
  double busy = 0;
  bool painted = false;
  app->onDelivered = [&](const BenchApplication::Delivery& d) {
    const double took = d.endMs - d.startMs;
    if (painted) {
      if (took > out.longestTurn) {
        out.longestTurn = took;
        out.longestTurnWhat =
            std::string(d.receiverClass) + " event " + std::to_string(static_cast<int>(d.type));
      }
      return;
    }
    busy += took;
    painted = d.type == QEvent::UpdateRequest && d.receiver == &window;
  };
  const auto before = window.Chat()->findChildren<MessageBubble*>().size();
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  for (int step = 0; step < kMaxSteps && bar->value() > 0; ++step) {
    busy = 0;
    painted = false;
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, kWheelNotch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    RunToIdle();
    out.frames.push_back(busy);
  }
  app->onDelivered = nullptr;
  out.built = static_cast<long long>(window.Chat()->findChildren<MessageBubble*>().size() - before);
  return bar->value() == 0;
}

int Run(int argc, char** argv, const std::string& dataRoot) {
  const int count = std::stoi(Argument(argc, argv, "messages", "400"));
  const auto replyBytes = static_cast<std::size_t>(std::stoi(Argument(argc, argv, "reply-bytes", "2048")));
  WriteLongConversationData(dataRoot, count, replyBytes);

  MainWindow window;
  window.show();
  RunToIdle();
  QComboBox* selector = window.Chat()->findChildren<QComboBox*>().value(0);
  // The saved conversations are listed beside the window's first paint.
  for (int wait = 0; wait < 5000 && selector != nullptr && selector->count() < 2; ++wait) {
    QThread::msleep(1);
    RunToIdle();
  }
  if (selector == nullptr || selector->count() < 2) {
    std::fprintf(stderr, "the stored conversation is not listed\n");
    return 1;
  }
  selector->setCurrentIndex(1);
  emit selector->activated(1);
  RunToIdle();

  Scroll scroll;
  if (!ScrollToTop(window, scroll)) {
    std::fprintf(stderr, "the list did not reach its top\n");
    return 1;
  }
  long long over = 0;
  for (double f : scroll.frames) over += f > 8.0 ? 1 : 0;
  const double longest = std::max(Max(scroll.frames), scroll.longestTurn);
  std::printf(
      "%zu wheel steps, %lld bubbles built on the way: frame p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
      "mean %.2f ms; %lld frames over 8 ms; longest turn between frames %.2f ms (%s)\n",
      scroll.frames.size(), scroll.built, Percentile(scroll.frames, 0.5), Percentile(scroll.frames, 0.99),
      Max(scroll.frames), Mean(scroll.frames), over, scroll.longestTurn, scroll.longestTurnWhat.c_str());
  PrintFigure("b6_steps", static_cast<double>(scroll.frames.size()));
  PrintFigure("b6_p50_ms", Percentile(scroll.frames, 0.5));
  PrintFigure("b6_p99_ms", Percentile(scroll.frames, 0.99));
  PrintFigure("b6_max_ms", longest);
  PrintFigure("b6_turn_max_ms", scroll.longestTurn);
  PrintFigure("b6_over_8ms", static_cast<double>(over));
  return 0;
}

}  // namespace
}  // namespace ks::bench

int main(int argc, char** argv) {
  ks::bench::ScratchDir data("ks-bench-scroll");
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ks::bench::BenchApplication app(argc, argv);
  return ks::bench::Run(argc, argv, data.Path());
}
