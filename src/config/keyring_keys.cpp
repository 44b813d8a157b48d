// The keyring side of AppConfig: reading keys back at Load, handing them over at Save and
// clearing what the keyring no longer needs to hold.
#include <random>
#include <set>

#include "config/app_config.h"

namespace ks {

namespace {

std::string NewKeyringId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  for (int i = 0; i < 16; ++i) id += kHex[random() % 16];
  return id;
}

}  // namespace

void AppConfig::ReadKeysFromStore() {
  if (!keys_in_keyring) return;
  for (AiProfile& p : profiles) {
    // A key still in the file is one the keyring never confirmed; the next Save retries it.
    if (p.keyring_id.empty() || !p.api_key.empty()) continue;
    std::string key;
    const KeyStore::Read read = key_store ? key_store->Get(p.keyring_id, key) : KeyStore::Read::kFailed;
    if (read == KeyStore::Read::kFound) {
      p.api_key = key;
      keysInStore_[p.keyring_id] = key;
    } else if (read == KeyStore::Read::kMissing) {
      keysInStore_[p.keyring_id] = "";
    } else {
      keysUnread_ = true;
    }
  }
}

void AppConfig::PutKeysInStore() {
  keysLeftInFile_ = 0;
  std::set<std::string> taken;
  for (AiProfile& p : profiles) {
    // A copied profile shares the id of its original; each key needs a place of its own.
    if (p.keyring_id.empty() || !taken.insert(p.keyring_id).second) {
      do p.keyring_id = NewKeyringId();
      while (!taken.insert(p.keyring_id).second);
    }
    const auto held = keysInStore_.find(p.keyring_id);
    if (held != keysInStore_.end() && held->second == p.api_key) continue;
    if (p.api_key.empty() && held == keysInStore_.end()) {
      // Never read (the keyring did not answer at Load) or never had one: whatever the
      // keyring holds under this id stays there.
      continue;
    }
    const bool stored = key_store && (p.api_key.empty() ? key_store->Remove(p.keyring_id)
                                                        : key_store->Put(p.keyring_id, p.api_key));
    if (stored) {
      keysInStore_[p.keyring_id] = p.api_key;
    } else {
      keysInStore_.erase(p.keyring_id);
      if (!p.api_key.empty()) ++keysLeftInFile_;
    }
  }
}

std::string AppConfig::KeyAsWritten(const AiProfile& p) const {
  if (!keys_in_keyring) return p.api_key;
  const auto held = keysInStore_.find(p.keyring_id);
  return held != keysInStore_.end() && held->second == p.api_key ? std::string() : p.api_key;
}

void AppConfig::RemoveKeysLeftBehind() {
  if (!key_store) return;
  std::set<std::string> inUse;
  if (keys_in_keyring) {
    for (const AiProfile& p : profiles) inUse.insert(p.keyring_id);
  }
  for (auto it = keysInStore_.begin(); it != keysInStore_.end();) {
    // Only once the file no longer points at it; a key that will not go stays listed and
    // is tried again at the next save.
    if (inUse.count(it->first) == 0 && key_store->Remove(it->first)) {
      it = keysInStore_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace ks
