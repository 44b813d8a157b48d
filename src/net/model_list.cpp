/*
 * Turns a base URL into a model list address, fetches it and reduces the JSON answer to sorted,
 * distinct ids. FetchModelList gathers the body through a capped callback and hands it to
 * ReadModelList only once the exchange has finished whole. An oversized body and a caller's cancel
 * both raise the same stop flag, so a local mark tells them apart.
 */
#include "net/model_list.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "net/http.h"
#include "util/text.h"

namespace ks {

namespace {

const char kNoList[] = "该服务没有提供模型列表";
const char kEmptyList[] = "该服务的模型列表是空的";
const char kTooLarge[] = "模型列表太大，已停止读取";

// The largest lists known run to a few hundred kilobytes; anything far beyond is no list.
constexpr std::size_t kBodyCap = 8 * 1024 * 1024;

// The search starts past the scheme's own slashes, which would otherwise make every full URL look
// as if it had a path.
bool HasPath(const std::string& url) {
  const auto scheme = url.find("://");
  return scheme != std::string::npos ? url.find('/', scheme + 3) != std::string::npos
                                     : url.find('/') != std::string::npos;
}

}  // namespace

std::string ModelListUrl(const std::string& base) {
  std::string u = Trim(base);
  while (!u.empty() && u.back() == '/') u.pop_back();
  if (u.empty()) return "";
  // The chat URL may be given whole; the list sits beside its "/chat/completions".
  const auto chat = AsciiLower(u).find("/chat/completions");
  if (chat != std::string::npos) {
    u.erase(chat);
    while (!u.empty() && u.back() == '/') u.pop_back();
  }
  // Here "host/v1/chat/completions" has shrunk to "host/v1" and gains "/models", while a bare
  // "host" gains "/v1/models".
  return u + (HasPath(u) ? "/models" : "/v1/models");
}

bool ReadModelList(const std::string& body, std::vector<std::string>& ids) {
  const auto doc =
      nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  // Text that fails to parse becomes a discarded value, which is no object and ends here too;
  // `ids` stays untouched on every false return.
  if (!doc.is_object()) return false;
  const auto data = doc.find("data");
  if (data == doc.end() || !data->is_array()) return false;
  std::vector<std::string> found;
  for (const nlohmann::json& model : *data) {
    if (!model.is_object()) continue;
    const auto id = model.find("id");
    if (id == model.end() || !id->is_string()) continue;
    // Kept as the service spells it: that is the name the chat must send back.
    std::string text = id->get<std::string>();
    if (!Trim(text).empty()) found.push_back(std::move(text));
  }
  // unique drops only neighbouring repeats, so the sort has to come first: b, a, b becomes a, b.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  ids = std::move(found);
  return true;
}

bool FetchModelList(const std::string& base, const std::string& apiKey, std::vector<std::string>& ids,
                    std::string& error, std::atomic<bool>* cancel) {
  ids.clear();
  error.clear();
  std::atomic<bool> ownFlag{false};
  std::atomic<bool>* stop = cancel ? cancel : &ownFlag;
  std::string body;
  bool tooLarge = false;
  const HttpDataCallback collect = [&](const char* data, std::size_t size) {
    if (body.size() + size > kBodyCap) {
      tooLarge = true;
      *stop = true;
      return;
    }
    body.append(data, size);
  };
  int status = 0;
  const std::string url = ModelListUrl(base);
  const HttpEnd end = HttpGet(url, apiKey, collect, status, error, stop);
  // Checked before `end`, because the stop raised by `collect` would otherwise be reported as a
  // caller's cancel.
  if (tooLarge) {
    error = kTooLarge;
    return false;
  }
  if (end == HttpEnd::kFailed) {
    if (status == 404 || status == 405) error = kNoList;
    return false;
  }
  if (end == HttpEnd::kStopped) {
    error = "已停止";
    return false;
  }
  if (!ReadModelList(body, ids)) {
    error = kNoList;
    return false;
  }
  if (ids.empty()) {
    error = kEmptyList;
    return false;
  }
  return true;
}

}  // namespace ks
