#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ks {

// The URL that is posted to for a base URL in any of the forms providers document
// (".../v1", "/api/paas/v4", bare host, or already ending in "/chat/completions").
// "" for a blank base.
std::string ChatCompletionsUrl(const std::string& base);

// Host and port of a URL, for messages.
std::string UrlAuthority(const std::string& url);

// "HTTP <status>：<message>" with the message taken from a JSON error body when there is one.
std::string HttpErrorText(const std::string& body, int status);

// Why a key cannot be sent ("" when it can): a control character such as a line feed would
// end the Authorization header early and let the key write headers of its own.
std::string ApiKeyProblem(const std::string& key);

// How long an exchange waits on a service that has taken the request: for its answer to
// begin, and between two pieces of an answer that has begun. A local model may need long
// to load before its first word, so the limit is generous; tests shorten it.
std::chrono::milliseconds AnswerWaitLimit();
void SetAnswerWaitLimit(std::chrono::milliseconds limit);

using HttpDataCallback = std::function<void(const char* data, std::size_t size)>;

// How an exchange ended.
enum class HttpEnd {
  kFinished,  // a 200 answer arrived whole
  kStopped,   // `*cancel` ended it: what a 200 answer had sent so far was handed on; before
              // any answer, `error` holds "已停止" for callers that show a line either way
  kFailed,    // `error` holds why
};

// One blocking POST exchange on the calling thread. A 200 answer's body goes to `onData`
// chunk by chunk as it arrives (kFinished once it has arrived whole); every failure ends
// as kFailed with a short Chinese text in `error` — a 200 body that breaks off too, with
// `status` 200 and what arrived already handed on. Setting `*cancel` ends the exchange
// within about 100 ms, during a name lookup too (kStopped); an error status that arrived
// first still counts as kFailed. A connection, name lookup included, must stand within
// 15 s; a service that then stays silent, or stops sending, is given up after
// AnswerWaitLimit(). The callback may set `*cancel` itself to stop reading. The HTTP
// library is opened by the first exchange; when it cannot be, every exchange fails with
// "无法加载网络库 libcurl：" and the loader's reason.
HttpEnd HttpPostStream(const std::string& url, const std::string& apiKey, const std::string& body,
                       const HttpDataCallback& onData, int& status, std::string& error,
                       const std::atomic<bool>* cancel);

// One blocking GET exchange, with the key as HttpPostStream sends it and "Accept:
// application/json"; results, limits, cancelling and error texts as HttpPostStream's.
HttpEnd HttpGet(const std::string& url, const std::string& apiKey, const HttpDataCallback& onData,
                int& status, std::string& error, const std::atomic<bool>* cancel);

}  // namespace ks
