#include "net/http.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "util/text.h"

namespace ks {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 15000;
constexpr auto kSendStallLimit = std::chrono::seconds(60);
constexpr auto kReceiveIdleLimit = std::chrono::seconds(180);
constexpr int kPollMs = 50;
constexpr std::size_t kErrorBodyCap = 6000;
constexpr std::size_t kErrorMessageCap = 800;
constexpr std::size_t kMaxHostBytes = 255;

const char kSendFailed[] = "请求发送失败（检查网络或代理设置）";
const char kStopped[] = "已停止";

bool IsCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Splits the URL without guessing a scheme; only http and https with a host of at most
// 255 bytes are accepted, as a request could not be made to anything else.
std::unique_ptr<CURLU, CurlUrlDeleter> ParseUrl(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    const std::string s = AsciiLower(scheme);
    ok = (s == "http" || s == "https") && std::strlen(host) > 0 &&
         std::strlen(host) <= kMaxHostBytes;
  }
  curl_free(scheme);
  curl_free(host);
  return ok ? std::move(parsed) : nullptr;
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
  CURL* easy = nullptr;
  const HttpDataCallback* onData = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::string errorBody;
  Clock::time_point lastReceive = Clock::now();
};

long ResponseCode(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t OnHeader(char* /*data*/, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->lastReceive = Clock::now();
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  ex->lastReceive = Clock::now();
  if (IsCancelled(ex->cancel)) return 0;  // ends the transfer; the caller sorts out the result
  if (ResponseCode(ex->easy) == 200) {
    // Handed on at once, never accumulated: this is what makes a reply appear as it streams.
    if (*ex->onData) (*ex->onData)(data, n);
    return n;
  }
  const void* zero = std::memchr(data, '\0', n);
  const size_t keep = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
  ex->errorBody.append(data, keep);
  return ex->errorBody.size() > kErrorBodyCap ? 0 : n;
}

// Runs the transfer on a private multi handle so the cancel flag and the stall limits are
// looked at every few milliseconds, even while the server keeps silent.
void RunTransfer(CURL* easy, Exchange& ex, std::size_t bodySize) {
  std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return;
  curl_off_t lastUploaded = -1;
  Clock::time_point lastUploadProgress = Clock::now();
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0) break;
    if (IsCancelled(ex.cancel)) break;
    const auto now = Clock::now();
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (uploaded != lastUploaded) {
      lastUploaded = uploaded;
      lastUploadProgress = now;
      if (static_cast<std::size_t>(uploaded) >= bodySize) ex.lastReceive = now;
    }
    const bool sending = static_cast<std::size_t>(uploaded) < bodySize;
    if (sending && now - lastUploadProgress > kSendStallLimit) break;
    if (!sending && now - ex.lastReceive > kReceiveIdleLimit) break;
    curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
  }
  curl_multi_remove_handle(multi.get(), easy);
}

}  // namespace

std::string ChatCompletionsUrl(const std::string& base) {
  std::string u = Trim(base);
  if (u.empty()) return "";
  while (!u.empty() && u.back() == '/') u.pop_back();
  if (AsciiLower(u).find("/chat/completions") != std::string::npos) return u;
  const auto scheme = u.find("://");
  const bool hasPath = scheme != std::string::npos ? u.find('/', scheme + 3) != std::string::npos
                                                   : u.find('/') != std::string::npos;
  return u + (hasPath ? "/chat/completions" : "/v1/chat/completions");
}

std::string UrlAuthority(const std::string& url) {
  size_t start = 0;
  const auto scheme = url.find("://");
  if (url.size() >= 3 && scheme != std::string::npos) start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  return url.substr(start, end - start);
}

std::string HttpErrorText(const std::string& body, int status) {
  std::string msg = body;
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    const auto error = json.find("error");
    if (error != json.end()) {
      if (error->is_string()) {
        msg = error->get<std::string>();
      } else if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) msg = message->get<std::string>();
      }
    } else {
      const auto message = json.find("message");
      if (message != json.end() && message->is_string()) msg = message->get<std::string>();
    }
  }
  if (msg.size() > kErrorMessageCap) msg = msg.substr(0, kErrorMessageCap) + "…";
  if (msg.empty()) msg = "请求被拒绝";
  return "HTTP " + std::to_string(status) + "：" + msg;
}

bool HttpPostStream(const std::string& url, const std::string& apiKey, const std::string& body,
                    const HttpDataCallback& onData, int& status, std::string& error,
                    const std::atomic<bool>* cancel) {
  status = 0;
  error.clear();
  if (Trim(url).empty()) {
    error = "接口地址为空";
    return false;
  }
  InitCurlOnce();
  auto parsed = ParseUrl(url);
  if (!parsed) {
    error = "接口地址不合法：" + url;
    return false;
  }
  std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
  if (!easy) {
    error = "WinHttpOpen 失败";
    return false;
  }
  CURL* h = easy.get();
  if (curl_easy_setopt(h, CURLOPT_CURLU, parsed.get()) != CURLE_OK) {
    error = "无法连接 " + UrlAuthority(url) + "（检查网络、代理或地址）";
    return false;
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool headersOk = true;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) headersOk = false;
    else headers.release(), headers.reset(next);
  };
  addHeader("Content-Type: application/json");
  if (!apiKey.empty()) addHeader("Authorization: Bearer " + apiKey);
  addHeader("Accept: text/event-stream");
  addHeader("Expect:");  // no "100-continue" round trip before the body
  if (!headersOk) {
    error = "创建请求失败";
    return false;
  }

  Exchange ex;
  ex.easy = h;
  ex.onData = &onData;
  ex.cancel = cancel;

  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrane/1.1");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);

  RunTransfer(h, ex, body.size());

  status = static_cast<int>(ResponseCode(h));
  if (status == 0) {
    error = IsCancelled(cancel) ? kStopped : kSendFailed;
    return false;
  }
  // A 200 body that ends early (stall, dropped connection, stop) keeps what arrived.
  if (status == 200) return true;
  error = HttpErrorText(ex.errorBody, status);
  return false;
}

}  // namespace ks
