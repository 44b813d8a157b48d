#include "net/probe.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "net/http.h"

namespace ks {

namespace {

using nlohmann::json;

// Enough for any answer to an 8-token "ping"; an endless body cannot fill the memory.
constexpr std::size_t kCollectLimit = 8000;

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

// Sorts a 200 answer: a completion, an error object from upstream, or something else.
void Classify(const std::string& answer, const std::string& model, std::string& message,
              bool& ok) {
  const json root = json::parse(answer, nullptr, /*allow_exceptions=*/false,
                                /*ignore_comments=*/false);
  if (root.is_object() && root.contains("choices")) {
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
  ok = true;
}

}  // namespace

Probe::~Probe() { Stop(); }

void Probe::Start(const std::string& url, const std::string& apiKey, const std::string& model) {
  Stop();
  cancel = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ok = false;
    ready = false;
    message.clear();
  }
  running = true;
  worker = std::thread(&Probe::Worker, this, url, apiKey, model);
}

void Probe::Stop() {
  cancel = true;
  if (worker.joinable()) worker.join();
  running = false;
}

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
  const HttpDataCallback onData = [&answer](const char* data, std::size_t size) {
    if (answer.size() < kCollectLimit) answer.append(data, size);
  };
  int status = 0;
  std::string failure;
  std::string resultMessage;
  bool resultOk = false;
  if (HttpPostStream(url, apiKey, RequestBody(model), onData, status, failure, &cancel)) {
    Classify(answer, model, resultMessage, resultOk);
  } else {
    resultMessage = failure.empty() ? "连接失败" : failure;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    message = std::move(resultMessage);
    ok = resultOk;
    ready = true;
  }
  running = false;
}

}  // namespace ks
