/*
 * Keeps the flat fields and the active profile in step by copying the shared settings one way or
 * the other.
 */
#include "config/app_config.h"

#include "config/profile_fields.h"
#include "net/http.h"

namespace ks {

bool AppConfig::HasActiveProfile() const {
  return active_profile >= 0 && static_cast<size_t>(active_profile) < profiles.size();
}

void AppConfig::EnsureProfiles() {
  // An existing list returns with active_profile unchecked, so Load and Save test the index
  // afterwards.
  if (!profiles.empty()) return;
  AiProfile p;
  p.name = "默认";
  config_detail::CopyProfileFields(*this, p);
  profiles.push_back(std::move(p));
  active_profile = 0;
}

void AppConfig::ApplyActiveProfile() {
  if (HasActiveProfile()) config_detail::CopyProfileFields(profiles[active_profile], *this);
}

void AppConfig::CommitActiveProfile() {
  if (HasActiveProfile()) config_detail::CopyProfileFields(*this, profiles[active_profile]);
}

std::string AppConfig::EndpointUrl() const { return ChatCompletionsUrl(base_url); }

}  // namespace ks
