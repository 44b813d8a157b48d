#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversation/chat_message.h"

namespace ks {

// The title shown in the session picker: the first user message that says anything (its
// text, or "[图片]" / "[文件] <name>" for attachments only), on one line and at most 16
// characters plus "…"; "新对话" when no user message says anything.
std::string DeriveSessionTitle(const std::vector<ChatMessage>& messages);

// The first `maxChars` characters of a UTF-8 text followed by "…" when the text is longer;
// the text unchanged otherwise. A character's length is read from its first byte alone.
std::string TruncateUtf8Chars(const std::string& text, std::size_t maxChars);

}  // namespace ks
