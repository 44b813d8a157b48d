#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace ks {

// Cuts a streamed body into LF-terminated lines. Bytes after the last LF wait for the next
// piece; a line that never gets its LF is never handed on.
class SseLineBuffer {
 public:
  // Calls `onLine` for every line completed by this piece, without its LF and without
  // trailing CR and space characters.
  void Feed(const char* data, std::size_t size, const std::function<void(const std::string&)>& onLine);

 private:
  std::string buffer_;
};

// What one line of a chat-completions event stream contributes to the answer.
struct SseLineResult {
  std::string text;   // answer text carried by the chunk, "" when none
  std::string error;  // an error the service reported inside the stream, "" when none
};

// Reads one line: only "data:" lines with a JSON object payload count. The text is the
// first choice's delta content, else its message content (a whole completion on one line).
// A top-level "error" (a string, or an object with a string "message") is reported as an
// error. Anything unreadable yields an empty result; nothing is thrown.
SseLineResult ReadSseLine(const std::string& line);

// The two readings of a "data:" payload that ReadSseLine combines. ScanChunk reads the
// common chunk objects without building a JSON document and returns false whenever it is
// not certain (malformed text, a member named twice...); ParseChunk is the full parse.
// Where ScanChunk returns true, both give the same result.
bool ScanChunk(std::string_view payload, SseLineResult& out);
SseLineResult ParseChunk(const std::string& payload);

// What ChatStream's worker does with every piece of the answer's body as it arrives: cuts
// the pieces into lines, reads each completed line and hands every result that carries
// text or an error to `onResult`, in order. Never throws: a piece that cannot be handled
// is dropped like an unreadable line (this runs inside the HTTP library's callback).
class SseAnswerReader {
 public:
  explicit SseAnswerReader(std::function<void(SseLineResult&)> onResult)
      : onResult_(std::move(onResult)) {}

  void Feed(const char* data, std::size_t size) noexcept;

 private:
  SseLineBuffer lines_;
  std::function<void(SseLineResult&)> onResult_;
};

}  // namespace ks
