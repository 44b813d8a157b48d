#pragma once

// A keyring in memory for the configuration and the settings dialog: it can stop
// answering, or turn down particular keys while it answers.

#include <map>
#include <set>
#include <string>

#include "config/key_store.h"

namespace ks::test {

class FakeKeyStore : public KeyStore {
 public:
  bool Available() override { return answers; }
  Read Get(const std::string& id, std::string& key) override {
    if (!answers) return Read::kFailed;
    const auto it = keys.find(id);
    if (it == keys.end()) return Read::kMissing;
    key = it->second;
    return Read::kFound;
  }
  bool Put(const std::string& id, const std::string& key) override {
    if (!answers || refused.count(key)) return false;
    keys[id] = key;
    return true;
  }
  bool Remove(const std::string& id) override {
    if (!answers) return false;
    keys.erase(id);
    return true;
  }

  std::map<std::string, std::string> keys;
  std::set<std::string> refused;  // keys Put turns down while it answers
  bool answers = true;
};

}  // namespace ks::test
