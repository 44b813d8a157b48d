#pragma once

// The fourteen settings an AiProfile shares with the flat fields of AppConfig, copied and
// written in one place so the two can never drift apart. Private to src/config.

#include <nlohmann/json.hpp>

namespace ks::config_detail {

template <typename From, typename To>
void CopyProfileFields(const From& from, To& to) {
  to.provider = from.provider;
  to.base_url = from.base_url;
  to.model = from.model;
  to.api_key = from.api_key;
  to.system_prompt = from.system_prompt;
  to.temperature = from.temperature;
  to.persona = from.persona;
  to.tone = from.tone;
  to.verbosity = from.verbosity;
  to.use_emoji = from.use_emoji;
  to.use_markdown = from.use_markdown;
  to.address_as = from.address_as;
  to.extra_prompt = from.extra_prompt;
  to.include_usage = from.include_usage;
}

template <typename From>
void WriteProfileFields(nlohmann::json& obj, const From& from) {
  obj["provider"] = from.provider;
  obj["base_url"] = from.base_url;
  obj["model"] = from.model;
  obj["api_key"] = from.api_key;
  obj["system_prompt"] = from.system_prompt;
  obj["temperature"] = from.temperature;
  obj["persona"] = from.persona;
  obj["tone"] = from.tone;
  obj["verbosity"] = from.verbosity;
  obj["use_emoji"] = from.use_emoji;
  obj["use_markdown"] = from.use_markdown;
  obj["address_as"] = from.address_as;
  obj["extra_prompt"] = from.extra_prompt;
  // Only when on, so a file of someone who never turned it on keeps its layout.
  if (from.include_usage) {
    obj["include_usage"] = true;
  } else if (obj.is_object()) {
    obj.erase("include_usage");
  }
}

// A JSON integer as int, saturated to the int range: a huge count or index stays out of
// every valid range instead of wrapping round into it. False for anything but an integer.
bool JsonToInt(const nlohmann::json& value, int& out);

}  // namespace ks::config_detail
