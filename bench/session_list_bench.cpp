// B3: listing a sessions folder of 2,000 files, 200 of them carrying a 300 KB picture:
// the first call of a process, and a repeat call after one file has changed.
//
// Own options (before the benchmark library's): --sessions=2000 --with-image=200
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "conversation/session_listing.h"
#include "conversation/session_store.h"
#include "session_fixtures.h"
#include "util/text.h"

namespace {

ks::bench::SessionFolderShape g_shape;
std::unique_ptr<ks::bench::ScratchDir> g_data;
std::size_t g_folderBytes = 0;

void PrepareFolder() {
  g_data = std::make_unique<ks::bench::ScratchDir>("ks-bench-sessions");
  ::setenv("XDG_DATA_HOME", g_data->Path().c_str(), 1);
  g_folderBytes = ks::bench::WriteSessionFolder(ks::WideToUtf8(ks::ChatsDir()), g_shape);
  // A folder as the program finds it: files last written a while ago (the listing reads a
  // file changed within the last two seconds once more on its next call).
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void Report(benchmark::State& state, std::size_t listed) {
  state.counters["sessions"] = static_cast<double>(listed);
  state.counters["folder_mb"] = static_cast<double>(g_folderBytes) / (1024.0 * 1024.0);
}

// What the first ListSessions of a process does: a listing that has seen no file yet.
void BM_ListSessionsFirst(benchmark::State& state) {
  std::size_t listed = 0;
  for (auto _ : state) {
    ks::SessionListing fresh;
    listed = fresh.List(ks::ChatsDir()).size();
  }
  Report(state, listed);
}
BENCHMARK(BM_ListSessionsFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each repeat rewrites another stored conversation with one more message, as a save does.
void BM_ListSessionsRepeatOneChanged(benchmark::State& state) {
  std::vector<ks::ChatSession> sessions = ks::ListSessions();
  std::size_t listed = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const ks::ChatSession& target = sessions[static_cast<std::size_t>(round++) % sessions.size()];
    std::vector<ks::ChatMessage> messages;
    ks::LoadSessionMessages(target, messages);
    ks::ChatMessage reply;
    reply.text = "又一条回复 " + std::to_string(round);
    messages.push_back(std::move(reply));
    ks::bench::WriteSessionFile(target.path, target.id, target.updated + 1, messages);
    state.ResumeTiming();
    listed = ks::ListSessions().size();
  }
  Report(state, listed);
}
BENCHMARK(BM_ListSessionsRepeatOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sessions=", 11) == 0) {
      g_shape.sessions = std::atoi(argv[i] + 11);
    } else if (std::strncmp(argv[i], "--with-image=", 13) == 0) {
      g_shape.withImage = std::atoi(argv[i] + 13);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PrepareFolder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_data.reset();
  return 0;
}
