// B5: reading a recorded-style event stream of about 20 MB through the chat stream's data
// callback (SseAnswerReader, fed in the 16 KB pieces libcurl hands over), with the worker's
// split of thinking from answer and its locked append of every result. Throughput in MB/s of stream bytes.
//
// Own option (before the benchmark library's): --mb=20
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "net/sse_lines.h"
#include "net/think_tag_splitter.h"
#include "reply_generator.h"

namespace {

std::size_t g_streamBytes = 20u * 1024 * 1024;

const std::string& Stream() {
  static const std::string stream =
      ks::bench::RecordedEventStream(ks::bench::GenerateReply(ks::bench::LongReplyShape()), g_streamBytes, 5);
  return stream;
}

void BM_SseDataCallback(benchmark::State& state) {
  const std::string& stream = Stream();
  constexpr std::size_t kPiece = 16 * 1024;
  std::size_t answerBytes = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::string pending, thinking, error;
    pending.reserve(stream.size() / 4);
    ks::ThinkTagSplitter splitter;
    ks::SseAnswerReader reader([&](ks::SseLineResult& r) {
      const ks::ThinkTagSplitter::Parts parts = splitter.Feed(r.text);
      std::lock_guard<std::mutex> lock(mutex);
      thinking += r.thinking;
      thinking += parts.thinking;
      pending += parts.answer;
      if (error.empty()) error = std::move(r.error);
    });
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
      reader.Feed(stream.data() + at, std::min(kPiece, stream.size() - at));
    }
    answerBytes = pending.size();
    benchmark::DoNotOptimize(pending.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["stream_mb"] = static_cast<double>(stream.size()) / (1024.0 * 1024.0);
  state.counters["answer_mb"] = static_cast<double>(answerBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SseDataCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

// A body whose one line keeps growing, in the 16 KB pieces libcurl hands over, up to just
// under the line cap: a reader that searched the whole buffer again for every piece would
// take time growing with the square of the line's length here.
void BM_SseOneLongLine(benchmark::State& state) {
  constexpr std::size_t kPiece = 16 * 1024;
  const std::string piece(kPiece, 'x');
  const std::size_t lineBytes = ks::kMaxSseLineBytes - kPiece;
  for (auto _ : state) {
    ks::SseAnswerReader reader([](ks::SseLineResult&) {});
    for (std::size_t fed = 0; fed < lineBytes; fed += kPiece) reader.Feed(piece.data(), kPiece);
    reader.Feed("\n", 1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lineBytes));
}
BENCHMARK(BM_SseOneLongLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) {
      g_streamBytes = static_cast<std::size_t>(std::atof(argv[i] + 5) * 1024 * 1024);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
