#include "net/http.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "net/curl_api.h"
#include "util/text.h"

namespace ks {

namespace {

using Clock = std::chrono::steady_clock;

// A connection (name lookup included) must stand within this time. The library's own
// connect limit is set later than this, as a backstop only: when it strikes during a name
// lookup, it waits inside the library for the system resolver, however long that takes.
constexpr auto kConnectLimit = std::chrono::milliseconds(15000);
constexpr long kLibraryConnectBackstopMs = 25000;
constexpr auto kSendStallLimit = std::chrono::seconds(60);
std::atomic<std::chrono::milliseconds::rep> g_answerWaitMs{180000};
constexpr int kPollMs = 50;
constexpr std::size_t kErrorBodyCap = 6000;
constexpr std::size_t kErrorMessageCap = 800;
constexpr std::size_t kMaxHostBytes = 255;

const char kSendFailed[] = "请求发送失败（检查网络或代理设置）";
const char kStopped[] = "已停止";
const char kCutOff[] = "回复不完整：连接在回复结束前断开了";
const char kUndecodable[] = "回复无法解码（压缩格式有误或不受支持）";
const char kKeyHasControlChars[] = "API Key 里有换行或其他控制字符，请重新填写";

// Whole seconds, rounded up, so that a shortened limit never reads as "0 秒".
std::string WaitLimitSeconds() {
  const auto ms = g_answerWaitMs.load();
  return std::to_string((ms + 999) / 1000);
}

// The connection stood and the request went out, but no status line ever came: the service
// is there and does not answer, which is another thing than a refused connection.
std::string NoAnswerText() { return "服务在 " + WaitLimitSeconds() + " 秒内没有应答，已放弃等待"; }

std::string ReceiveTimedOutText() {
  return "回复不完整：" + WaitLimitSeconds() + " 秒没有收到新内容，已放弃等待";
}

bool IsCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

struct CurlUrlDeleter {
  const CurlApi* curl = nullptr;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
struct SlistDeleter {
  const CurlApi* curl = nullptr;
  void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};

// Splits the URL without guessing a scheme; only http and https with a host of at most
// 255 bytes are accepted, as a request could not be made to anything else.
std::unique_ptr<CURLU, CurlUrlDeleter> ParseUrl(const CurlApi& curl, const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl.url(), CurlUrlDeleter{&curl});
  if (!parsed || curl.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = curl.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl.url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    const std::string s = AsciiLower(scheme);
    ok = (s == "http" || s == "https") && std::strlen(host) > 0 && std::strlen(host) <= kMaxHostBytes;
  }
  curl.free(scheme);
  curl.free(host);
  return ok ? std::move(parsed) : nullptr;
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
  const CurlApi* curl = nullptr;
  CURL* easy = nullptr;
  const HttpDataCallback* onData = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::string errorBody;
  Clock::time_point lastReceive = Clock::now();
};

// Everything the library holds on to during one exchange. Taking it down removes the easy
// handle from the multi handle, which waits for a name lookup still running in the
// library's resolver thread; an exchange given up during its lookup is therefore taken
// down on a thread of its own (see ReleaseInBackground).
struct Transfer {
  const CurlApi& curl;
  std::unique_ptr<CURLU, CurlUrlDeleter> url;
  std::unique_ptr<curl_slist, SlistDeleter> headers{nullptr, SlistDeleter{&curl}};
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool added = false;
  Exchange ex;

