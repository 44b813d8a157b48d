// B1 and B1n: a long reply streamed through the real chat panel. A loopback service sends
// the whole reply as chat-completion chunks at once and then keeps the response open, so
// the panel's typewriter reveals it at its full pace (24 UTF-16 code units every 16 ms)
// from the first tick to the last. One tick is one firing of the panel's 16 ms timer that
// shows more text (DrainStream, RevealStep, MessageBubble::SetText) together with all the
// other work the GUI thread does until the next such tick (layout, painting, the list's
// scroll easing): the time the thread is busy per frame. When everything is shown the run
// is stopped ("停止"), which finishes the bubble; that last render is reported on its own,
// as its total and as the longest single turn of the GUI thread from the click until the
// thread is idle (B1f: the click's own handling, or anything it queued), the frame the user
// would see stall at the moment the reply ends.
// Then the same text the naive way: one QTextBrowser given the whole text with setMarkdown
// at every tick (sampled on every n-th tick, which keeps the run short and the mean fair).
//
// M2 (--math): a math-heavy reply instead (GenerateMathReply, 50 KB unless --kb says
// otherwise), streamed the same way; its figures are printed as m2_*, without the naive run.
//
// Options: --kb=200 --code-blocks=60 --tables=10 --runs=1 --naive-every=200 --math
//          --saved=0 (saved conversations in the data folder, as a user who has many: the
//          end of a reply saves the conversation and lists it on top; with it, only the end
//          of the reply is reported, as b1s_*)
// With KS_BENCH_PAINT_LOG=1 in the environment, every tick over the frame budget is listed
// with the widgets painted in it and the moves and resizes delivered in it: the first place
// to look when a change makes frames slower. Each listed tick gives its start on the
// monotonic clock, to find its samples in a profile recorded with `perf record -k
// CLOCK_MONOTONIC`. With KS_BENCH_PERF_CTL naming the control FIFO of `perf record
// --control=fifo:<fifo> -D -1`, only the end of the reply is recorded.
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_stats.h"
#include "config/app_config.h"
#include "math_reply_generator.h"
#include "reply_generator.h"
#include "session_fixtures.h"
#include "test_server.h"
#include "ui/chat/chat_panel.h"
#include "widget_harness.h"

namespace ks::bench {
namespace {

constexpr int kMaxRevealPerTick = 24;

// The whole reply as chunk objects in one piece, then a comment line every ten seconds so
// the connection is neither finished nor idle until the run stops it.
test::ScriptedResponse HeldOpenReply(const std::string& reply) {
  std::string events;
  Rng rng(9);
  for (std::size_t at = 0; at < reply.size();) {
    std::size_t end = std::min(reply.size(), at + static_cast<std::size_t>(rng.Between(2, 12)));
    while (end < reply.size() && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) ++end;
    const nlohmann::json chunk = {
        {"choices", {{{"index", 0}, {"delta", {{"content", reply.substr(at, end - at)}}}}}}};
    events += "data: " + chunk.dump() + "\n\n";
    at = end;
  }
  test::ScriptedResponse response;
  response.chunks.push_back(events);
  for (int i = 0; i < 360; ++i) response.chunks.push_back(": ping\n\n");
  response.pauseBetweenChunks = std::chrono::seconds(10);
  return response;
}

std::string ClassPath(const char* parentClass, const char* ownClass) {
  return parentClass == nullptr ? std::string(ownClass) : std::string(parentClass) + "/" + ownClass;
}

std::string WidgetName(const QObject* object) {
  const QObject* parent = object->parent();
  return ClassPath(parent != nullptr ? parent->metaObject()->className() : nullptr,
                   object->metaObject()->className());
}

std::string DeliveredName(const BenchApplication::Delivery& d) {
  return ClassPath(d.parentClass, d.receiverClass);
}

std::string RectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Notes every move and resize a widget receives into the current tick's log.
class GeometryLog : public QObject {
 public:
  explicit GeometryLog(std::vector<std::vector<std::string>>& log) : log_(log) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (log_.empty() || !watched->isWidgetType()) return false;
    if (event->type() == QEvent::Move) {
      const auto* move = static_cast<QMoveEvent*>(event);
      log_.back().push_back("  move " + WidgetName(watched) + " y " + std::to_string(move->oldPos().y()) +
                            " -> " + std::to_string(move->pos().y()));
    } else if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      log_.back().push_back(
          "  resize " + WidgetName(watched) + " " + std::to_string(resize->oldSize().width()) + "x" +
          std::to_string(resize->oldSize().height()) + " -> " + std::to_string(resize->size().width()) + "x" +
          std::to_string(resize->size().height()));
    }
    return false;
  }

