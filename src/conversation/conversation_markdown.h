#pragma once

#include <string>
#include <vector>

#include "conversation/chat_message.h"

namespace ks {

// A conversation as Markdown for people to read: "# " + title, then per message a blank
// line, "### 用户" or "### AI", a blank line and the text verbatim; a message with
// attachments adds a blank line and one line per attachment, in the bubble's order:
// "图片：name" per picture, then "附件：name（size）" per file, size as the chips show it.
// The text ends with exactly one line feed (line feeds closing the last message fold into
// it). Pictures travel by name only: their data stays in the JSON export.
std::string FormatConversationMarkdown(const std::string& title, const std::vector<ChatMessage>& messages);

}  // namespace ks
