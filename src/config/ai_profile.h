#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace ks {

// The base system prompt used whenever a profile has none of its own.
inline constexpr char kDefaultSystemPrompt[] =
    "你是 Kestrane 桌面工作台的内置助手。回答简洁、直接、可执行，优先给结论，必要时用列表。";

// One named AI profile. The field names are the keys of "config.json".
struct AiProfile {
  std::string name = "默认";
  std::string provider;  // label of the provider preset last picked; informational only
  std::string base_url;
  std::string model;
  std::string api_key;
  std::string system_prompt;  // an empty one becomes kDefaultSystemPrompt when read
  double temperature = 0.7;
  std::string persona = "rational";  // key of a persona preset
  std::string tone;
  int verbosity = 1;  // 0 short, 1 medium, 2 detailed
  bool use_emoji = false;
  bool use_markdown = true;
  std::string address_as;
  std::string extra_prompt;
  // Asks the service for the reply's token counts ("stream_options" in the request); off,
  // as some services refuse a request with a member they do not know.
  bool include_usage = false;
  // Names this profile's key in the system keyring ("keyring_id" in config.json, written
  // only while keys are kept there); not one of the settings the flat fields mirror.
  std::string keyring_id;
};

// Fills `profile` (normally a fresh one) from the keys of `obj` that have the right JSON
// type (others are ignored, as is a non-object `obj`), then normalises it: empty prompt and
// persona get their defaults, verbosity outside 0..2 becomes 1, a temperature not above 0
// becomes 0.7, and a name that is missing, not a string or empty becomes the model id,
// else "默认".
void ProfileFromJson(const nlohmann::json& obj, AiProfile& profile);

// Sets the fourteen keys of `profile` on `obj` (which must be an object or null), and
// "include_usage" when it is on.
void ProfileToJson(nlohmann::json& obj, const AiProfile& profile);

}  // namespace ks
