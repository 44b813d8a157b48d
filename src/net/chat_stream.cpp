#include "net/chat_stream.h"

#include <utility>

#include "net/http.h"
#include "net/sse_lines.h"

namespace ks {

ChatStream::~ChatStream() { worker.Stop(); }

void ChatStream::Start(const std::string& url, const std::string& apiKey, const std::string& body) {
  worker.Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    pending.clear();
    error.clear();
    done = false;
  }
  worker.Start([this, url, apiKey, body] { Worker(url, apiKey, body); });
}

void ChatStream::Cancel() { worker.RequestStop(); }

void ChatStream::Stop() { worker.Stop(); }

bool ChatStream::Drain(std::string& text, std::string& errorOut, bool& finished) {
  std::lock_guard<std::mutex> lock(mutex);
  if (pending.empty() && error.empty() && !done) return false;
  text = std::move(pending);
  pending.clear();
  errorOut = error;
  finished = done && !worker.IsRunning();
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
    if (!reader.Feed(data, size)) worker.RequestStop();
  };

  int status = 0;
  std::string failure;
  const HttpEnd end = HttpPostStream(url, apiKey, body, onData, status, failure, &worker.StopFlag());
  // Only a whole answer may end with a half-sent last line; a stop, the user's or the
  // reader's, is no error worth showing (the reader has said why it stopped).
  if (end == HttpEnd::kFinished) reader.Finish();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (end == HttpEnd::kFailed && error.empty()) error = failure;
    done = true;
  }
}

}  // namespace ks
