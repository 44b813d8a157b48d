#pragma once

#include <string>

namespace ks {

struct AiProfile;

// How the settings form reads a profile, kept free of widgets.

// Row of the provider box for a base URL: the preset whose URL is exactly this one, else
// the last row ("自定义"). A URL that differs only by a trailing slash is a custom one.
int ProviderRowForUrl(const std::string& baseUrl);

// Row of the persona box: the preset with exactly this key, else row 0.
int PersonaRowForKey(const std::string& key);

// Row of the answer-length box: 0 for 0 or less, 1 for 1, 2 for 2 or more.
int LengthRowForVerbosity(int verbosity);

// A profile leaves the form with a name: its own, else its model id, else "未命名".
void GiveProfileAName(AiProfile& profile);

// The entry of the profile box: "name  ·  model" when both are set and differ, else the
// one that is set, else "未命名".
std::string ProfileEntryText(const AiProfile& profile);

}  // namespace ks
