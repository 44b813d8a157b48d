#pragma once

#include <string>

#include "conversation/chat_message.h"

namespace ks {

// The line shown under a finished reply: what it cost and how fast it came, as far as the
// reply knows it ("首字 0.8 秒 · 用时 12.3 秒 · 42.1 tokens/秒 · 输入 120 / 输出 518 tokens").
// The speed counts what the model wrote after its first token: completion tokens when the
// service reported them, else the characters of its thinking and answer. "" when nothing is
// known (a reply from before the figures were kept).
std::string FormatReplyFigures(const ChatMessage& reply);

}  // namespace ks
