/*
 * Defines the one table of provider rows that the header declares extern; the rows and
 * kProviderPresetCount have to change together.
 */
#include "config/provider_presets.h"

namespace ks {

// An extra row fails to compile, while a missing one leaves null pointers in the last entry.
const ProviderPreset kProviderPresets[kProviderPresetCount] = {
    {"智谱 GLM", "https://open.bigmodel.cn/api/paas/v4", "glm-4.6"},
    {"DeepSeek", "https://api.deepseek.com/v1", "deepseek-chat"},
    {"OpenAI", "https://api.openai.com/v1", "gpt-4o-mini"},
    {"本地 Ollama（OpenAI 兼容）", "http://127.0.0.1:11434/v1", "qwen2.5:7b"},
    {"自定义", "", ""},
};

}  // namespace ks
