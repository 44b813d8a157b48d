#pragma once

namespace ks {

// A provider row of the settings dialog: picking it fills the base URL and the model id.
struct ProviderPreset {
  const char* label;
  const char* base_url;
  const char* model;
};

inline constexpr int kProviderPresetCount = 5;
extern const ProviderPreset kProviderPresets[kProviderPresetCount];

}  // namespace ks
