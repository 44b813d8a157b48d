#include "net/sse_lines.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "util/json_scan.h"
#include "util/text.h"

namespace ks {

namespace {

using nlohmann::json;

const char kDataField[] = "data:";
constexpr std::size_t kDataFieldSize = sizeof(kDataField) - 1;

// Shown when a service reports an error inside the stream without saying what it was.
const char kUnnamedStreamError[] = "请求被拒绝";

const char kLineTooLong[] = "回复中有一行超过 8 MB，不像正常的回复，已停止接收";
const char kNotAnAnswer[] = "回复不是可识别的格式，开头是：";

// A body is kept whole for ReadWholeBody only up to this size; a bigger one without any
// "data:" line is no answer anyone would send.
constexpr std::size_t kMaxWholeBody = 1024 * 1024;
constexpr std::size_t kPreviewBytes = 400;
constexpr std::size_t kPreviewChars = 100;

void TrimLineEnd(std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ')) --end;
  line.resize(end);
}

// The start of a body as one line of readable text: control characters become spaces,
// bytes that are no UTF-8 become U+FFFD, and it sits in backticks so that the Markdown of
// the reply shows an HTML page's tags as they are.
std::string BodyPreview(const std::string& body) {
  const std::wstring wide = Utf8ToWide(body.substr(0, kPreviewBytes));
  std::string out;
  std::size_t chars = 0;
  bool lastWasSpace = false;
  for (wchar_t w : wide) {
    char32_t c = static_cast<char32_t>(w);
    if (c < 0x20 || c == 0x7F) c = ' ';
    if (c == '`') c = '\'';
    if (c == ' ' && (lastWasSpace || out.empty())) continue;
    lastWasSpace = c == ' ';
    if (chars == kPreviewChars) {
      out += "…";
      break;
    }
    AppendUtf8(out, c);
    ++chars;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return "`" + out + "`";
}

// The string at obj[outer][key] when obj[outer] is an object and that is a non-empty string.
std::string NonEmptyString(const json& obj, const char* outer, const char* key) {
  const auto o = obj.find(outer);
  if (o == obj.end() || !o->is_object()) return "";
  const auto v = o->find(key);
  if (v == o->end() || !v->is_string()) return "";
  return v->get<std::string>();
}

// What a delta or message object thought: "reasoning_content", else "reasoning".
std::string ThinkingOf(const json& choice, const char* outer) {
  std::string thinking = NonEmptyString(choice, outer, "reasoning_content");
  if (thinking.empty()) thinking = NonEmptyString(choice, outer, "reasoning");
  return thinking;
}

void ReadFirstChoice(const json& chunk, SseLineResult& out) {
  const auto choices = chunk.find("choices");
  if (choices == chunk.end() || !choices->is_array() || choices->empty()) return;
  const json& first = choices->front();
  if (!first.is_object()) return;
  out.text = NonEmptyString(first, "delta", "content");
  if (out.text.empty()) out.text = NonEmptyString(first, "message", "content");
  out.thinking = ThinkingOf(first, "delta");
  if (out.thinking.empty()) out.thinking = ThinkingOf(first, "message");
}

std::optional<std::uint64_t> Count(const json& obj, const char* key) {
  const auto v = obj.find(key);
  if (v == obj.end() || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

std::optional<TokenUsage> ChunkUsage(const json& chunk) {
  const auto u = chunk.find("usage");
  if (u == chunk.end() || !u->is_object()) return std::nullopt;
  TokenUsage usage;
  usage.promptTokens = Count(*u, "prompt_tokens");
  usage.completionTokens = Count(*u, "completion_tokens");
  usage.totalTokens = Count(*u, "total_tokens");
  const auto details = u->find("completion_tokens_details");
  if (details != u->end() && details->is_object())
    usage.reasoningTokens = Count(*details, "reasoning_tokens");
  if (usage == TokenUsage{}) return std::nullopt;
  return usage;
}

// Everything but the error: the first choice's texts and the token counts.
void ReadChunk(const json& chunk, SseLineResult& out) {
  ReadFirstChoice(chunk, out);
  out.usage = ChunkUsage(chunk);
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

bool SseLineBuffer::Feed(const char* data, std::size_t size,
                         const std::function<void(const std::string&)>& onLine) {
  if (overflowed_) return false;
  const char* at = data;
  const char* const end = data + size;
  while (at < end) {
    const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const std::size_t n = static_cast<std::size_t>((lf ? lf : end) - at);
    if (buffer_.size() + n > kMaxSseLineBytes) {
      overflowed_ = true;
      std::string().swap(buffer_);
      return false;
    }
    if (!lf) {
      buffer_.append(at, n);
      break;
    }
    std::string line;
    if (buffer_.empty()) {
      line.assign(at, n);
    } else {
      buffer_.append(at, n);
      line.swap(buffer_);
    }
    at = lf + 1;
    TrimLineEnd(line);
    onLine(line);
  }
  return true;
}

std::string SseLineBuffer::Flush() {
  std::string rest;
  rest.swap(buffer_);
  TrimLineEnd(rest);
  return rest;
}

void SseAnswerReader::HandleLine(const std::string& line) {
  if (!sawData_ && line.compare(0, kDataFieldSize, kDataField) == 0) {
    sawData_ = true;
    std::string().swap(head_);
  }
  SseLineResult r = ReadSseLine(line);
  if (!r.Empty()) onResult_(r);
}

bool SseAnswerReader::Feed(const char* data, std::size_t size) noexcept {
  if (lines_.Overflowed()) return false;
  try {
    if (!sawData_ && !headCut_) {
      if (head_.size() + size <= kMaxWholeBody) {
        head_.append(data, size);
      } else {
        headCut_ = true;
      }
    }
    if (lines_.Feed(data, size, [this](const std::string& line) { HandleLine(line); })) return true;
    SseLineResult tooLong;
    tooLong.error = kLineTooLong;
    onResult_(tooLong);
  } catch (...) {
    return !lines_.Overflowed();
  }
  return false;
}

void SseAnswerReader::Finish() noexcept {
  try {
    if (lines_.Overflowed()) return;
    const std::string rest = lines_.Flush();
    if (!rest.empty()) HandleLine(rest);
    if (sawData_) return;
    SseLineResult r;
    if (headCut_) {
      r.error = kNotAnAnswer + BodyPreview(head_);
    } else {
      r = ReadWholeBody(head_);
    }
    if (!r.Empty()) onResult_(r);
  } catch (...) {
  }
}

namespace {

// The members of a delta or message object that carry text, each set only from a string.
struct ScannedTexts {
  std::string content;
  std::string reasoningContent;
  std::string reasoning;

  std::string Thinking() {
    return !reasoningContent.empty() ? std::move(reasoningContent) : std::move(reasoning);
  }
};

// False when the scanner cannot decide, which includes a member named twice (the full
// parse keeps the last one; this reader gives up).
bool ScanTextsOf(JsonScanner& s, ScannedTexts& texts) {
  if (s.Peek() != '{') return s.SkipValue();
  s.Consume('{');
  if (s.Consume('}')) return true;
  bool seenContent = false, seenReasoningContent = false, seenReasoning = false;
  do {
    std::string key;
    if (!s.String(&key) || !s.Consume(':')) return false;
    bool* seen = key == "content"             ? &seenContent
                 : key == "reasoning_content" ? &seenReasoningContent
                 : key == "reasoning"         ? &seenReasoning
                                              : nullptr;
    if (seen == nullptr) {
      if (!s.SkipValue()) return false;
      continue;
    }
    if (*seen) return false;
    *seen = true;
    std::string& field = seen == &seenContent            ? texts.content
                         : seen == &seenReasoningContent ? texts.reasoningContent
                                                         : texts.reasoning;
    if (s.Peek() == '"') {
      if (!s.String(&field)) return false;
    } else if (!s.SkipValue()) {
      return false;
    }
  } while (s.Consume(','));
  return s.Consume('}');
}

// The first choice: delta content, else message content; the thinking likewise.
bool ScanChoice(JsonScanner& s, SseLineResult& out) {
  s.Consume('{');
  ScannedTexts delta, message;
  bool seenDelta = false, seenMessage = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      bool* seen = key == "delta" ? &seenDelta : key == "message" ? &seenMessage : nullptr;
      if (seen != nullptr) {
        if (*seen) return false;
        *seen = true;
        if (!ScanTextsOf(s, seen == &seenDelta ? delta : message)) return false;
      } else if (!s.SkipValue()) {
        return false;
      }
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  out.text = !delta.content.empty() ? std::move(delta.content) : std::move(message.content);
  out.thinking = delta.Thinking();
  if (out.thinking.empty()) out.thinking = message.Thinking();
  return true;
}

bool ScanChoices(JsonScanner& s, SseLineResult& out) {
  if (s.Peek() != '[') return s.SkipValue();
  s.Consume('[');
  if (s.Consume(']')) return true;
  if (s.Peek() == '{') {
    if (!ScanChoice(s, out)) return false;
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
  SseLineResult scanned;
  bool seenChoices = false, seenError = false;
  if (!s.Consume('}')) {
    do {
      std::string key;
      if (!s.String(&key) || !s.Consume(':')) return false;
      if (key == "choices") {
        if (seenChoices) return false;
        seenChoices = true;
        if (!ScanChoices(s, scanned)) return false;
      } else if (key == "error") {
        if (seenError) return false;
        seenError = true;
        if (!ScanError(s, scanned.error)) return false;
      } else if (key == "usage" && s.Peek() == '{') {
        return false;  // once per answer at most: the full parse reads the counts
      } else if (!s.SkipValue()) {
        return false;
      }
    } while (s.Consume(','));
    if (!s.Consume('}')) return false;
  }
  if (!s.AtEnd()) return false;
  out = std::move(scanned);
  return true;
}

SseLineResult ParseChunk(const std::string& payload) {
  SseLineResult result;
  const json chunk = json::parse(payload, nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/false);
  if (!chunk.is_object()) return result;
  try {
    ReadChunk(chunk, result);
    result.error = ChunkError(chunk);
  } catch (...) {
    return SseLineResult{};
  }
  return result;
}

SseLineResult ReadWholeBody(const std::string& body) {
  SseLineResult result;
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return result;
  const json root = json::parse(body, nullptr, /*allow_exceptions=*/false,
                                /*ignore_comments=*/false);
  if (root.is_object()) {
    try {
      ReadChunk(root, result);
      result.error = ChunkError(root);
    } catch (...) {
      result = SseLineResult{};
    }
    if (!result.Empty()) return result;
    const auto choices = root.find("choices");
    if (choices != root.end() && choices->is_array()) return result;  // a completion, just empty
  }
  result.error = kNotAnAnswer + BodyPreview(body);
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
