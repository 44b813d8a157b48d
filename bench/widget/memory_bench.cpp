// B7: memory of streamed replies. The real chat panel asks a loopback service for one long
// reply after another (about 12 KB each: prose, headings, a code block and a small table,
// repeated), streamed as a local service sends it, in pieces over about two seconds, so the
// panel's typewriter shows it step by step. The figures are the resident memory (VmRSS)
// before the first question, after the last reply while the conversation is shown, and
// after "新对话" has replaced it. The live heap (what the allocator has handed out and not
// got back) is printed beside it: the part of the resident memory the program still uses.
//
// Then one bubble on its own: the same reply streamed into a message bubble in the steps the
// panel's reveal takes, finished, and compared with a bubble built at once from the finished
// message (live heap each holds once laid out and idle).
//
// The service runs in a process of its own, as a local service does: what it holds (every
// request carries the whole conversation) is not the program's memory.
//
// Options: --replies=20 --kb=12; --profile-at=shown or --profile-at=switched ends the process
// at once at that point, so a heap profiler reports what is live there as never freed.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_stats.h"
#include "config/app_config.h"
#include "render/message_bubble.h"
#include "reply_generator.h"
#include "session_fixtures.h"
#include "test_server.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"
#include "ui/common/release_memory_later.h"
#include "widget_harness.h"