  explicit Transfer(const CurlApi& api) : curl(api) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (added) curl.multi_remove_handle(multi, easy);
    if (easy) curl.easy_cleanup(easy);
    if (multi) curl.multi_cleanup(multi);
  }
};

// Lets a stuck lookup finish somewhere nobody waits for it. The transfer owns all it
// points to except the request body and the callbacks' targets, and taking it down reads
// neither of those, so the caller may return and free them at once.
void ReleaseInBackground(std::unique_ptr<Transfer> transfer) {
  try {
    std::thread([t = std::move(transfer)]() mutable { t.reset(); }).detach();
  } catch (...) {
    // No thread to be had: wait here rather than leak the handles.
  }
}

long ResponseCode(const CurlApi& curl, CURL* easy) {
  long code = 0;
  curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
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
  if (ResponseCode(*ex->curl, ex->easy) == 200) {
    // Handed on at once, never accumulated: this is what makes a reply appear as it streams.
    if (*ex->onData) (*ex->onData)(data, n);
    return n;
  }
  const void* zero = std::memchr(data, '\0', n);
  const size_t keep = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
  ex->errorBody.append(data, keep);
  return ex->errorBody.size() > kErrorBodyCap ? 0 : n;
}

enum class Ending {
  Finished,  // the library ended the transfer; see `result`
  Cancelled,
  SendStalled,
  ReceiveIdle,
  NotConnected,  // no connection within kConnectLimit (name lookup included)
};

struct TransferOutcome {
  Ending ending = Ending::Finished;
  CURLcode result = CURLE_OK;
  bool connected = false;
};

// Runs the transfer on its multi handle so the cancel flag and the limits are looked at
// every few milliseconds, even while the server keeps silent or a name lookup hangs.
TransferOutcome RunTransfer(Transfer& t, std::size_t bodySize) {
  TransferOutcome out;
  const CurlApi& curl = t.curl;
  CURL* easy = t.easy;
  const Clock::time_point started = Clock::now();
  const auto answerWait = AnswerWaitLimit();
  curl_off_t lastUploaded = -1;
  Clock::time_point lastUploadProgress = started;
  for (;;) {
    int running = 0;
    if (curl.multi_perform(t.multi, &running) != CURLM_OK) {
      out.result = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl.multi_info_read(t.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) out.result = msg->data.result;
      }
      out.connected = true;  // whatever happened, the library no longer waits for a lookup
      break;
    }
    const auto now = Clock::now();
    curl_off_t uploaded = 0;
    curl.easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (!out.connected) {
      curl_off_t connectUs = 0;
      curl.easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectUs);
      out.connected = connectUs > 0 || uploaded > 0 || ResponseCode(curl, easy) != 0;
    }
    if (IsCancelled(t.ex.cancel)) {
      out.ending = Ending::Cancelled;
      break;
    }
    if (!out.connected && now - started > kConnectLimit) {
      out.ending = Ending::NotConnected;
      break;
    }
    if (uploaded != lastUploaded) {
      lastUploaded = uploaded;
      lastUploadProgress = now;
      if (static_cast<std::size_t>(uploaded) >= bodySize) t.ex.lastReceive = now;
    }
    const bool sending = static_cast<std::size_t>(uploaded) < bodySize;
    if (out.connected && sending && now - lastUploadProgress > kSendStallLimit) {
      out.ending = Ending::SendStalled;
      break;
    }
    if (!sending && now - t.ex.lastReceive > answerWait) {
      out.ending = Ending::ReceiveIdle;
      break;
    }
    curl.multi_poll(t.multi, nullptr, 0, kPollMs, nullptr);
  }
  return out;
}

// Why a 200 answer's body did not arrive whole.
std::string IncompleteText(const TransferOutcome& out) {
  if (out.ending == Ending::ReceiveIdle) return ReceiveTimedOutText();
  if (out.ending == Ending::Finished && out.result == CURLE_BAD_CONTENT_ENCODING) return kUndecodable;
  return kCutOff;
}

}  // namespace

std::chrono::milliseconds AnswerWaitLimit() { return std::chrono::milliseconds(g_answerWaitMs.load()); }

void SetAnswerWaitLimit(std::chrono::milliseconds limit) { g_answerWaitMs = limit.count(); }

std::string ApiKeyProblem(const std::string& key) {
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return kKeyHasControlChars;
  }
  return "";
}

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

