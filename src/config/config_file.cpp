#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/profile_fields.h"
#include "log/boot_log.h"
#include "util/data_paths.h"
#include "util/files.h"
#include "util/json_parse.h"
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

// Something is there under the name and it is not a folder (which no save could replace).
bool ExistsAsNonFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// Moves the file to a free sibling name "<name>.unreadable-<local time>" and makes it
// private (it may hold keys). A rename keeps every byte, whatever the file holds, and
// reads nothing. Returns the new path, "" when it could not be moved.
std::string MoveAside(const std::string& path) {
  const std::string base = path + ".unreadable-" + LocalTimeStamp();
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      // File systems without the no-replace flag: check first, then move.
      if (errno != EINVAL && errno != ENOSYS) return "";
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (::rename(path.c_str(), aside.c_str()) != 0) return "";
    }
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(aside.c_str(), 0600);
    return aside;
  }
  return "";
}

}  // namespace

void RemoveStaleConfigTemps() {
  const auto ofConfig = [](std::string_view target) { return target == "config.json"; };
  RemoveStaleWriteTemps(AppDataDir(), ofConfig, kStaleWriteTempAge);
  const std::string exeDir = ExeDir();
  if (!exeDir.empty()) RemoveStaleWriteTemps(Utf8ToWide(exeDir), ofConfig, kStaleWriteTempAge);
}

std::wstring ConfigFilePath() {
  const std::wstring inDataDir = ConfigFileInDataDir();
  if (PathExists(inDataDir)) return inDataDir;
  const std::wstring besideExe = ConfigFileBesideExe();
  if (!besideExe.empty() && PathExists(besideExe)) return besideExe;
  return inDataDir;
}

void AppConfig::ReadConfigRoot(const json& root) {
  try {
    AiProfile flat;
    ProfileFromJson(root, flat);
    config_detail::CopyProfileFields(flat, *this);

    profiles.clear();
    const auto list = root.find("profiles");
    if (list != root.end() && list->is_array()) {
      for (const json& entry : *list) {
        if (!entry.is_object()) continue;  // dropped; absent from the next saved file
        AiProfile p;
        ProfileFromJson(entry, p);
        const auto id = entry.find("keyring_id");
        if (id != entry.end() && id->is_string()) p.keyring_id = id->get<std::string>();
        profiles.push_back(std::move(p));
      }
    }

    const auto active = root.find("active_profile");
    if (active != root.end()) config_detail::JsonToInt(*active, active_profile);

    const auto keyring = root.find("keys_in_keyring");
    if (keyring != root.end() && keyring->is_boolean()) keys_in_keyring = keyring->get<bool>();
  } catch (...) {
    // Whatever was read so far stays; the fallbacks of Load complete the rest.
  }
}

void AppConfig::Load() {
  const std::wstring path = ConfigFilePath();
  std::string text;
  const bool read = ReadWholeFile(path, text);
  const bool hasText = read && !text.empty();  // an empty file holds nothing to lose
  const json root = hasText ? ParseJsonDocument(text) : json();
  if (root.is_object()) {
    ReadConfigRoot(root);
  } else if (hasText || (!read && ExistsAsNonFolder(WideToUtf8(path)))) {
    // The next save would replace the file with the defaults, and every profile and key in
    // it would be gone: it is moved aside before anything is written.
    Trace("cfg: config.json unreadable, defaults used");
    const std::string aside = MoveAside(WideToUtf8(path));
    if (!aside.empty()) keptUnreadableFile_ = Utf8ToWide(aside);
  }

  FallBackToEnv(api_key, "KESTRANE_API_KEY");
  FallBackToEnv(api_key, "OPENAI_API_KEY");
  FallBackToEnv(base_url, "KESTRANE_BASE_URL");
  FallBackToEnv(model, "KESTRANE_MODEL");

  if (Trim(system_prompt).empty()) system_prompt = kDefaultSystemPrompt;
  if (!(temperature > 0)) temperature = 0.7;

  ReadKeysFromStore();
  EnsureProfiles();
  if (!HasActiveProfile()) active_profile = 0;
  ApplyActiveProfile();
}

bool AppConfig::Save() {
  EnsureProfiles();
  if (!HasActiveProfile()) active_profile = 0;
  CommitActiveProfile();
  // Keys the keyring did not hand over at Load are referenced only by this file.
  if (keysUnread_) keys_in_keyring = true;
  if (keys_in_keyring) PutKeysInStore();

  std::string text;
  try {
    json root = json::object();
    config_detail::WriteProfileFields(root, *this);
    root["active_profile"] = active_profile;
    json list = json::array();
    for (const AiProfile& p : profiles) {
      json obj = json::object();
      ProfileToJson(obj, p);
      if (keys_in_keyring) {
        obj["api_key"] = KeyAsWritten(p);
        obj["keyring_id"] = p.keyring_id;
      }
      list.push_back(std::move(obj));
    }
    root["profiles"] = std::move(list);
    if (keys_in_keyring) {
      // Older builds ignore the marker and see the empty keys.
      root["keys_in_keyring"] = true;
      root["api_key"] = KeyAsWritten(profiles[active_profile]);
    }
    text = root.dump(2, ' ', /*ensure_ascii=*/false);
  } catch (const json::exception&) {
    // A value that is not valid UTF-8 (only the environment can supply one) cannot be
    // written as JSON; the file stays as it was rather than holding an altered value.
    return false;
  }
  if (!WriteWholeFile(ConfigFilePath(), text)) return false;
  RemoveKeysLeftBehind();
  return true;
}

}  // namespace ks
