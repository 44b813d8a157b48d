// B8: searching a sessions folder of 2,000 files, 200 of them carrying a 300 KB picture,
// as the search field does while the user types a word: the first keystroke of a process
// (every file read), each later keystroke (only the folder looked at again), and a
// keystroke whose text is nowhere, so that every title and message is looked through.
//
// Own options (before the benchmark library's): --sessions=2000 --with-image=200
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "conversation/session_search.h"
#include "conversation/session_store.h"
#include "session_fixtures.h"
#include "util/text.h"

namespace {

// The word typed; its early prefixes are found in many replies, its later ones nowhere.
constexpr char kWord[] = "timestamp";
// As many results as a result list shows.
constexpr std::size_t kLimit = 100;

ks::bench::SessionFolderShape g_shape;
std::unique_ptr<ks::bench::ScratchDir> g_data;
std::size_t g_folderBytes = 0;

void PrepareFolder() {
  g_data = std::make_unique<ks::bench::ScratchDir>("ks-bench-search");
  ::setenv("XDG_DATA_HOME", g_data->Path().c_str(), 1);
  g_folderBytes = ks::bench::WriteSessionFolder(ks::WideToUtf8(ks::ChatsDir()), g_shape);
  // A folder as the program finds it: files last written a while ago (the search reads a
  // file changed within the last two seconds once more on its next call).
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void Report(benchmark::State& state, std::size_t hits) {
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["folder_mb"] = static_cast<double>(g_folderBytes) / (1024.0 * 1024.0);
}

// The first letter typed in a process: a search that has read no file yet.
void BM_SearchFirstKeystroke(benchmark::State& state) {
  std::size_t hits = 0;
  for (auto _ : state) {
    ks::SessionSearch fresh;
    hits = fresh.Search(ks::ChatsDir(), std::string(kWord, 1), kLimit).size();
  }
  Report(state, hits);
}
BENCHMARK(BM_SearchFirstKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The second to the last letter of the word, in turn, again and again.
void BM_SearchLaterKeystroke(benchmark::State& state) {
  ks::SessionSearch search;
  search.Search(ks::ChatsDir(), std::string(kWord, 1), kLimit);
  const std::size_t letters = std::strlen(kWord);
  std::size_t typed = 1;
  std::size_t hits = 0;
  for (auto _ : state) {
    typed = typed % letters + 1;
    if (typed == 1) typed = 2;
    hits += search.Search(ks::ChatsDir(), std::string(kWord, typed), kLimit).size();
  }
  Report(state, hits / std::max<std::size_t>(1, static_cast<std::size_t>(state.iterations())));
}
BENCHMARK(BM_SearchLaterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst keystroke: nothing matches, so no search can stop early.
void BM_SearchKeystrokeNothingFound(benchmark::State& state) {
  ks::SessionSearch search;
  search.Search(ks::ChatsDir(), "t", kLimit);
  std::size_t hits = 0;
  for (auto _ : state) hits = search.Search(ks::ChatsDir(), "timestampz", kLimit).size();
  Report(state, hits);
}
BENCHMARK(BM_SearchKeystrokeNothingFound)->Unit(benchmark::kMillisecond)->UseRealTime();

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
