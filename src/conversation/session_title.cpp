/*
 * Walks the messages in order and builds the title from the first user message that yields text or
 * an attachment placeholder, flattening it to one line before shortening it.
 */
#include "conversation/session_title.h"

#include "util/text.h"

namespace ks {

namespace {

std::string RawTitle(const ChatMessage& m) {
  std::string text = Trim(m.text);
  if (!text.empty()) return text;
  if (!m.images.empty()) return "[图片]";
  if (!m.files.empty()) return "[文件] " + m.files.front().name;
  return "";
}

}  // namespace

std::string TruncateUtf8Chars(const std::string& text, std::size_t maxChars) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < maxChars && pos < text.size(); ++count) {
    pos += Utf8LengthFromLeadByte(static_cast<unsigned char>(text[pos]));
  }
  // Exactly `maxChars` characters leave pos at the end, so no "…" is added; a character cut off at
  // the end can push pos past it, which also returns the text whole.
  if (pos < text.size()) return text.substr(0, pos) + "…";
  return text;
}

std::string DeriveSessionTitle(const std::vector<ChatMessage>& messages) {
  for (const ChatMessage& m : messages) {
    if (!m.user) continue;
    std::string raw = RawTitle(m);
    if (raw.empty()) continue;
    for (char& c : raw) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return TruncateUtf8Chars(raw, 16);
  }
  return "新对话";
}

}  // namespace ks
