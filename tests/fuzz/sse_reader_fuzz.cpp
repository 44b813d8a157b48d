// The streamed answer: a body cut into arbitrary pieces must read exactly like the same body
// read line by line, and wherever the chunk scanner gives an answer it must be the full
// parse's answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "net/sse_lines.h"
#include "net/think_tag_splitter.h"

namespace {

using ks::SseLineResult;

bool SameResult(const SseLineResult& a, const SseLineResult& b) {
  return a.text == b.text && a.thinking == b.thinking && a.error == b.error && a.usage == b.usage;
}

void CheckChunk(std::string_view payload) {
  SseLineResult scanned;
  if (!ks::ScanChunk(payload, scanned)) return;  // declined: the full parse decides alone
  const SseLineResult parsed = ks::ParseChunk(std::string(payload));
  KS_FUZZ_CHECK(SameResult(scanned, parsed), "ScanChunk and ParseChunk disagree");
}

// The line as SseLineBuffer hands it on: trailing CR and space characters removed.
std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

std::string_view DataPayload(std::string_view line) {
  constexpr std::string_view kData = "data:";
  if (line.substr(0, kData.size()) != kData) return {};
  line.remove_prefix(kData.size());
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

// Every complete line of the whole body read on its own, keeping what carries something.
std::vector<SseLineResult> ReadLineByLine(std::string_view body) {
  std::vector<SseLineResult> results;
  std::size_t start = 0;
  for (std::size_t lf = body.find('\n'); lf != std::string_view::npos; lf = body.find('\n', start)) {
    const std::string_view line = TrimLineEnd(body.substr(start, lf - start));
    start = lf + 1;
    CheckChunk(DataPayload(line));
    SseLineResult r = ks::ReadSseLine(std::string(line));
    if (!r.Empty()) results.push_back(std::move(r));
  }
  return results;
}

// What a reader of the splitter's parts ends up with.
struct Split {
  std::string thinking, answer;

  void Add(const ks::ThinkTagSplitter::Parts& parts) {
    if (parts.earlierAnswerIsThinking) {
      thinking += answer;
      answer.clear();
    }
    thinking += parts.thinking;
    answer += parts.answer;
  }
  bool operator==(const Split& o) const { return thinking == o.thinking && answer == o.answer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte seeds the piece sizes, so line ends fall at every position of a piece.
  std::uint32_t seed = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The whole input as one payload reaches the scanner's corners faster than lines do.
  CheckChunk(body);

  const std::vector<SseLineResult> expected = ReadLineByLine(body);

  // The body taken as a reply's content: cut anywhere, it splits into the same thinking
  // and answer as in one piece.
  ks::ThinkTagSplitter whole, cut;
  Split wholeSplit, cutSplit;
  wholeSplit.Add(whole.Feed(body));
  wholeSplit.Add(whole.Finish());

  std::vector<SseLineResult> got;
  ks::SseAnswerReader reader([&got](SseLineResult& r) { got.push_back(r); });
  std::size_t at = 0;
  while (at < body.size()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(body.size() - at, 1 + (seed >> 16) % 97);
    reader.Feed(body.data() + at, piece);
    cutSplit.Add(cut.Feed(body.substr(at, piece)));
    at += piece;
  }
  cutSplit.Add(cut.Finish());
  KS_FUZZ_CHECK(cutSplit == wholeSplit, "content cut into pieces splits differently than in one piece");

  KS_FUZZ_CHECK(got.size() == expected.size(), "pieces give a different number of results than lines");
  for (std::size_t i = 0; i < got.size(); ++i) {
    KS_FUZZ_CHECK(SameResult(got[i], expected[i]), "pieces give a different result than lines");
  }
  return 0;
}
