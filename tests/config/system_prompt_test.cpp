/*
 * Pins the exact system prompt that ComposeSystemPrompt builds from the settings, and the order
 * and lookup of the persona presets. Each case changes a default AppConfig in memory, with no
 * Load, and compares the whole text. The expected text is the base prompt, a fixed header and one
 * line per rule, so a change of wording, order or line breaks fails here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "config/app_config.h"
#include "config/persona.h"

namespace ks {
namespace {

// Written out again instead of being taken from the code under test, so that a change of wording
// has to be made on purpose in both places.
const std::string kHeader = "\n\n【对话风格】（自上而下优先级递减，前一条与后一条冲突时以前一条为准）\n";
const std::string kRational = "- 性格基调：理智、高效。先给结论再给依据，不寒暄、不铺垫、不复述问题。";
const std::string kWarm = "- 性格基调：温和、有耐心。像同事聊天那样把话讲清楚，照顾对方感受，但不说空话。";
const std::string kCustom = "- 性格基调：按用户写的语气与要求来，不要套固定人设。";
const std::string kShort = "- 回答长度：尽量短，一到三句说清楚。";
const std::string kMedium = "- 回答长度：适中，说清关键点即可。";
const std::string kLong = "- 回答长度：可以展开，把步骤和细节写全。";
const std::string kMarkdown = "- 排版：可以用 Markdown（列表、表格、代码块）。";
const std::string kPlain = "- 排版：用纯文本，不要 Markdown 符号。";
const std::string kEmoji = "- 表情：可以少量用 emoji。";
const std::string kNoEmoji = "- 表情：不要用 emoji。";
const std::string kDefault = kDefaultSystemPrompt;

// Puts line breaks between the rules and none after the last, so the expected text ends without a
// newline.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

TEST(ComposeSystemPrompt, BuildsTheExactText) {
  const struct {
    const char* what;
    std::function<void(AppConfig&)> set;
    std::string expected;
  } cases[] = {
      {"defaults: four rules", [](AppConfig&) {},
       kDefault + kHeader + Lines({kRational, kMedium, kMarkdown, kNoEmoji})},
      {"tone and warm persona",
       [](AppConfig& c) {
         // Blanks and line breaks around the text are trimmed: "  直接一点 \n" becomes "直接一点".
         c.tone = "  直接一点 \n";
         c.persona = "warm";
       },
       kDefault + kHeader +
           Lines({"- 语气（用户指定，优先级最高，与下方性格基调冲突时一律以本句为准）：直接一点", kWarm,
                  kMedium, kMarkdown, kNoEmoji})},
      {"every field, in priority order",
       [](AppConfig& c) {
         c.system_prompt = " \n 你是写作助手。\t\n";
         c.tone = "严肃";
         // Only the outer ends are trimmed. The break and the two spaces before the second line
         // stay, as they may be part of the user's formatting.
         c.extra_prompt = "\n第一条\n  第二条  \n";
         c.persona = "custom";
         c.verbosity = 2;
         c.use_markdown = false;
         c.use_emoji = true;
         c.address_as = " 老板 ";
       },
       "你是写作助手。" + kHeader +
           Lines({"- 语气（用户指定，优先级最高，与下方性格基调冲突时一律以本句为准）：严肃",
                  "- 额外要求（必须遵守，优先级同上一行）：第一条\n  第二条", kCustom, kLong, kPlain, kEmoji,
                  "- 称呼用户为「老板」。"})},
      {"blank texts give no line and the default base",
       [](AppConfig& c) {
         // Text made only of whitespace counts as empty after trimming, so the default base is
         // used. Loading does not do this, since it replaces only a prompt of zero length.
         c.system_prompt = " \r\n\t ";
         c.tone = "  ";
         c.extra_prompt = "\n\n";
         c.address_as = "\t";
       },
       kDefault + kHeader + Lines({kRational, kMedium, kMarkdown, kNoEmoji})},
      {"persona differing in case falls back to rational", [](AppConfig& c) { c.persona = "Warm"; },
       kDefault + kHeader + Lines({kRational, kMedium, kMarkdown, kNoEmoji})},
      {"persona with a space falls back to rational", [](AppConfig& c) { c.persona = " warm"; },
       kDefault + kHeader + Lines({kRational, kMedium, kMarkdown, kNoEmoji})},
      {"unknown persona falls back to rational", [](AppConfig& c) { c.persona = "pirate"; },
       kDefault + kHeader + Lines({kRational, kMedium, kMarkdown, kNoEmoji})},
      {"verbosity below range is short", [](AppConfig& c) { c.verbosity = -3; },
       kDefault + kHeader + Lines({kRational, kShort, kMarkdown, kNoEmoji})},
      {"verbosity zero is short", [](AppConfig& c) { c.verbosity = 0; },
       kDefault + kHeader + Lines({kRational, kShort, kMarkdown, kNoEmoji})},
      {"verbosity above range is detailed", [](AppConfig& c) { c.verbosity = 9; },
       kDefault + kHeader + Lines({kRational, kLong, kMarkdown, kNoEmoji})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppConfig config;
    c.set(config);
    // A verbosity outside 0 to 2 is pulled to the nearer end here, -3 to short and 9 to detailed,
    // while ProfileFromJson turns such a value into 1.
    EXPECT_EQ(config.ComposeSystemPrompt(), c.expected);
  }
}

TEST(PersonaPresets, KeysAreFoundOnlyByExactMatch) {
  // The position is part of the contract, as PersonaPresetIndex returns it. A new preset has to be
  // added here at the same place, because the loop runs to kPersonaPresetCount.
  const char* keys[] = {"rational", "warm", "humor", "strict", "concise", "mentor", "custom"};
  for (int i = 0; i < kPersonaPresetCount; ++i) {
    EXPECT_STREQ(kPersonaPresets[i].key, keys[i]);
    EXPECT_EQ(PersonaPresetIndex(keys[i]), i);
  }
  // No trimming and no folding of case. Such a persona gives -1, and the composed prompt then uses
  // the rational line.
  EXPECT_EQ(PersonaPresetIndex("Rational"), -1);
  EXPECT_EQ(PersonaPresetIndex("rational "), -1);
  EXPECT_EQ(PersonaPresetIndex(""), -1);
}

}  // namespace
}  // namespace ks
