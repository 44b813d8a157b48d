#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversation/chat_message.h"

namespace ks {

// How much of the conversation travels with one request, and how much of an attached
// text file is put into it.
constexpr int kRequestHistoryWindow = 60;
constexpr std::uint64_t kAttachmentReadCap = 262144;
constexpr std::size_t kAttachmentInlineBytes = 30000;
constexpr std::uint64_t kAttachmentInlineMaxFileSize = 100ull * 1024 * 1024;

// The JSON body of one streamed chat-completions request (compact, raw UTF-8):
// {"messages": [system, ...], "model", "stream": true, "temperature" rounded to two
// decimals}. The messages are the last at most 60 up to and including `lastIndex`,
// starting on a user message where possible and leaving out empty ones. User messages
// carry their attached files (text files inlined, read from disk now) and images
// (described in the text, sent as "data:image/jpeg;base64," parts).
// `systemPrompt` is the already composed system prompt of the active profile. Replies go
// back with their answer only, never their thinking. `includeUsage` adds
// "stream_options": {"include_usage": true}, which asks the service for the token counts
// (off by default: some services refuse a body with a member they do not know).
std::string BuildChatRequestBody(const std::vector<ChatMessage>& messages, int lastIndex,
                                 const std::string& model, double temperature,
                                 const std::string& systemPrompt, bool includeUsage = false);

// Whether a request would inline only the beginning of this attached file's text (it is
// read now). False for anything not inlined at all: no path, not text, too large, unreadable.
bool InlinedTextIsCut(const FileAttachment& file);

// The text the model sees for a user message: its text, the file block and the image
// block, separated by blank lines (attached text files are read here).
std::string ComposeUserText(const ChatMessage& message);

}  // namespace ks
