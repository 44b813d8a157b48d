/*
 * Holds the persona table and finds rows by linear scan: "warm" gives 1.
 */
#include "config/persona.h"

namespace ks {

// Needs exactly kPersonaPresetCount rows: a missing one would leave a null key, which the
// comparison below cannot take.
const PersonaPreset kPersonaPresets[kPersonaPresetCount] = {
    {"rational", "理智高效", "理智、高效。先给结论再给依据，不寒暄、不铺垫、不复述问题。"},
    {"warm", "温和耐心", "温和、有耐心。像同事聊天那样把话讲清楚，照顾对方感受，但不说空话。"},
    {"humor", "幽默轻松", "轻松、有点幽默感。可以适度玩笑，但不轻浮，不牺牲准确性。"},
    {"strict", "严谨学术", "严谨。给出依据、前提与边界条件，区分事实与推测，不确定就直说不确定。"},
    {"concise", "极简直给", "极简。一句话能说完就不说两句，不解释显而易见的东西。"},
    {"mentor", "导师带教", "导师式。先讲原理再给做法，必要时反问澄清，帮对方建立判断力。"},
    {"custom", "自定义", "按用户写的语气与要求来，不要套固定人设。"},
};

int PersonaPresetIndex(const std::string& key) {
  for (int i = 0; i < kPersonaPresetCount; ++i) {
    if (key == kPersonaPresets[i].key) return i;
  }
  return -1;
}

}  // namespace ks
