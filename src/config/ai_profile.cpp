/*
 * Turns one JSON object into a profile and back. Reading goes key by key through small typed
 * helpers that leave a field as it was when its key is absent or of the wrong type, and a last
 * pass replaces empty or out-of-range values. Writing sets the name here and leaves the shared
 * settings to WriteProfileFields. Neither direction touches keyring_id, which Load and Save handle
 * themselves.
 */
#include "config/ai_profile.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "config/profile_fields.h"

namespace ks {

namespace config_detail {

bool JsonToInt(const nlohmann::json& value, int& out) {
  constexpr std::int64_t kMin = std::numeric_limits<int>::min();
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  // Tested first because is_number_integer() is also true for unsigned values, and one above the
  // int64 range would turn negative if read as signed. 3000000000 becomes 2147483647 here.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    out = v > static_cast<std::uint64_t>(kMax) ? static_cast<int>(kMax) : static_cast<int>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    out = static_cast<int>(v < kMin ? kMin : v > kMax ? kMax : v);
    return true;
  }
  // A float such as 2.0 ends here too, with `out` untouched.
  return false;
}

}  // namespace config_detail

namespace {

using nlohmann::json;

const json* Member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

void ReadString(const json& obj, const char* key, std::string& field) {
  const json* v = Member(obj, key);
  if (v && v->is_string()) field = v->get<std::string>();
}

void ReadBool(const json& obj, const char* key, bool& field) {
  const json* v = Member(obj, key);
  if (v && v->is_boolean()) field = v->get<bool>();
}

void ReadInt(const json& obj, const char* key, int& field) {
  const json* v = Member(obj, key);
  if (v) config_detail::JsonToInt(*v, field);
}

void ReadNumber(const json& obj, const char* key, double& field) {
  const json* v = Member(obj, key);
  if (v && v->is_number()) field = v->get<double>();
}

void Normalise(AiProfile& p) {
  if (p.system_prompt.empty()) p.system_prompt = kDefaultSystemPrompt;
  if (p.persona.empty()) p.persona = "rational";
  // Reset to the middle, not clamped: 5000000000 arrives from JsonToInt as 2147483647 and becomes
  // 1, not 2.
  if (p.verbosity < 0 || p.verbosity > 2) p.verbosity = 1;
  if (!(p.temperature > 0)) p.temperature = 0.7;  // also catches NaN
  if (p.name.empty()) p.name = p.model.empty() ? "默认" : p.model;
}

}  // namespace

void ProfileFromJson(const json& obj, AiProfile& p) {
  // A profile saved without a usable name is named after its model, so the name does not
  // keep the "默认" of a fresh profile.
  p.name.clear();
  if (obj.is_object()) {
    ReadString(obj, "name", p.name);
    ReadString(obj, "provider", p.provider);
    ReadString(obj, "base_url", p.base_url);
    ReadString(obj, "model", p.model);
    ReadString(obj, "api_key", p.api_key);
    ReadString(obj, "system_prompt", p.system_prompt);
    ReadNumber(obj, "temperature", p.temperature);
    ReadString(obj, "persona", p.persona);
    ReadString(obj, "tone", p.tone);
    ReadInt(obj, "verbosity", p.verbosity);
    ReadBool(obj, "use_emoji", p.use_emoji);
    ReadBool(obj, "use_markdown", p.use_markdown);
    ReadString(obj, "address_as", p.address_as);
    ReadString(obj, "extra_prompt", p.extra_prompt);
    ReadBool(obj, "include_usage", p.include_usage);
  }
  // Runs even for a non-object, since the name was cleared above and needs its fallback.
  Normalise(p);
}

void ProfileToJson(json& obj, const AiProfile& p) {
  // Written apart because the flat fields, which share WriteProfileFields, have no name.
  obj["name"] = p.name;
  config_detail::WriteProfileFields(obj, p);
}

}  // namespace ks
