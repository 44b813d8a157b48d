#include "conversation/request_body.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "conversation/file_size_text.h"
#include "conversation/json_fields.h"
#include "conversation/text_file_names.h"
#include "util/text.h"
#include "util/text_file_reader.h"

namespace ks {

namespace {

using nlohmann::json;

// The longest prefix of at most `maxBytes` that does not end inside a UTF-8 character.
std::string CutOnCharBoundary(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The file's text as far as a request reads it, before it is cut to what is inlined.
bool ReadAttachedText(const FileAttachment& file, std::string& text, std::string& error) {
  TextFileContent content;
  const bool ok = ReadTextFile(file.path, AttachmentTextRules(kAttachmentReadCap), content);
  text = std::move(content.text);
  error = TextReadFailureText(content.failure);
  return ok;
}

// What the model is told about the file's content, after the name and path lines.
std::string FileContentNote(const FileAttachment& file) {
  if (IsTextFileName(file.path)) {
    if (file.size > kAttachmentInlineMaxFileSize) {
      return "\n（文件超过 100MB，正文未内联；需要内容请按上面的路径读取原文件）";
    }
    std::string text, error;
    if (!ReadAttachedText(file, text, error)) {
      return "\n（读取失败：" + error + "，请按上面的路径自行读取）";
    }
    if (text.size() > kAttachmentInlineBytes) {
      text = CutOnCharBoundary(text, kAttachmentInlineBytes) +
             "\n…（下面还有更多内容，按上面的路径读取完整文件）";
    }
    return "\n```\n" + text + "\n```";
  }
  return "\n（非文本文件，正文未内联；需要内容请按上面的路径读取原文件）";
}

std::string FileBlock(const std::vector<FileAttachment>& files) {
  std::string block;
  for (const FileAttachment& file : files) {
    if (!block.empty()) block += "\n";
    block += "【附件】" + file.name + "（" + FormatFileSize(file.size) + "）";
    // An attachment without a path (one from an imported conversation) has nothing on this
    // machine to read; nothing else is tried in its place.
    if (file.path.empty()) {
      block += "\n（附件内容不可用：本机没有这个附件的文件，导入的对话只带附件的名字和大小；正文未内联）";
    } else {
      block += "\n路径：" + WideToUtf8(file.path) + FileContentNote(file);
    }
  }
  return block;
}

std::string ImageBlock(const std::vector<ImageAttachment>& images) {
  std::string block;
  for (const ImageAttachment& image : images) {
    if (!block.empty()) block += "\n";
    block += "【图片】" + image.name;
    if (!image.path.empty()) block += "\n路径：" + WideToUtf8(image.path);
    if (image.width > 0 && image.height > 0) {
      block += "\n尺寸：" + std::to_string(image.width) + "x" + std::to_string(image.height);
    }
  }
  return block;
}

// Joins the non-empty parts with one blank line between them.
std::string JoinWithBlankLines(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  return a + "\n\n" + b;
}

json UserEntry(const ChatMessage& m, const std::string& text) {
  if (m.images.empty()) return {{"role", "user"}, {"content", text}};
  json parts = json::array();
  parts.push_back({{"type", "text"}, {"text", text}});
  for (const ImageAttachment& image : m.images) {
    parts.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + image.b64}}}});
  }
  return {{"role", "user"}, {"content", std::move(parts)}};
}

// A reply that ended in an error is sent back only with what the model wrote before it; the
// note that tells the user what went wrong would otherwise read as the model's own words.
std::string ModelWrittenText(const ChatMessage& reply) {
  if (!reply.errorAt) return reply.text;
  return reply.text.substr(
      0, static_cast<std::size_t>(std::min<std::uint64_t>(*reply.errorAt, reply.text.size())));
}

}  // namespace

bool InlinedTextIsCut(const FileAttachment& file) {
  if (file.path.empty() || !IsTextFileName(file.path) || file.size > kAttachmentInlineMaxFileSize)
    return false;
  std::string text, error;
  return ReadAttachedText(file, text, error) && text.size() > kAttachmentInlineBytes;
}

std::string ComposeUserText(const ChatMessage& message) {
  std::string text = JoinWithBlankLines(message.text, FileBlock(message.files));
  if (!message.images.empty()) text = JoinWithBlankLines(text, ImageBlock(message.images));
  return text;
}

std::string BuildChatRequestBody(const std::vector<ChatMessage>& messages, int lastIndex,
                                 const std::string& model, double temperature,
                                 const std::string& systemPrompt, bool includeUsage) {
  const long long count = static_cast<long long>(messages.size());
  const long long last = lastIndex;
  long long first = 0;
  if (last + 1 > kRequestHistoryWindow) first = last - (kRequestHistoryWindow - 1);
  while (first < last && first < count && !messages[static_cast<std::size_t>(first)].user) ++first;

  json entries = json::array();
  entries.push_back({{"role", "system"}, {"content", systemPrompt}});
  for (long long i = first; i <= last && i < count; ++i) {
    const ChatMessage& m = messages[static_cast<std::size_t>(i)];
    if (!m.user) {
      const std::string reply = ModelWrittenText(m);
      if (!reply.empty()) entries.push_back({{"role", "assistant"}, {"content", reply}});
      continue;
    }
    const std::string text = ComposeUserText(m);
    if (text.empty()) continue;  // no text and no attachments
    entries.push_back(UserEntry(m, text));
  }

  json body = json::object();
  body["messages"] = std::move(entries);
  body["model"] = model;
  body["stream"] = true;
  if (includeUsage) body["stream_options"] = {{"include_usage", true}};
  body["temperature"] = std::round(temperature * 100.0) / 100.0;
  return JsonText(body);
}

}  // namespace ks
