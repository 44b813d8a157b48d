#include "net/probe.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "net/http.h"
#include "net/sse_lines.h"
#include "util/text.h"

namespace ks {

namespace {

using nlohmann::json;

// Enough for any answer to an 8-token "ping"; reading stops there, so an endless body
// neither fills the memory nor keeps the test running.
constexpr std::size_t kCollectLimit = 8000;
// A result is one line in a dialog: an error page is shown by its start only.
constexpr std::size_t kResultMaxChars = 160;

std::string RequestBody(const std::string& model) {
  const json body = {
      {"max_tokens", 8},
      {"messages", json::array({{{"content", "ping"}, {"role", "user"}}})},
      {"model", model},
      {"stream", false},
  };
  // A model id that is not valid UTF-8 is sent with replacement characters rather than
  // letting the serialiser throw on the worker thread.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsCompletion(const json& root) {
  if (!root.is_object()) return false;
  const auto choices = root.find("choices");
  return choices != root.end() && choices->is_array();
}

// A service that streams although asked not to still answers like a chat service does:
// its first data line is then read as the answer.
json FirstEvent(const std::string& answer) {
  json first;
  SseLineBuffer lines;
  lines.Feed(answer.data(), answer.size(), [&first](const std::string& line) {
    if (!first.is_null() || line.rfind("data:", 0) != 0) return;
    first = json::parse(line.substr(5), nullptr, /*allow_exceptions=*/false,
                        /*ignore_comments=*/false);
  });
  return first;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Runs of blanks and line breaks become one space; a longer text keeps its first
// `maxChars` characters and "…".
std::string OneLine(const std::string& text, std::size_t maxChars) {
  std::string line;
  std::size_t chars = 0;
  bool pendingSpace = false;
  for (std::size_t i = 0; i < text.size();) {
    if (IsBlank(text[i])) {
      pendingSpace = !line.empty();
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = std::min(Utf8LengthFromLeadByte(lead), text.size() - i);
    if (chars + (pendingSpace ? 1 : 0) + 1 > maxChars) return line + "…";
    if (pendingSpace) {
      line += ' ';
      ++chars;
      pendingSpace = false;
    }
    line.append(text, i, length);
    ++chars;
    i += length;
  }
  return line;
}

// Sorts a 200 answer: a completion, an error object from upstream, or something else —
// which is no success, as the chat could not use it either.
void Classify(const std::string& answer, const std::string& model, std::string& message, bool& ok) {
  json root = json::parse(answer, nullptr, /*allow_exceptions=*/false,
                          /*ignore_comments=*/false);
  if (root.is_discarded()) root = FirstEvent(answer);
  if (IsCompletion(root)) {
    message = "连接成功 · HTTP 200 · 模型 " + model + " 已响应";
    ok = true;
    return;
  }
  if (root.is_object()) {
    const auto error = root.find("error");
    if (error != root.end() && error->is_object()) {
      const auto m = error->find("message");
      if (m != error->end() && m->is_string()) {
        message = "上游返回异常：" + m->get<std::string>();
        ok = false;
        return;
      }
    }
  }
  message = "已连通（HTTP 200），但响应不是标准 chat/completions 格式";
  ok = false;
}

}  // namespace

Probe::~Probe() { worker.Stop(); }

void Probe::Start(const std::string& url, const std::string& apiKey, const std::string& model) {
  worker.Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ok = false;
    ready = false;
    message.clear();
  }
  worker.Start([this, url, apiKey, model] { Worker(url, apiKey, model); });
}

void Probe::Stop() { worker.Stop(); }

bool Probe::Poll(std::string& messageOut, bool& okOut) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!ready) return false;
  ready = false;
  messageOut = message;
  okOut = ok;
  return true;
}

void Probe::Worker(std::string url, std::string apiKey, std::string model) {
  std::string answer;
  const HttpDataCallback onData = [this, &answer](const char* data, std::size_t size) {
    answer.append(data, std::min(size, kCollectLimit - answer.size()));
    if (answer.size() >= kCollectLimit) worker.RequestStop();
  };
  int status = 0;
  std::string failure;
  std::string resultMessage;
  bool resultOk = false;
  const HttpEnd end =
      HttpPostStream(url, apiKey, RequestBody(model), onData, status, failure, &worker.StopFlag());
  // An answer cut at the collecting limit is judged by its start, as a whole one is.
  if (end == HttpEnd::kFinished || (end == HttpEnd::kStopped && status == 200)) {
    Classify(answer, model, resultMessage, resultOk);
  } else {
    resultMessage = failure.empty() ? "连接失败" : failure;
  }
  resultMessage = OneLine(resultMessage, kResultMaxChars);
  {
    std::lock_guard<std::mutex> lock(mutex);
    message = std::move(resultMessage);
    ok = resultOk;
    ready = true;
  }
}

}  // namespace ks
