#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace ks {

// The URL of a service's model list for a base URL in any form ChatCompletionsUrl takes:
// the base without a trailing "/chat/completions" (or with "/v1" added to a bare host),
// then "/models". "" for a blank base.
std::string ModelListUrl(const std::string& base);

// The model ids of a list answer ({"data":[{"id":...},...]}), as the service spells them:
// sorted, each once, blank ones left out. False when the body is no such answer.
bool ReadModelList(const std::string& body, std::vector<std::string>& ids);

// Asks GET ModelListUrl(base) with the key as the chat sends it and fills `ids` (sorted).
// False with a short Chinese text in `error` otherwise: "该服务没有提供模型列表" when the
// service has no list (404, 405, or an answer without one), "该服务的模型列表是空的" for an
// empty list, and the texts of HttpGet for everything else (refusals, timeouts, a broken
// connection). Blocks the calling thread for the whole exchange, so a dialog calls it on a
// worker. Setting `*cancel` ends it within about 100 ms; the call sets the flag itself to
// stop reading a list past any sensible size. `cancel` may be null.
bool FetchModelList(const std::string& base, const std::string& apiKey, std::vector<std::string>& ids,
                    std::string& error, std::atomic<bool>* cancel = nullptr);

}  // namespace ks
