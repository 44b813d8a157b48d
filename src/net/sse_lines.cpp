#include "net/sse_lines.h"

#include <nlohmann/json.hpp>

#include "util/json_scan.h"

namespace ks {

namespace {

using nlohmann::json;

const char kDataField[] = "data:";
constexpr std::size_t kDataFieldSize = sizeof(kDataField) - 1;

// Shown when a service reports an error inside the stream without saying what it was.
const char kUnnamedStreamError[] = "请求被拒绝";

// The string at obj[outer][key] when obj[outer] is an object and that is a non-empty string.
std::string NonEmptyString(const json& obj, const char* outer, const char* key) {
  const auto o = obj.find(outer);
  if (o == obj.end() || !o->is_object()) return "";
  const auto v = o->find(key);
  if (v == o->end() || !v->is_string()) return "";
  return v->get<std::string>();
}

std::string ChunkText(const json& chunk) {
  const auto choices = chunk.find("choices");
  if (choices == chunk.end() || !choices->is_array() || choices->empty()) return "";
  const json& first = choices->front();
  if (!first.is_object()) return "";
  std::string text = NonEmptyString(first, "delta", "content");
  if (text.empty()) text = NonEmptyString(first, "message", "content");
  return text;
}

// Several services send {"error":...} in place of a chunk when a limit is hit mid-answer;
// without this the run would look like a success with no text.
std::string ChunkError(const json& chunk) {
  const auto error = chunk.find("error");
  if (error == chunk.end()) return "";
  std::string message;
  if (error->is_string()) {
    message = error->get<std::string>();
  } else if (error->is_object()) {
    const auto m = error->find("message");
    if (m == error->end() || !m->is_string()) return "";
    message = m->get<std::string>();
  } else {
    return "";
  }
  return message.empty() ? kUnnamedStreamError : message;
}

}  // namespace

void SseLineBuffer::Feed(const char* data, std::size_t size,
                         const std::function<void(const std::string&)>& onLine) {
  buffer_.append(data, size);
  std::size_t start = 0;
  for (std::size_t lf = buffer_.find('\n'); lf != std::string::npos;
       lf = buffer_.find('\n', start)) {
    std::size_t end = lf;
    while (end > start && (buffer_[end - 1] == '\r' || buffer_[end - 1] == ' ')) --end;
    const std::string line = buffer_.substr(start, end - start);
    start = lf + 1;
    onLine(line);
  }
  buffer_.erase(0, start);
}

void SseAnswerReader::Feed(const char* data, std::size_t size) noexcept {
  try {
    lines_.Feed(data, size, [this](const std::string& line) {
      SseLineResult r = ReadSseLine(line);
      if (!r.text.empty() || !r.error.empty()) onResult_(r);
    });
  } catch (...) {
  }
}

namespace {

// The members of one choice object that carry text: delta.content, else message.content.
// `text` is set only from non-empty strings. False when the scanner cannot decide, which
// includes a member named twice (the full parse keeps the last one; this reader gives up).
bool ScanContentOf(JsonScanner& s, std::string& text) {
  if (s.Peek() != '{') return s.SkipValue();
  s.Consume('{');
  if (s.Consume('}')) return true;
  bool seen = false;
  do {
    std::string key;
    if (!s.String(&key) || !s.Consume(':')) return false;
    if (key == "content") {
      if (seen) return false;
      seen = true;
      if (s.Peek() == '"') {
        if (!s.String(&text)) return false;
      } else if (!s.SkipValue()) {
        return false;
      }
    } else if (!s.SkipValue()) {
      return false;
    }
  } while (s.Consume(','));
  return s.Consume('}');
}

bool ScanChoice(JsonScanner& s, std::string& text) {
  s.Consume('{');
  std::string delta, message;
  bool seenDelta = false, seenMessage = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      bool* seen = key == "delta" ? &seenDelta : key == "message" ? &seenMessage : nullptr;
      if (seen != nullptr) {
        if (*seen) return false;
        *seen = true;
        if (!ScanContentOf(s, seen == &seenDelta ? delta : message)) return false;
      } else if (!s.SkipValue()) {
        return false;
      }
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  text = !delta.empty() ? std::move(delta) : std::move(message);
  return true;
}

bool ScanChoices(JsonScanner& s, std::string& text) {
  if (s.Peek() != '[') return s.SkipValue();
  s.Consume('[');
  if (s.Consume(']')) return true;
  if (s.Peek() == '{') {
    if (!ScanChoice(s, text)) return false;
  } else if (!s.SkipValue()) {
    return false;
  }
  while (s.Consume(',')) {
    if (!s.SkipValue()) return false;
  }
  return s.Consume(']');
}

bool ScanError(JsonScanner& s, std::string& error) {
  std::string message;
  const char c = s.Peek();
  if (c == '"') {
    if (!s.String(&message)) return false;
    error = message.empty() ? kUnnamedStreamError : message;
    return true;
  }
  if (c != '{') return s.SkipValue();
  s.Consume('{');
  if (s.Consume('}')) return true;
  bool seen = false, found = false;
  do {
    std::string key;
    if (!s.String(&key) || !s.Consume(':')) return false;
    if (key == "message") {
      if (seen) return false;
      seen = true;
      if (s.Peek() == '"') {
        if (!s.String(&message)) return false;
        found = true;
      } else if (!s.SkipValue()) {
        return false;
      }
    } else if (!s.SkipValue()) {
      return false;
    }
  } while (s.Consume(','));
  if (!s.Consume('}')) return false;
  if (found) error = message.empty() ? kUnnamedStreamError : message;
  return true;
}

}  // namespace

bool ScanChunk(std::string_view payload, SseLineResult& out) {
  JsonScanner s(payload);
  if (!s.Consume('{')) return false;
  std::string text, error;
  bool seenChoices = false, seenError = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      if (key == "choices") {
        if (seenChoices) return false;
        seenChoices = true;
        if (!ScanChoices(s, text)) return false;
      } else if (key == "error") {
        if (seenError) return false;
        seenError = true;
        if (!ScanError(s, error)) return false;
      } else if (!s.SkipValue()) {
        return false;
      }
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  if (!s.AtEnd()) return false;
  out.text = std::move(text);
  out.error = std::move(error);
  return true;
}

SseLineResult ParseChunk(const std::string& payload) {
  SseLineResult result;
  const json chunk = json::parse(payload, nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/false);
  if (!chunk.is_object()) return result;
  try {
    result.text = ChunkText(chunk);
    result.error = ChunkError(chunk);
  } catch (...) {
    return SseLineResult{};
  }
  return result;
}

SseLineResult ReadSseLine(const std::string& line) {
  SseLineResult result;
  if (line.size() <= kDataFieldSize || line.compare(0, kDataFieldSize, kDataField) != 0) {
    return result;
  }
  std::size_t from = kDataFieldSize;
  while (from < line.size() && line[from] == ' ') ++from;
  if (from == line.size()) return result;
  const std::string_view payload = std::string_view(line).substr(from);
  if (payload == "[DONE]") return result;  // the answer ends with the body, not here
  // Nearly every line is a plain chunk object the scanner reads without building a
  // document; anything it is not sure about gets the full parse.
  if (ScanChunk(payload, result)) return result;
  return ParseChunk(std::string(payload));
}

}  // namespace ks
