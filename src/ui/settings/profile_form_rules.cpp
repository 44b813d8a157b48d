/*
 * Maps a profile's stored values to rows of the form's boxes and to the names shown, with a
 * fallback for values that match nothing.
 */
#include "ui/settings/profile_form_rules.h"

#include "config/ai_profile.h"
#include "config/persona.h"
#include "config/provider_presets.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr char kUnnamed[] = "未命名";

}  // namespace

int ProviderRowForUrl(const std::string& baseUrl) {
  // The last preset is not compared, since its row is the fallback.
  const int custom = kProviderPresetCount - 1;
  for (int i = 0; i < custom; ++i) {
    if (baseUrl == kProviderPresets[i].base_url) return i;
  }
  return custom;
}

int PersonaRowForKey(const std::string& key) {
  const int row = PersonaPresetIndex(key);
  return row < 0 ? 0 : row;
}

int LengthRowForVerbosity(int verbosity) {
  if (verbosity <= 0) return 0;
  if (verbosity >= 2) return 2;
  return 1;
}

void GiveProfileAName(AiProfile& profile) {
  if (!profile.name.empty()) return;
  profile.name = profile.model.empty() ? kUnnamed : profile.model;
}

std::string ProfileEntryText(const AiProfile& profile) {
  // Compares trimmed copies, so a name of blanks counts as unset: "  " with model "m" gives "m".
  std::string name = Trim(profile.name);
  const std::string model = Trim(profile.model);
  if (name.empty()) name = model;
  if (name.empty()) return kUnnamed;
  if (!model.empty() && model != name) return name + "  ·  " + model;
  return name;
}

}  // namespace ks
