/*
 * Builds the system prompt from the settings: the user's own prompt, or the default when that is
 * blank, followed by a bulleted list of style rules. AddRule gathers the rules in a separate
 * block, and the order of its calls is the priority order that the header line announces to the
 * model.
 */
#include "config/app_config.h"
#include "config/persona.h"
#include "util/text.h"

namespace ks {

namespace {

// The rules are listed highest priority first, and the header tells the model so.
const char kStyleHeader[] = "\n\n【对话风格】（自上而下优先级递减，前一条与后一条冲突时以前一条为准）\n";
const char kTonePrefix[] = "语气（用户指定，优先级最高，与下方性格基调冲突时一律以本句为准）：";
const char kExtraPrefix[] = "额外要求（必须遵守，优先级同上一行）：";
const char kPersonaPrefix[] = "性格基调：";
const char kLengthShort[] = "回答长度：尽量短，一到三句说清楚。";
const char kLengthMedium[] = "回答长度：适中，说清关键点即可。";
const char kLengthLong[] = "回答长度：可以展开，把步骤和细节写全。";
const char kMarkdownOn[] = "排版：可以用 Markdown（列表、表格、代码块）。";
const char kMarkdownOff[] = "排版：用纯文本，不要 Markdown 符号。";
const char kEmojiOn[] = "表情：可以少量用 emoji。";
const char kEmojiOff[] = "表情：不要用 emoji。";

// The line feed goes in front of a rule, so the block never ends in one.
void AddRule(std::string& block, const std::string& line) {
  if (line.empty()) return;
  if (!block.empty()) block += "\n";
  block += "- ";
  block += line;
}

}  // namespace

std::string AppConfig::ComposeSystemPrompt() const {
  std::string result = Trim(system_prompt);
  if (result.empty()) result = kDefaultSystemPrompt;

  std::string block;
  const std::string toneText = Trim(tone);
  // The emptiness test has to precede the prefix: AddRule would see a non-empty line and write a
  // bare label.
  if (!toneText.empty()) AddRule(block, kTonePrefix + toneText);
  const std::string extraText = Trim(extra_prompt);
  if (!extraText.empty()) AddRule(block, kExtraPrefix + extraText);

  // A negative index falls back to row 0, so the table is never read before its start.
  const int row = PersonaPresetIndex(persona);
  AddRule(block, std::string(kPersonaPrefix) + kPersonaPresets[row < 0 ? 0 : row].description);

  // Zero or less is short, 1 is medium and anything above is long, so an odd stored value still
  // picks a rule.
  AddRule(block, verbosity <= 0 ? kLengthShort : verbosity == 1 ? kLengthMedium : kLengthLong);
  AddRule(block, use_markdown ? kMarkdownOn : kMarkdownOff);
  AddRule(block, use_emoji ? kEmojiOn : kEmojiOff);

  const std::string name = Trim(address_as);
  if (!name.empty()) AddRule(block, "称呼用户为「" + name + "」。");

  if (!block.empty()) {
    result += kStyleHeader;
    result += block;
  }
  return result;
}

}  // namespace ks
