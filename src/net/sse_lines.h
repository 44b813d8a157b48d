#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/token_usage.h"

namespace ks {

// The longest line a body may hold. Far above any real event (a whole completion on one
// line included); past it the body is taken for garbage rather than held in memory.
constexpr std::size_t kMaxSseLineBytes = 8u * 1024 * 1024;

// Cuts a streamed body into LF-terminated lines. Bytes after the last LF wait for the next
// piece; a line that never gets its LF is only handed on by Flush. Only the bytes of each
// new piece are searched, so a line arriving in many pieces costs its length once.
class SseLineBuffer {
 public:
  // Calls `onLine` for every line completed by this piece, without its LF and without
  // trailing CR and space characters. False, from then on, once a line has grown past
  // kMaxSseLineBytes: the line is dropped and nothing more is read.
  bool Feed(const char* data, std::size_t size, const std::function<void(const std::string&)>& onLine);

  // The unterminated rest, trimmed like a line ("" when none), and an empty buffer.
  std::string Flush();

  bool Overflowed() const { return overflowed_; }

 private:
  std::string buffer_;
  bool overflowed_ = false;
};

// What one line of a chat-completions event stream contributes to the answer.
struct SseLineResult {
  std::string text;                 // answer text carried by the chunk, "" when none
  std::string thinking;             // what the model thought, sent apart from the answer, "" when none
  std::string error;                // an error the service reported inside the stream, "" when none
  std::optional<TokenUsage> usage;  // the chunk's token counts, when it has any

  bool Empty() const { return text.empty() && thinking.empty() && error.empty() && !usage; }
};

// Reads one line: only "data:" lines with a JSON object payload count. The text is the
// first choice's delta content, else its message content (a whole completion on one line).
// The thinking is, in the same order, that object's "reasoning_content", else its
// "reasoning" (gateways that send both send the same text twice). A top-level "usage"
// object gives the token counts it holds (non-negative integers; "reasoning_tokens" inside
// "completion_tokens_details"). A top-level "error" (a string, or an object with a string
// "message") is reported as an error. Anything unreadable yields an empty result; nothing
// is thrown.
SseLineResult ReadSseLine(const std::string& line);

// The two readings of a "data:" payload that ReadSseLine combines. ScanChunk reads the
// common chunk objects without building a JSON document and returns false whenever it is
// not certain (malformed text, a member named twice...); ParseChunk is the full parse.
// Where ScanChunk returns true, both give the same result.
bool ScanChunk(std::string_view payload, SseLineResult& out);
SseLineResult ParseChunk(const std::string& payload);

// What a whole body that held no "data:" line says: a complete answer object (a service
// that ignored "stream") gives its text, thinking, usage or error; anything else is an error quoting the
// start of the body, so an HTML page or an undecodable body never passes for an answer.
SseLineResult ReadWholeBody(const std::string& body);

// What ChatStream's worker does with every piece of the answer's body as it arrives: cuts
// the pieces into lines, reads each completed line and hands every result that carries
// anything to `onResult`, in order. Never throws: a piece that cannot be handled
// is dropped like an unreadable line (this runs inside the HTTP library's callback).
class SseAnswerReader {
 public:
  explicit SseAnswerReader(std::function<void(SseLineResult&)> onResult) : onResult_(std::move(onResult)) {}

  // False once the body cannot be read any further (a line past kMaxSseLineBytes); the
  // error saying so has then been handed to `onResult`, and the transfer should stop.
  bool Feed(const char* data, std::size_t size) noexcept;

  // Called when the body has ended complete: reads a last line that lacks its LF, and
  // judges a non-empty body without any "data:" line (see ReadWholeBody).
  void Finish() noexcept;

 private:
  void HandleLine(const std::string& line);

  SseLineBuffer lines_;
  std::function<void(SseLineResult&)> onResult_;
  std::string head_;  // the body so far, kept only until its first "data:" line
  bool sawData_ = false;
  bool headCut_ = false;
};

}  // namespace ks
