#include "net/sse_lines.h"

#include <nlohmann/json.hpp>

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

SseLineResult ReadSseLine(const std::string& line) {
  SseLineResult result;
  if (line.size() <= kDataFieldSize || line.compare(0, kDataFieldSize, kDataField) != 0) {
    return result;
  }
  std::size_t from = kDataFieldSize;
  while (from < line.size() && line[from] == ' ') ++from;
  if (from == line.size()) return result;
  const std::string payload = line.substr(from);
  if (payload == "[DONE]") return result;  // the answer ends with the body, not here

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

}  // namespace ks
