#pragma once

#include <memory>
#include <string>

#include "config/key_store.h"

namespace ks {

// The desktop's keyring (the Secret Service on Linux) as the place for API keys. Each call
// waits for the keyring's answer while the event loop keeps running, at most `waitMs`; once
// a call has gone unanswered, later ones fail at once for the rest of the run, so a keyring
// that hangs costs one wait, not one per profile. Never stores anything in a plain file.
class SecretServiceStore : public KeyStore {
 public:
  static constexpr int kDefaultWaitMs = 3000;

  // `service` groups this program's keys in the keyring (one per data folder).
  explicit SecretServiceStore(std::string service, int waitMs = kDefaultWaitMs);
  ~SecretServiceStore() override;

  bool Available() override;
  Read Get(const std::string& id, std::string& key) override;
  bool Put(const std::string& id, const std::string& key) override;
  bool Remove(const std::string& id) override;

 private:
  struct Answer;
  template <typename Job>
  Answer Run(Job* job);

  std::string service_;
  int waitMs_;
  bool unanswered_ = false;
};

// The keyring service name of the running program's data folder.
std::string KeyringServiceName();

}  // namespace ks
