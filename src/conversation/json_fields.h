#pragma once

// Lenient reads of one field of a JSON object, for files the user may have edited or
// brought from elsewhere: a missing key or a value of another type gives the default.
// And the one way this program turns JSON into text.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ks {

inline std::string JsonString(const nlohmann::json& obj, const char* key, const std::string& def) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : def;
}

inline bool JsonBool(const nlohmann::json& obj, const char* key, bool def) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() ? it->get<bool>() : def;
}

inline double JsonDouble(const nlohmann::json& obj, const char* key, double def) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<double>() : def;
}

// A byte count: negative or out-of-range numbers count as absent.
inline std::uint64_t JsonSize(const nlohmann::json& obj, const char* key, std::uint64_t def) {
  const auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<std::uint64_t>(d);
  }
  return def;
}

// Raw UTF-8 out; a string that is not valid UTF-8 has its bad bytes replaced by U+FFFD
// instead of aborting the whole write. indent < 0: compact.
inline std::string JsonText(const nlohmann::json& value, int indent = -1) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ks
