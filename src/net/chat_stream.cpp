#include "net/chat_stream.h"

#include <utility>

#include "net/http.h"
#include "net/sse_lines.h"

namespace ks {

namespace {

// A send that failed because the user stopped it is no error worth showing.
const char kStopped[] = "已停止";

}  // namespace

ChatStream::~ChatStream() { Stop(); }

void ChatStream::Start(const std::string& url, const std::string& apiKey,
                       const std::string& body) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    pending.clear();
    error.clear();
    done = false;
  }
  cancel = false;
  running = true;
  worker = std::thread(&ChatStream::Worker, this, url, apiKey, body);
}

void ChatStream::Cancel() { cancel = true; }

void ChatStream::Stop() {
  cancel = true;
  if (worker.joinable()) worker.join();
  running = false;
}

bool ChatStream::Drain(std::string& text, std::string& errorOut, bool& finished) {
  std::lock_guard<std::mutex> lock(mutex);
  if (pending.empty() && error.empty() && !done) return false;
  text = std::move(pending);
  pending.clear();
  errorOut = error;
  finished = done && !running.load();
  if (finished) done = false;
  return true;
}

void ChatStream::Worker(std::string url, std::string apiKey, std::string body) {
  SseAnswerReader reader([this](SseLineResult& r) {
    std::lock_guard<std::mutex> lock(mutex);
    pending += r.text;
    if (error.empty()) error = std::move(r.error);
  });
  // A body the reader cannot go on with ends the run: the reader has reported why, and
  // the exchange stops as it would for the stop button.
  const HttpDataCallback onData = [this, &reader](const char* data, std::size_t size) {
    if (!reader.Feed(data, size)) cancel = true;
  };

  int status = 0;
  std::string failure;
  if (HttpPostStream(url, apiKey, body, onData, status, failure, &cancel) && !cancel) {
    reader.Finish();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure.empty() && failure != kStopped && error.empty()) error = failure;
    done = true;
  }
  running = false;
}

}  // namespace ks
