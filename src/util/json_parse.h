#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace ks {

// Deepest nesting of arrays and objects accepted in a file this program reads. Its own
// files nest four levels at most; a document nested deeper is hostile or broken, and
// building it would cost time and memory out of all proportion to its size.
constexpr int kMaxJsonDepth = 64;

// Strict JSON (no comments) as nlohmann::json::parse reads it, but a document nested deeper
// than kMaxJsonDepth is refused the moment the parser gets there. Failure, of either kind,
// gives a discarded value; nothing is thrown.
nlohmann::json ParseJsonDocument(std::string_view text);

}  // namespace ks
