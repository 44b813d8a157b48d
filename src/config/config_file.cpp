#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/boot_log.h"
#include "config/app_config.h"
#include "config/profile_fields.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace ks {

namespace {

using nlohmann::json;

bool PathExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0;
}

void FallBackToEnv(std::string& field, const char* name) {
  if (field.empty()) field = GetEnvUtf8(name);
}

}  // namespace

std::wstring ConfigFilePath() {
  const std::wstring inDataDir = AppDataDir() + L"/config.json";
  if (PathExists(inDataDir)) return inDataDir;
  const std::string exeDir = ExeDir();
  if (!exeDir.empty()) {
    const std::wstring besideExe = Utf8ToWide(exeDir) + L"/config.json";
    if (PathExists(besideExe)) return besideExe;
  }
  return inDataDir;
}

void AppConfig::Load() {
  std::string text;
  if (ReadWholeFile(ConfigFilePath(), text) && !text.empty()) {
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false,
                                  /*ignore_comments=*/false);
    if (root.is_discarded()) {
      Trace("cfg: config.json is not valid JSON, defaults kept");
    } else {
      try {
        AiProfile flat;
        ProfileFromJson(root, flat);
        config_detail::CopyProfileFields(flat, *this);

        profiles.clear();
        const auto list = root.is_object() ? root.find("profiles") : root.end();
        if (list != root.end() && list->is_array()) {
          for (const json& entry : *list) {
            if (!entry.is_object()) continue;  // dropped; absent from the next saved file
            AiProfile p;
            ProfileFromJson(entry, p);
            profiles.push_back(std::move(p));
          }
        }

        const auto active = root.is_object() ? root.find("active_profile") : root.end();
        if (active != root.end()) config_detail::JsonToInt(*active, active_profile);
      } catch (...) {
        // Whatever was read so far stays; the fallbacks below complete the rest.
      }
    }
  }

  FallBackToEnv(api_key, "KESTRANE_API_KEY");
  FallBackToEnv(api_key, "OPENAI_API_KEY");
  FallBackToEnv(base_url, "KESTRANE_BASE_URL");
  FallBackToEnv(model, "KESTRANE_MODEL");

  if (Trim(system_prompt).empty()) system_prompt = kDefaultSystemPrompt;
  if (!(temperature > 0)) temperature = 0.7;

  EnsureProfiles();
  if (!HasActiveProfile()) active_profile = 0;
  ApplyActiveProfile();
}

bool AppConfig::Save() {
  EnsureProfiles();
  if (!HasActiveProfile()) active_profile = 0;
  CommitActiveProfile();

  std::string text;
  try {
    json root = json::object();
    config_detail::WriteProfileFields(root, *this);
    root["active_profile"] = active_profile;
    json list = json::array();
    for (const AiProfile& p : profiles) {
      json obj = json::object();
      ProfileToJson(obj, p);
      list.push_back(std::move(obj));
    }
    root["profiles"] = std::move(list);
    text = root.dump(2, ' ', /*ensure_ascii=*/false);
  } catch (const json::exception&) {
    // A value that is not valid UTF-8 (only the environment can supply one) cannot be
    // written as JSON; the file stays as it was rather than holding an altered value.
    return false;
  }
  return WriteWholeFile(ConfigFilePath(), text);
}

}  // namespace ks