namespace ks::bench {
namespace {

constexpr int kMaxRevealPerTick = 24;
constexpr std::size_t kPieceBytes = 200;  // a piece every 40 ms: about 5 KB a second
constexpr auto kPiecePause = std::chrono::milliseconds(40);

ReplyShape MemoryReplyShape(int index, std::size_t bytes) {
  ReplyShape shape;
  shape.bytes = bytes;
  shape.codeBlocks = 1;
  shape.minCodeLines = 20;
  shape.maxCodeLines = 40;
  shape.tables = 1;
  shape.tableRows = 6;
  shape.seed = 700 + static_cast<std::uint64_t>(index);
  return shape;
}

// The reply as chunk objects, sent a few at a time with pauses, then the end of the stream.
test::ScriptedResponse PacedReply(const std::string& reply) {
  test::ScriptedResponse response;
  Rng rng(5);
  std::string piece;
  for (std::size_t at = 0; at < reply.size();) {
    std::size_t end = std::min(reply.size(), at + static_cast<std::size_t>(rng.Between(2, 12)));
    while (end < reply.size() && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) ++end;
    const nlohmann::json chunk = {
        {"choices", {{{"index", 0}, {"delta", {{"content", reply.substr(at, end - at)}}}}}}};
    piece += "data: " + chunk.dump() + "\n\n";
    if (end - at > 0 && piece.size() >= kPieceBytes * 4) {  // JSON framing roughly quadruples it
      response.chunks.push_back(std::move(piece));
      piece.clear();
    }
    at = end;
  }
  piece += "data: [DONE]\n\n";
  response.chunks.push_back(std::move(piece));
  response.pauseBetweenChunks = kPiecePause;
  return response;
}

// Bytes the allocator has handed out and not got back, small and mapped blocks together.
double LiveHeapMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The resident memory's anonymous part (heap, stacks, images) and file part (libraries'
// code and data, mapped fonts), in MiB.
struct ResidentParts {
  double anon = 0, file = 0;
};
ResidentParts ResidentPartsNow() {
  ResidentParts parts;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RssAnon:", 0) == 0) parts.anon = std::stod(line.substr(8)) / 1024.0;
    if (line.rfind("RssFile:", 0) == 0) parts.file = std::stod(line.substr(8)) / 1024.0;
  }
  return parts;
}

// Ends the process here when asked to (see --profile-at): nothing is freed on the way out.
void EndHereIfProfiled(const std::string& profileAt, const char* point) {
  if (profileAt != point) return;
  std::fflush(stdout);
  _exit(0);
}

QPushButton* ButtonWithText(QWidget* parent, const QString& text) {
  for (QPushButton* b : parent->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// The panel's question box (the code blocks of replies hold plain-text editors too).
InputEdit* QuestionBox(QWidget& panel) {
  for (QPlainTextEdit* edit : panel.findChildren<QPlainTextEdit*>()) {
    if (auto* input = dynamic_cast<InputEdit*>(edit)) return input;
  }
  return nullptr;
}

struct PanelFigures {
  double startRss = 0, openRss = 0, afterRss = 0;
  double startHeap = 0, openHeap = 0, afterHeap = 0;
  ResidentParts start, open, after;
  bool ok = false;
};

// The program gives far bubbles back once the list rests, and freed memory a moment after
// that, after a reply ends or after a list is cleared.
void WaitForMemoryRelease() {
  const double until = NowMs() + LazyMessageList::kReleaseDelayMs + kMemoryReleaseDelayMs + 300;
  while (NowMs() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  RunToIdle();
}

PanelFigures StreamRepliesIntoPanel(const std::string& serviceUrl, int replies,
                                    const std::string& profileAt) {
  PanelFigures f;
  AppConfig config = BenchConfig(serviceUrl);

  ChatPanel panel(&config);
  panel.resize(860, 820);
  panel.show();
  RunToIdle();
  f.startRss = ResidentMiB();
  f.startHeap = LiveHeapMiB();
  f.start = ResidentPartsNow();

  for (int i = 0; i < replies; ++i) {
    QuestionBox(panel)->setPlainText(QString::fromStdString(GenerateQuestion(10 + i)));
    ButtonWithText(&panel, "发送")->click();
    const double started = NowMs();
    while (panel.IsBusy() && NowMs() - started < 120000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    RunToIdle();
    if (panel.IsBusy()) {
      std::fprintf(stderr, "reply %d did not finish\n", i + 1);
      return f;
    }
    std::printf("reply %2d: %zu bytes (%s); resident %.1f MiB, live heap %.1f MiB\n", i + 1,
                panel.Messages().back().text.size(), panel.StatusText().toStdString().c_str(), ResidentMiB(),
                LiveHeapMiB());
    std::fflush(stdout);
  }
  WaitForMemoryRelease();
  f.openRss = ResidentMiB();
  f.openHeap = LiveHeapMiB();
  f.open = ResidentPartsNow();
  EndHereIfProfiled(profileAt, "shown");

  ButtonWithText(&panel, "新对话")->click();
  RunToIdle();
  WaitForMemoryRelease();
  f.afterRss = ResidentMiB();
  f.afterHeap = LiveHeapMiB();
  f.after = ResidentPartsNow();
  EndHereIfProfiled(profileAt, "switched");
  f.ok = panel.Messages().empty();
  return f;
}

// Live heap a bubble holds in the list once laid out and idle: measured as what its deletion
// gives back, so nothing else that happened meanwhile is counted.
double HeldByBubble(MessageList& list, MessageBubble* bubble) {
  RunToIdle();
  const double with = LiveHeapMiB();
  list.column->removeWidget(bubble);
  delete bubble;
  RunToIdle();
  return with - LiveHeapMiB();
}

struct BubbleFigures {
  double streamed = 0, fresh = 0;
};

BubbleFigures CompareBubbles(std::size_t bytes) {
  const QString text = QString::fromStdString(GenerateReply(MemoryReplyShape(0, bytes)));
  MessageList list(860, 700);
  RunToIdle();

  auto* streamed = new MessageBubble(ChatMessage{});
  list.Add(streamed);
  RunToIdle();
  for (qsizetype end = kMaxRevealPerTick;; end += kMaxRevealPerTick) {
    qsizetype cut = std::min(end, text.size());
    if (cut < text.size() && text.at(cut - 1).isHighSurrogate()) ++cut;
    streamed->SetText(text.left(cut));
    list.FollowBottom();
    QCoreApplication::processEvents();
    if (cut >= text.size()) break;
  }
  streamed->FinishStreaming();
  const ChatMessage finished = streamed->Message();
  BubbleFigures f;
  f.streamed = HeldByBubble(list, streamed);

  auto* fresh = new MessageBubble(finished);
  list.Add(fresh);
  f.fresh = HeldByBubble(list, fresh);
  return f;
}

int Run(int argc, char** argv, const std::string& serviceUrl, std::size_t bytes) {
  const int replies = std::max(1, std::stoi(Argument(argc, argv, "replies", "20")));
  const PanelFigures panel =
      StreamRepliesIntoPanel(serviceUrl, replies, Argument(argc, argv, "profile-at", ""));
  if (!panel.ok) return 1;
  std::printf(
      "resident %.1f → %.1f MiB after %d replies → %.1f MiB after 新对话; "
      "live heap %.1f → %.1f → %.1f MiB\n",
      panel.startRss, panel.openRss, replies, panel.afterRss, panel.startHeap, panel.openHeap,
      panel.afterHeap);
  std::printf("resident anonymous %.1f → %.1f → %.1f MiB, from files %.1f → %.1f → %.1f MiB\n",
              panel.start.anon, panel.open.anon, panel.after.anon, panel.start.file, panel.open.file,
              panel.after.file);
  const BubbleFigures bubble = CompareBubbles(bytes);
  std::printf("one reply bubble: streamed and finished %.2f MiB, built from the text %.2f MiB\n",
              bubble.streamed, bubble.fresh);

  PrintFigure("b7_replies", replies);
  PrintFigure("b7_start_rss_mb", panel.startRss);
  PrintFigure("b7_open_growth_mb", panel.openRss - panel.startRss);
  PrintFigure("b7_after_switch_growth_mb", panel.afterRss - panel.startRss);
  PrintFigure("b7_kb", static_cast<double>(bytes) / 1024.0);
  PrintFigure("b7_open_heap_growth_mb", panel.openHeap - panel.startHeap);
  PrintFigure("b7_after_switch_heap_growth_mb", panel.afterHeap - panel.startHeap);
  PrintFigure("b7_streamed_bubble_mb", bubble.streamed);
  PrintFigure("b7_fresh_bubble_mb", bubble.fresh);
  return 0;
}

}  // namespace
}  // namespace ks::bench

namespace {

// The loopback service in a child process, which ends with the bench. Returns its address.
std::string StartServiceProcess(std::size_t bytes, pid_t* pid) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  *pid = fork();
  if (*pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(pipeFds[0]);
    ks::test::TestServer server;
    std::atomic<int> served{0};
    server.SetHandler([&](const ks::test::RecordedRequest&) {
      return ks::bench::PacedReply(ks::bench::GenerateReply(ks::bench::MemoryReplyShape(served++, bytes)));
    });
    const std::string url = server.Url("/v1");
    if (write(pipeFds[1], url.c_str(), url.size() + 1) < 0) _exit(1);
    close(pipeFds[1]);
    for (;;) pause();  // until the bench ends it
  }
  close(pipeFds[1]);
  std::string url;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != 0) url += c;
  close(pipeFds[0]);
  return url;
}

}  // namespace

int main(int argc, char** argv) {
  const auto bytes = static_cast<std::size_t>(std::stod(ks::bench::Argument(argc, argv, "kb", "12")) * 1024);
  pid_t service = -1;
  const std::string url = StartServiceProcess(bytes, &service);
  if (url.empty()) return 1;
  ks::bench::ScratchDir data("ks-bench-memory");
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  ks::bench::MakeDirs(data.Path() + "/Kestrane/KestraneQt");
  ks::bench::MakeDirs(data.Path() + "/Kestrane/chats");
  int result = 1;
  {
    ks::bench::BenchApplication app(argc, argv);
    result = ks::bench::Run(argc, argv, url, bytes);
  }
  kill(service, SIGTERM);
  waitpid(service, nullptr, 0);
  return result;
}
