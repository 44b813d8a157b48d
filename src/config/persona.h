#pragma once

#include <string>

namespace ks {

// A built-in character for the assistant: `key` is stored in a profile's `persona`,
// `label` is shown in the settings dialog, `description` goes into the system prompt.
struct PersonaPreset {
  const char* key;
  const char* label;
  const char* description;
};

inline constexpr int kPersonaPresetCount = 7;
extern const PersonaPreset kPersonaPresets[kPersonaPresetCount];

// Row whose key equals `key` byte for byte (no trimming, case-sensitive); -1 when none does.
int PersonaPresetIndex(const std::string& key);

}  // namespace ks
