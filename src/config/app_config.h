#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "config/ai_profile.h"
#include "config/key_store.h"

namespace ks {

// The "config.json" that is read and written: the one in the data folder, or the one beside
// the executable while the data folder has none. Resolved anew on every call (which also
// creates the data folder).
std::wstring ConfigFilePath();

// Removes the temporary files that interrupted saves of "config.json" left in the data
// folder and beside the executable (only ours, only those untouched for kStaleWriteTempAge).
// Called at start-up.
void RemoveStaleConfigTemps();

// The whole AI configuration. The flat fields mirror the active profile and are what the
// next request uses. One instance, owned by the main window, used on the GUI thread only.
struct AppConfig {
  std::string provider;
  std::string base_url;
  std::string model;
  std::string api_key;
  std::string system_prompt = kDefaultSystemPrompt;
  double temperature = 0.7;
  std::string persona = "rational";
  std::string tone;
  int verbosity = 1;
  bool use_emoji = false;
  bool use_markdown = true;
  std::string address_as;
  std::string extra_prompt;
  bool include_usage = false;

  std::vector<AiProfile> profiles;
  int active_profile = 0;

  // The user's choice to keep API keys in the system keyring ("keys_in_keyring" in the
  // file). While it is on, Save hands each key to `key_store` and writes an empty "api_key"
  // for every key the store has confirmed; a key it has not confirmed stays in the file,
  // so a keyring that fails never loses one. Builds that know nothing of the keyring read
  // such a file with empty keys. Load reads the keys back from `key_store`.
  bool keys_in_keyring = false;
  KeyStore* key_store = nullptr;  // not owned; none: keys held in the keyring stay unread

  // Reads the file, then the environment fallbacks (KESTRANE_API_KEY, OPENAI_API_KEY,
  // KESTRANE_BASE_URL, KESTRANE_MODEL) for flat fields still empty; those reach the
  // profiles only when the file had no profile list. Afterwards there is at least one
  // profile, a valid active index and flat fields equal to the active profile. A missing
  // or unreadable file leaves the defaults; nothing is thrown. A file that is there but
  // cannot be read (not JSON, not an object, unreadable bytes) is first moved to a sibling
  // "config.json.unreadable-<time>" (mode 0600), see KeptUnreadableFile, so no later save
  // replaces it.
  void Load();

  // Writes the file (the active profile updated from the flat fields first); true when
  // every byte was written. The file is private to the user.
  bool Save();

  // Where Load moved an unreadable "config.json"; "" when it did not. The user is told once.
  const std::wstring& KeptUnreadableFile() const { return keptUnreadableFile_; }

  // Some key kept in the keyring could not be read at Load (no keyring answered). Those
  // keys stay in the keyring untouched; moving keys back into the file must wait.
  bool KeysUnread() const { return keysUnread_; }
  // Keys Save had to leave in the file because the keyring did not take them.
  int KeysLeftInFile() const { return keysLeftInFile_; }

  // Adds a profile "默认" made from the flat fields when there is none.
  void EnsureProfiles();
  // Flat fields from the active profile; nothing when the index is invalid.
  void ApplyActiveProfile();
  // The active profile (not its name) from the flat fields; nothing when the index is invalid.
  void CommitActiveProfile();

  // The chat-completions URL for base_url.
  std::string EndpointUrl() const;

  // The system message for the next request: the base prompt followed by the
  // conversation-style rules of the persona settings.
  std::string ComposeSystemPrompt() const;

 private:
  bool HasActiveProfile() const;
  void ReadConfigRoot(const nlohmann::json& root);

  // The keyring side of Load and Save (keyring_keys.cpp).
  void ReadKeysFromStore();
  void PutKeysInStore();
  std::string KeyAsWritten(const AiProfile& profile) const;
  void RemoveKeysLeftBehind();

  std::wstring keptUnreadableFile_;
  // Profile id -> the key the keyring has confirmed holding under it.
  std::map<std::string, std::string> keysInStore_;
  bool keysUnread_ = false;
  int keysLeftInFile_ = 0;
};

}  // namespace ks