namespace {

// One exchange: a POST of `*body`, or a GET when `body` is null. The GET asks for JSON; the
// rest (limits, cancelling, error texts) is the same for both.
HttpEnd RunExchange(const std::string& url, const std::string& apiKey, const std::string* body,
                    const HttpDataCallback& onData, int& status, std::string& error,
                    const std::atomic<bool>* cancel) {
  status = 0;
  error.clear();
  if (Trim(url).empty()) {
    error = "接口地址为空";
    return HttpEnd::kFailed;
  }
  const std::string keyProblem = ApiKeyProblem(apiKey);
  if (!keyProblem.empty()) {
    error = keyProblem;
    return HttpEnd::kFailed;
  }
  const CurlApi* curl = Curl(error);
  if (!curl) return HttpEnd::kFailed;
  auto t = std::make_unique<Transfer>(*curl);
  t->url = ParseUrl(*curl, url);
  if (!t->url) {
    error = "接口地址不合法：" + url;
    return HttpEnd::kFailed;
  }
  t->easy = curl->easy_init();
  t->multi = curl->multi_init();
  if (!t->easy || !t->multi) {
    error = "WinHttpOpen 失败";
    return HttpEnd::kFailed;
  }
  CURL* h = t->easy;
  if (curl->easy_setopt(h, CURLOPT_CURLU, t->url.get()) != CURLE_OK) {
    error = "无法连接 " + UrlAuthority(url) + "（检查网络、代理或地址）";
    return HttpEnd::kFailed;
  }

  bool headersOk = true;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl->slist_append(t->headers.get(), line.c_str());
    if (!next) headersOk = false;
    else t->headers.release(), t->headers.reset(next);
  };
  if (body) addHeader("Content-Type: application/json");
  if (!apiKey.empty()) addHeader("Authorization: Bearer " + apiKey);
  addHeader(body ? "Accept: text/event-stream" : "Accept: application/json");
  addHeader("Expect:");  // no "100-continue" round trip before the body
  // A compressed body is decoded although none is asked for: some gateways compress
  // whatever they send, and read raw it would look like an empty answer. Nothing is
  // announced, so the request stays as it was.
  addHeader("Accept-Encoding:");
  if (!headersOk) {
    error = "创建请求失败";
    return HttpEnd::kFailed;
  }

  Exchange& ex = t->ex;
  ex.curl = curl;
  ex.easy = h;
  ex.onData = &onData;
  ex.cancel = cancel;

  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl->easy_setopt(h, CURLOPT_USERAGENT, "Kestrane/1.1");
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, t->headers.get());
  curl->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (body) {
    curl->easy_setopt(h, CURLOPT_POST, 1L);
    curl->easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kLibraryConnectBackstopMs);
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl->easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl->easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl->easy_setopt(h, CURLOPT_HEADERDATA, &ex);

  if (curl->multi_add_handle(t->multi, h) != CURLM_OK) {
    error = kSendFailed;
    return HttpEnd::kFailed;
  }
  t->added = true;
  const TransferOutcome out = RunTransfer(*t, body ? body->size() : 0);
  status = static_cast<int>(ResponseCode(*curl, h));
  const std::string errorBody = std::move(ex.errorBody);
  if (out.connected) {
    t.reset();
  } else {
    ReleaseInBackground(std::move(t));
  }

  const bool cancelled = IsCancelled(cancel);
  if (status == 0) {
    if (cancelled) {
      error = kStopped;
      return HttpEnd::kStopped;
    }
    error = out.ending == Ending::ReceiveIdle ? NoAnswerText() : kSendFailed;
    return HttpEnd::kFailed;
  }
  if (status == 200) {
    // A stop keeps what arrived; any other early end is an error, so that a cut-off reply
    // never passes for a whole one.
    if (cancelled) return HttpEnd::kStopped;
    if (out.ending == Ending::Finished && out.result == CURLE_OK) return HttpEnd::kFinished;
    error = IncompleteText(out);
    return HttpEnd::kFailed;
  }
  error = HttpErrorText(errorBody, status);
  return HttpEnd::kFailed;
}

}  // namespace

HttpEnd HttpPostStream(const std::string& url, const std::string& apiKey, const std::string& body,
                       const HttpDataCallback& onData, int& status, std::string& error,
                       const std::atomic<bool>* cancel) {
  return RunExchange(url, apiKey, &body, onData, status, error, cancel);
}

HttpEnd HttpGet(const std::string& url, const std::string& apiKey, const HttpDataCallback& onData,
                int& status, std::string& error, const std::atomic<bool>* cancel) {
  return RunExchange(url, apiKey, nullptr, onData, status, error, cancel);
}

}  // namespace ks
