#pragma once

// Deterministic fixtures for the benchmarks: replies as a model writes them (Chinese and
// English prose with inline Markdown, fenced code in six languages, pipe tables) and the
// things built from them. The same shape and seed always give the same bytes, on every
// machine, so figures from different runs describe the same work.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ks::bench {

// A small, fast generator with a fixed sequence (the standard distributions differ between
// library versions, so they are not used).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  std::uint64_t Next();
  // Uniform in [lo, hi], both inclusive.
  int Between(int lo, int hi);
  // True with the given chance in percent.
  bool Chance(int percent) { return Between(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

struct ReplyShape {
  std::size_t bytes = 200 * 1024;  // UTF-8 size the reply reaches (within one sentence)
  int codeBlocks = 60;             // fenced blocks, cycling through six languages
  int minCodeLines = 10;
  int maxCodeLines = 80;
  int tables = 10;
  int tableRows = 20;  // body rows, below the header and the delimiter row
  std::uint64_t seed = 1;
};

// The long reply of the streaming figure: 200 KB, 60 code blocks of 10-80 lines, 10 tables
// of 20 rows, the rest prose.
ReplyShape LongReplyShape();

// A reply of about `bytes` for the stored-conversation figures; `index` varies the seed and
// gives some replies a short code block and a few a small table.
ReplyShape ShortReplyShape(int index, std::size_t bytes = 2048);

std::string GenerateReply(const ReplyShape& shape);

// A user's question of one or two sentences.
std::string GenerateQuestion(std::uint64_t seed);

// `text` cut into the pieces a model streams (1-12 bytes, never inside a UTF-8 sequence)
// and written as a chat-completions event stream: a role chunk, one "data:" chunk object per
// piece with the id, model and timing fields real services send, a final chunk with the
// finish reason and usage, and "data: [DONE]". Pieces are repeated from the start until the
// stream holds at least `minBytes`.
std::string RecordedEventStream(const std::string& text, std::size_t minBytes, std::uint64_t seed);

}  // namespace ks::bench
