// B2: opening a stored conversation of 400 messages (questions and replies of about 2 KB in
// turn) in the chat panel of the real main window: time from choosing it in the session
// selector (SwitchSession) until the window has painted it (the figure: what the user
// waits for), and until the loop is idle with everything laid out (bubbles the list builds
// ahead while idle included); the resident memory of the process afterwards. One measurement per process, so
// memory is that of a program that has opened this one conversation.
//
// Options: --messages=400 --reply-bytes=2048
#include <QComboBox>
#include <QThread>
#include <cstdio>
#include <string>

#include "bench_stats.h"
#include "render/message_bubble.h"
#include "session_fixtures.h"
#include "ui/chat/chat_panel.h"
#include "ui/window/main_window.h"
#include "widget_harness.h"

namespace ks::bench {
namespace {

int Run(int argc, char** argv, const std::string& dataRoot) {
  const int count = std::stoi(Argument(argc, argv, "messages", "400"));
  const auto replyBytes = static_cast<std::size_t>(std::stoi(Argument(argc, argv, "reply-bytes", "2048")));
  WriteLongConversationData(dataRoot, count, replyBytes);

  MainWindow window;
  window.show();
  RunToIdle();
  const double before = ResidentMiB();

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
  auto* app = static_cast<BenchApplication*>(QCoreApplication::instance());
  double paintedAt = 0;
  app->onDelivered = [&](const BenchApplication::Delivery& d) {
    if (paintedAt == 0 && d.type == QEvent::UpdateRequest && d.receiver == &window) paintedAt = d.endMs;
  };
  const double start = NowMs();
  selector->setCurrentIndex(1);
  emit selector->activated(1);
  RunToIdle();
  const double idleMs = NowMs() - start;
  app->onDelivered = nullptr;
  const double openMs = paintedAt - start;
  const double after = ResidentMiB();
  if (static_cast<int>(window.Chat()->Messages().size()) != count) {
    std::fprintf(stderr, "opened %zu messages instead of %d\n", window.Chat()->Messages().size(), count);
    return 1;
  }
  const auto built = window.Chat()->findChildren<MessageBubble*>().size();
  std::printf(
      "opened %d messages, painted after %.1f ms, idle after %.1f ms (%lld bubbles built); resident %.1f MiB "
      "before, %.1f MiB after\n",
      count, openMs, idleMs, static_cast<long long>(built), before, after);
  PrintFigure("b2_open_ms", openMs);
  PrintFigure("b2_idle_ms", idleMs);
  PrintFigure("b2_rss_mb", after);
  return 0;
}

}  // namespace
}  // namespace ks::bench

int main(int argc, char** argv) {
  ks::bench::ScratchDir data("ks-bench-open");
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ks::bench::BenchApplication app(argc, argv);
  return ks::bench::Run(argc, argv, data.Path());
}
