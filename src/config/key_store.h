#pragma once

#include <string>

namespace ks {

// Where API keys go instead of config.json when the user asks for the system keyring.
// Each key is stored under the id of its profile. Calls may wait a bounded time for the
// keyring; none throws.
class KeyStore {
 public:
  enum class Read { kFound, kMissing, kFailed };

  virtual ~KeyStore() = default;
  // Whether a keyring answers at all (it may still refuse one key or another).
  virtual bool Available() = 0;
  // kMissing: the keyring answered and holds no key under `id`; kFailed: it did not answer.
  virtual Read Get(const std::string& id, std::string& key) = 0;
  // True only once the keyring has confirmed that it holds `key` under `id`.
  virtual bool Put(const std::string& id, const std::string& key) = 0;
  // True when no key is left under `id` (also when there was none).
  virtual bool Remove(const std::string& id) = 0;
};

}  // namespace ks