 private:
  std::vector<std::vector<std::string>>& log_;
};

// Switches a waiting `perf record` on and off through its control FIFO, when there is one.
class ProfilerControl {
 public:
  ProfilerControl() {
    if (const char* path = std::getenv("KS_BENCH_PERF_CTL")) fifo_ = std::fopen(path, "w");
  }
  ~ProfilerControl() {
    if (fifo_ != nullptr) std::fclose(fifo_);
  }
  ProfilerControl(const ProfilerControl&) = delete;
  ProfilerControl& operator=(const ProfilerControl&) = delete;
  void Send(const char* command) {
    if (fifo_ == nullptr) return;
    std::fprintf(fifo_, "%s\n", command);
    std::fflush(fifo_);
  }

 private:
  std::FILE* fifo_ = nullptr;
};

QPushButton* ButtonWithText(QWidget* parent, const QString& text) {
  for (QPushButton* b : parent->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Where the time of one tick went: the reveal's own timer event, the paint of the window,
// and everything else the thread delivered before the next tick.
struct TickParts {
  double startMs = 0;  // monotonic
  double reveal = 0;
  double paint = 0;
  double other = 0;
  double pixels = 0;  // painted, all layers
};

struct StreamRun {
  std::vector<double> ticks;
  std::vector<TickParts> parts;
  std::vector<std::vector<std::string>> log;  // per tick, with KS_BENCH_PAINT_LOG
  double paintedPerTick = 0;                  // pixels, all layers
  double finishMs = 0;
  double finishLongestTurnMs = 0;
  bool ok = false;
};

StreamRun StreamThroughPanel(const std::string& reply, qsizetype total) {
  StreamRun run;
  test::TestServer server;
  server.SetResponse(HeldOpenReply(reply));
  AppConfig config = BenchConfig(server.Url("/v1"));

  ChatPanel panel(&config);
  panel.resize(860, 820);
  panel.show();
  RunToIdle();

  auto* app = static_cast<BenchApplication*>(QCoreApplication::instance());
  qsizetype shown = 0;
  bool done = false;
  double lastProgress = NowMs();
  std::uint64_t pixelsAtTick = 0;
  const bool logPaints = std::getenv("KS_BENCH_PAINT_LOG") != nullptr;
  GeometryLog geometryLog(run.log);
  if (logPaints) {
    app->installEventFilter(&geometryLog);
    app->onPaint = [&](QObject* receiver, const QRegion& region) {
      if (run.log.empty()) return;
      std::uint64_t pixels = 0;
      for (const QRect& r : region)
        pixels += static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height());
      run.log.back().push_back("  paint " + WidgetName(receiver) + " " + std::to_string(pixels) + " px in " +
                               RectText(region.boundingRect()));
    };
  }
  app->onDelivered = [&](const BenchApplication::Delivery& d) {
    const double start = d.startMs;
    const double end = d.endMs;
    if (done) return;
    if (d.type == QEvent::Timer) {
      const qsizetype now = panel.ShownReplyText().size();
      if (now != shown) {
        shown = now;
        lastProgress = end;
        run.ticks.push_back(end - start);
        run.parts.push_back(TickParts{start, end - start, 0, 0, 0});
        if (logPaints) run.log.emplace_back();
        pixelsAtTick = app->PaintedPixels();
        done = shown >= total;
        return;
      }
    }
    if (run.ticks.empty()) return;
    run.ticks.back() += end - start;
    (d.type == QEvent::UpdateRequest ? run.parts.back().paint : run.parts.back().other) += end - start;
    run.parts.back().pixels = static_cast<double>(app->PaintedPixels() - pixelsAtTick);
  };
  panel.findChild<QPlainTextEdit*>()->setPlainText(QString::fromStdString(GenerateQuestion(1)));
  const std::uint64_t paintedBefore = app->PaintedPixels();
  ButtonWithText(&panel, "发送")->click();
  while (!done && NowMs() - lastProgress < 60000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  app->onDelivered = nullptr;
  app->onPaint = nullptr;
  app->removeEventFilter(&geometryLog);
  if (!run.ticks.empty()) {
    run.paintedPerTick =
        static_cast<double>(app->PaintedPixels() - paintedBefore) / static_cast<double>(run.ticks.size());
  }
  if (!done) {
    std::fprintf(stderr, "the reply stopped at %lld of %lld code units\n", static_cast<long long>(shown),
                 static_cast<long long>(total));
    return run;
  }
  ProfilerControl profiler;
  profiler.Send("enable");
  const double start = NowMs();
  ButtonWithText(&panel, "停止")->click();
  const double clicked = NowMs();
  double longestTurn = clicked - start;
  std::string longestWhat = "the click";
  app->onDelivered = [&](const BenchApplication::Delivery& d) {
    if (d.endMs - d.startMs <= longestTurn) return;
    longestTurn = d.endMs - d.startMs;
    longestWhat = "event " + std::to_string(static_cast<int>(d.type)) + " to " + DeliveredName(d);
  };
  RunToIdle();
  app->onDelivered = nullptr;
  run.finishMs = NowMs() - start;
  profiler.Send("disable");
  run.finishLongestTurnMs = longestTurn;
  std::printf("end of the reply: the click %.2f ms, longest turn %.2f ms (%s)\n", clicked - start,
              longestTurn, longestWhat.c_str());
  run.ok = panel.Messages().size() == 2 && panel.Messages()[1].text == reply;
  if (!run.ok) std::fprintf(stderr, "the stored reply differs from the one sent\n");
  return run;
}

// For the ticks over one frame's budget: how many, and where their time went on average.
void PrintSlowTicks(const StreamRun& run) {
  constexpr double kBudgetMs = 8;
  TickParts sum;
  int slow = 0;
  for (std::size_t i = 0; i < run.ticks.size(); ++i) {
    if (run.ticks[i] <= kBudgetMs) continue;
    ++slow;
    sum.reveal += run.parts[i].reveal;
    sum.paint += run.parts[i].paint;
    sum.other += run.parts[i].other;
    sum.pixels += run.parts[i].pixels;
  }
  if (slow == 0) return;
  std::printf(
      "  %d ticks over %.0f ms; their mean: reveal %.2f ms, paint %.2f ms (%.0f k pixels), other %.2f ms\n",
      slow, kBudgetMs, sum.reveal / slow, sum.paint / slow, sum.pixels / slow / 1000, sum.other / slow);
  for (std::size_t i = 0; i < run.log.size() && i < run.ticks.size(); ++i) {
    if (run.ticks[i] <= kBudgetMs) continue;
    std::printf("tick %zu at %.3f s: %.2f ms (reveal %.2f, paint %.2f, other %.2f)\n", i,
                run.parts[i].startMs / 1000, run.ticks[i], run.parts[i].reveal, run.parts[i].paint,
                run.parts[i].other);
    for (const std::string& line : run.log[i]) std::printf("%s\n", line.c_str());
  }
}

std::vector<double> StreamNaively(const QString& text, int every) {
  QTextBrowser browser;
  browser.resize(860, 760);
  browser.show();
  RunToIdle();
  std::vector<double> ticks;
  const qsizetype step = static_cast<qsizetype>(kMaxRevealPerTick) * every;
  for (qsizetype end = kMaxRevealPerTick; end - step < text.size(); end += step) {
    qsizetype cut = std::min(end, text.size());
    if (cut < text.size() && text.at(cut - 1).isHighSurrogate()) ++cut;
    const double start = NowMs();
    browser.setMarkdown(text.left(cut));
    browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
    RunToIdle();
    ticks.push_back(NowMs() - start);
  }
  return ticks;
}

int Run(int argc, char** argv) {
  ReplyShape shape = LongReplyShape();
  shape.bytes = static_cast<std::size_t>(std::stoi(Argument(argc, argv, "kb", "200"))) * 1024;
  shape.codeBlocks = std::stoi(Argument(argc, argv, "code-blocks", "60"));
  shape.tables = std::stoi(Argument(argc, argv, "tables", "10"));
  const int runs = std::max(1, std::stoi(Argument(argc, argv, "runs", "1")));
  const int every = std::max(1, std::stoi(Argument(argc, argv, "naive-every", "200")));

  const bool math =
      std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--math"; });
  if (math) shape.bytes = static_cast<std::size_t>(std::stoi(Argument(argc, argv, "kb", "50"))) * 1024;
  const std::string reply = math ? GenerateMathReply(shape.bytes) : GenerateReply(shape);
  const QString text = QString::fromStdString(reply);
  std::printf("reply: %zu bytes, %lld UTF-16 code units\n", reply.size(),
              static_cast<long long>(text.size()));

  std::vector<double> p50s, p99s, maxes, means, finishes, finishTurns;
  std::size_t ticks = 0;
  for (int r = 0; r < runs; ++r) {
    const StreamRun run = StreamThroughPanel(reply, text.size());
    if (!run.ok) return 1;
    ticks = run.ticks.size();
    p50s.push_back(Percentile(run.ticks, 0.50));
    p99s.push_back(Percentile(run.ticks, 0.99));
    maxes.push_back(Max(run.ticks));
    means.push_back(Mean(run.ticks));
    finishes.push_back(run.finishMs);
    finishTurns.push_back(run.finishLongestTurnMs);
    std::printf(
        "run %d: %zu ticks, p50 %.2f ms, p99 %.2f ms, max %.2f ms, mean %.2f ms; final render %.1f ms "
        "(longest turn %.1f ms); %.0f k pixels painted a tick\n",
        r + 1, ticks, p50s.back(), p99s.back(), maxes.back(), means.back(), run.finishMs,
        run.finishLongestTurnMs, run.paintedPerTick / 1000);
    PrintSlowTicks(run);
    std::fflush(stdout);
  }
  if (math) {
    PrintFigure("m2_ticks", static_cast<double>(ticks));
    PrintFigure("m2_p50_ms", Median(p50s));
    PrintFigure("m2_p99_ms", Median(p99s));
    PrintFigure("m2_max_ms", Median(maxes));
    PrintFigure("m2_mean_ms", Median(means));
    PrintFigure("m2_finish_ms", Median(finishes));
    return 0;
  }
  if (std::stoi(Argument(argc, argv, "saved", "0")) > 0) {
    // Only the end of the reply is of interest here: the save and the list shown again.
    PrintFigure("b1s_finish_ms", Median(finishes));
    PrintFigure("b1s_turn_ms", Median(finishTurns));
    return 0;
  }
  const std::vector<double> naive = StreamNaively(text, every);
  std::printf("naive: %zu sampled ticks, p50 %.2f ms, p99 %.2f ms, max %.2f ms, mean %.2f ms\n", naive.size(),
              Percentile(naive, 0.5), Percentile(naive, 0.99), Max(naive), Mean(naive));

  PrintFigure("b1_ticks", static_cast<double>(ticks));
  PrintFigure("b1_p50_ms", Median(p50s));
  PrintFigure("b1_p99_ms", Median(p99s));
  PrintFigure("b1_max_ms", Median(maxes));
  PrintFigure("b1_mean_ms", Median(means));
  PrintFigure("b1_finish_ms", Median(finishes));
  PrintFigure("b1f_turn_ms", Median(finishTurns));
  PrintFigure("b1n_mean_ms", Mean(naive));
  PrintFigure("b1n_ratio", Median(means) > 0 ? Mean(naive) / Median(means) : 0);
  return 0;
}

}  // namespace
}  // namespace ks::bench

int main(int argc, char** argv) {
  // Never the user's own data folder; the start-up log folder exists, as after any start.
  ks::bench::ScratchDir data("ks-bench-stream");
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ks::bench::MakeDirs(data.Path() + "/Kestrane/KestraneQt");
  const int saved = std::stoi(ks::bench::Argument(argc, argv, "saved", "0"));
  if (saved > 0) {
    ks::bench::SessionFolderShape shape;
    shape.sessions = saved;
    shape.withImage = saved / 10;
    ks::bench::WriteSessionFolder(data.Path() + "/Kestrane/chats", shape);
    // Files the listing sees changing just now are read again by every listing; a user's
    // saved conversations are older than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  ks::bench::BenchApplication app(argc, argv);
  return ks::bench::Run(argc, argv);
}
