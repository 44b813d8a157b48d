// B1 and B1n: a long reply streamed into a message bubble the way the chat panel reveals
// it, one tick every 16 ms showing at most 24 more UTF-16 code units, each tick timed from
// SetText until the event loop is idle again (layout and painting included). Then the same
// text the naive way: one QTextBrowser given the whole text with setMarkdown at every tick
// (sampled on every n-th tick, which keeps the run short and the mean unbiased).
//
// Options: --kb=200 --code-blocks=60 --tables=10 --runs=1 --naive-every=20 --width=860
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "render/message_bubble.h"
#include "reply_generator.h"
#include "session_fixtures.h"
#include "widget_harness.h"

namespace ks::bench {
namespace {

constexpr int kTickMs = 16;
constexpr int kMaxRevealPerTick = 24;

// The prefix lengths the chat panel's typewriter shows, tick by tick, for a reply that has
// arrived completely: a quarter of the backlog, at least 1, at most 24 code units, and never
// half a surrogate pair.
std::vector<int> RevealEnds(const QString& text) {
  std::vector<int> ends;
  const int total = static_cast<int>(text.size());
  int shown = 0;
  while (shown < total) {
    const int step = std::clamp((total - shown) / 4, 1, kMaxRevealPerTick);
    int end = std::min(total, shown + step);
    if (end < total && text.at(end - 1).isHighSurrogate()) ++end;
    ends.push_back(end);
    shown = end;
  }
  return ends;
}

void SleepUntil(double deadlineMs) {
  const double wait = deadlineMs - NowMs();
  if (wait > 0) QThread::usleep(static_cast<unsigned long>(wait * 1000));
}

struct StreamRun {
  std::vector<double> ticks;
  std::vector<double> setText;  // the part spent inside SetText, before layout and painting
  double finishMs = 0;
};

StreamRun StreamIntoBubble(const QString& text, const std::vector<int>& ends, int width) {
  MessageList list(width, 760);
  ChatMessage question;
  question.user = true;
  question.text = GenerateQuestion(1);
  list.Add(new MessageBubble(question, list.host));
  auto* reply = new MessageBubble(ChatMessage{}, list.host);
  list.Add(reply);
  RunToIdle();

  StreamRun run;
  run.ticks.reserve(ends.size());
  double next = NowMs();
  for (const int end : ends) {
    SleepUntil(next);
    const double start = NowMs();
    reply->SetText(text.left(end));
    run.setText.push_back(NowMs() - start);
    list.FollowBottom();
    RunToIdle();
    const double done = NowMs();
    run.ticks.push_back(done - start);
    // A timer that is late fires at once; it does not fire twice to catch up.
    next = std::max(next + kTickMs, done);
  }
  if (std::getenv("KS_EXP")) {
    for (int i = 0; i < (std::getenv("KS_EXP")[0] == '2' ? 300 : 5); ++i) {
      const double t = NowMs();
      list.area->repaint();
      std::printf("repaint %.2f ms\n", NowMs() - t);
      const double t2 = NowMs();
      list.area->viewport()->update();
      RunToIdle();
      std::printf("update+idle %.2f ms\n", NowMs() - t2);
    }
  }
  const double start = NowMs();
  reply->FinishStreaming();
  RunToIdle();
  run.finishMs = NowMs() - start;
  return run;
}

std::vector<double> StreamNaively(const QString& text, const std::vector<int>& ends, int every,
                                  int width) {
  QTextBrowser browser;
  browser.resize(width, 760);
  browser.show();
  RunToIdle();
  std::vector<double> ticks;
  for (std::size_t i = 0; i < ends.size(); i += static_cast<std::size_t>(every)) {
    const double start = NowMs();
    browser.setMarkdown(text.left(ends[i]));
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
  const int every = std::max(1, std::stoi(Argument(argc, argv, "naive-every", "20")));
  const int width = std::stoi(Argument(argc, argv, "width", "860"));

  const std::string reply = GenerateReply(shape);
  const QString text = QString::fromStdString(reply);
  const std::vector<int> ends = RevealEnds(text);
  std::printf("reply: %zu bytes, %lld UTF-16 code units, %zu ticks\n", reply.size(),
              static_cast<long long>(text.size()), ends.size());

  std::vector<double> p50s, p99s, maxes, means, finishes;
  for (int r = 0; r < runs; ++r) {
    const StreamRun run = StreamIntoBubble(text, ends, width);
    p50s.push_back(Percentile(run.ticks, 0.50));
    p99s.push_back(Percentile(run.ticks, 0.99));
    maxes.push_back(Max(run.ticks));
    means.push_back(Mean(run.ticks));
    finishes.push_back(run.finishMs);
    std::printf(
        "run %d: p50 %.2f ms, p99 %.2f ms, max %.2f ms, mean %.2f ms (SetText mean %.2f, p99 %.2f), "
        "final render %.1f ms\n",
        r + 1, p50s.back(), p99s.back(), maxes.back(), means.back(), Mean(run.setText),
        Percentile(run.setText, 0.99), run.finishMs);
  }
  const std::vector<double> naive = StreamNaively(text, ends, every, width);
  std::printf("naive: %zu sampled ticks, p50 %.2f ms, p99 %.2f ms, max %.2f ms, mean %.2f ms\n",
              naive.size(), Percentile(naive, 0.5), Percentile(naive, 0.99), Max(naive), Mean(naive));

  PrintFigure("b1_ticks", static_cast<double>(ends.size()));
  PrintFigure("b1_p50_ms", Median(p50s));
  PrintFigure("b1_p99_ms", Median(p99s));
  PrintFigure("b1_max_ms", Median(maxes));
  PrintFigure("b1_mean_ms", Median(means));
  PrintFigure("b1_finish_ms", Median(finishes));
  PrintFigure("b1n_mean_ms", Mean(naive));
  PrintFigure("b1n_ratio", Median(means) > 0 ? Mean(naive) / Median(means) : 0);
  return 0;
}

}  // namespace
}  // namespace ks::bench

int main(int argc, char** argv) {
  // Never the user's own data folder: bubbles write trace lines there when it exists.
  ks::bench::ScratchDir data("ks-bench-stream");
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ks::bench::BenchApplication app(argc, argv);
  return ks::bench::Run(argc, argv);
}
