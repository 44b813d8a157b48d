#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "conversation/chat_message.h"

namespace ks {

// The "messages" array of a session file: {"user", "text"} per message, plus "images"
// ({"name", "b64"} and "path" when there is one) and "files" ({"name", "path", "size"})
// only when the message has some. A reply adds "error_at", "thinking", "thinking_ms" and
// "usage" (an object of the counts and times known: "prompt_tokens", "completion_tokens",
// "total_tokens", "reasoning_tokens", "first_token_ms", "total_ms") only when it has them.
// Image pixel sizes stay in memory.
nlohmann::json MessagesToJson(const std::vector<ChatMessage>& messages);

// Appends one message per object element of `value`, in order. Reading is lenient: other
// elements are skipped, and a missing key or one holding another JSON type takes its
// default ("user" false, "text" "", image "name" "图片", file "name" "文件", "size" 0...).
// A value that is not an array appends nothing.
void MessagesFromJson(const nlohmann::json& value, std::vector<ChatMessage>& out);

}  // namespace ks
