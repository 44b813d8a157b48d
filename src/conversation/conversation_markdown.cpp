#include "conversation/conversation_markdown.h"

#include "conversation/file_size_text.h"

namespace ks {

namespace {

// What the reader sees of a message: its text as written. A reply's thinking goes before it
// folded, as the bubble shows it, so the answer still reads first.
void AppendBody(std::string& out, const ChatMessage& m) {
  if (!m.thinking.empty())
    out += "<details><summary>思考过程</summary>\n\n" + m.thinking + "\n\n</details>\n\n";
  out += m.text;
}

void AppendAttachments(std::string& out, const ChatMessage& m) {
  if (m.files.empty() && m.images.empty()) return;
  out += "\n\n";
  bool first = true;
  const auto line = [&](const std::string& text) {
    if (!first) out += '\n';
    first = false;
    out += text;
  };
  // The bubble's order: pictures, then files.
  for (const ImageAttachment& image : m.images) line("图片：" + image.name);
  for (const FileAttachment& f : m.files) line("附件：" + f.name + "（" + FormatFileSize(f.size) + "）");
}

}  // namespace

std::string FormatConversationMarkdown(const std::string& title, const std::vector<ChatMessage>& messages) {
  std::string out = "# " + title;
  for (const ChatMessage& m : messages) {
    out += m.user ? "\n\n### 用户\n\n" : "\n\n### AI\n\n";
    AppendBody(out, m);
    AppendAttachments(out, m);
  }
  // One line feed closes the file, whatever the last message ended with.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out += '\n';
  return out;
}

}  // namespace ks
