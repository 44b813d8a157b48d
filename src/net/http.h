#pragma once

#include <atomic>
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

using HttpDataCallback = std::function<void(const char* data, std::size_t size)>;

// One blocking POST exchange on the calling thread. A 200 answer's body goes to `onData`
// chunk by chunk as it arrives and the call returns true; every failure returns false with
// a short Chinese text in `error`. Setting `*cancel` ends the exchange within about 100 ms.
bool HttpPostStream(const std::string& url, const std::string& apiKey, const std::string& body,
                    const HttpDataCallback& onData, int& status, std::string& error,
                    const std::atomic<bool>* cancel);

}  // namespace ks
