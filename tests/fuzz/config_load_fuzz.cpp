// config.json of any content: loading never throws or crashes, always ends with a usable
// configuration, and what was loaded is what a save and a second load give back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/app_config.h"
#include "fuzz_support.h"
#include "util/data_paths.h"
#include "util/text.h"

namespace {

bool SameProfile(const ks::AiProfile& a, const ks::AiProfile& b) {
  return a.name == b.name && a.provider == b.provider && a.base_url == b.base_url && a.model == b.model &&
         a.api_key == b.api_key && a.system_prompt == b.system_prompt && a.temperature == b.temperature &&
         a.persona == b.persona && a.tone == b.tone && a.verbosity == b.verbosity &&
         a.use_emoji == b.use_emoji && a.use_markdown == b.use_markdown && a.address_as == b.address_as &&
         a.extra_prompt == b.extra_prompt && a.include_usage == b.include_usage;
}

// The flat fields, which must mirror the active profile after a load.
bool FlatMatches(const ks::AppConfig& c, const ks::AiProfile& p) {
  return c.provider == p.provider && c.base_url == p.base_url && c.model == p.model &&
         c.api_key == p.api_key && c.system_prompt == p.system_prompt && c.temperature == p.temperature &&
         c.persona == p.persona && c.tone == p.tone && c.verbosity == p.verbosity &&
         c.use_emoji == p.use_emoji && c.use_markdown == p.use_markdown && c.address_as == p.address_as &&
         c.extra_prompt == p.extra_prompt && c.include_usage == p.include_usage;
}

void CheckUsable(const ks::AppConfig& c) {
  KS_FUZZ_CHECK(!c.profiles.empty(), "no profile after loading");
  KS_FUZZ_CHECK(c.active_profile >= 0 && static_cast<std::size_t>(c.active_profile) < c.profiles.size(),
                "the active profile index is out of range after loading");
  KS_FUZZ_CHECK(FlatMatches(c, c.profiles[static_cast<std::size_t>(c.active_profile)]),
                "the flat fields differ from the active profile after loading");
  KS_FUZZ_CHECK(c.temperature > 0, "a temperature not above 0 after loading");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ks::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Whatever the previous input left (a saved file, a copy kept aside) goes first.
  const std::string dataDir = ks::WideToUtf8(ks::AppDataDir());
  ks::fuzz::ClearDir(dataDir);
  ks::fuzz::WriteFileOrDie(dataDir + "/config.json", data, size);

  ks::AppConfig loaded;
  loaded.Load();
  CheckUsable(loaded);

  ks::AppConfig saved = loaded;
  if (!saved.Save()) return 0;
  ks::AppConfig reloaded;
  reloaded.Load();
  CheckUsable(reloaded);
  KS_FUZZ_CHECK(reloaded.active_profile == loaded.active_profile,
                "the active profile moves on save and load");
  KS_FUZZ_CHECK(reloaded.profiles.size() == loaded.profiles.size(), "profiles are lost on save and load");
  for (std::size_t i = 0; i < loaded.profiles.size(); ++i) {
    KS_FUZZ_CHECK(SameProfile(reloaded.profiles[i], loaded.profiles[i]),
                  "a profile changes on save and load");
  }
  return 0;
}
