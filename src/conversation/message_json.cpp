/*
 * Converts messages to and from the JSON array of a session file, one object per message. The
 * writer leaves out optional parts that are unset or empty, and the reader turns a missing key
 * back into that same state, so both directions must agree on the key names and on what absence
 * means. The usage counts share one key table for this; the other keys are spelled out on each
 * side.
 */
#include "conversation/message_json.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "conversation/json_fields.h"
#include "util/text.h"

namespace ks {

namespace {

using nlohmann::json;

json ImageToJson(const ImageAttachment& image) {
  json obj = {{"name", image.name}, {"b64", image.b64}};
  if (!image.path.empty()) obj["path"] = WideToUtf8(image.path);
  return obj;
}

json FileToJson(const FileAttachment& file) {
  // Each inner list is a pair that starts with a string, which makes the library build an object
  // here and not an array. Unlike an image, a file writes its path even when it is empty.
  return {{"name", file.name}, {"path", WideToUtf8(file.path)}, {"size", file.size}};
}

// Width and height keep their default of 0, so the request text omits the dimensions of an image
// read back until something sets them.
ImageAttachment ImageFromJson(const json& obj) {
  ImageAttachment image;
  image.name = JsonString(obj, "name", "图片");
  image.b64 = JsonString(obj, "b64", "");
  image.path = Utf8ToWide(JsonString(obj, "path", ""));
  return image;
}

FileAttachment FileFromJson(const json& obj) {
  FileAttachment file;
  file.name = JsonString(obj, "name", "文件");
  file.path = Utf8ToWide(JsonString(obj, "path", ""));
  file.size = JsonSize(obj, "size", 0);
  return file;
}

// Pairs each key with a pointer to its ReplyUsage member, so writing and reading loop over the
// same list. A new field needs a row here and a test in ReplyUsage::Empty; without the latter, a
// usage holding only that field would not be written.
const struct {
  const char* key;
  std::optional<std::uint64_t> ReplyUsage::*field;
} kUsageKeys[] = {
    {"prompt_tokens", &ReplyUsage::promptTokens},  {"completion_tokens", &ReplyUsage::completionTokens},
    {"total_tokens", &ReplyUsage::totalTokens},    {"reasoning_tokens", &ReplyUsage::reasoningTokens},
    {"first_token_ms", &ReplyUsage::firstTokenMs}, {"total_ms", &ReplyUsage::totalMs},
};

json UsageToJson(const ReplyUsage& usage) {
  json obj = json::object();
  for (const auto& k : kUsageKeys) {
    // This tests whether a value is present, not whether it is non-zero, so a known count of 0 is
    // written.
    if (usage.*k.field) obj[k.key] = *(usage.*k.field);
  }
  return obj;
}

ReplyUsage UsageFromJson(const json& obj) {
  ReplyUsage usage;
  // The largest 64-bit value stands for a missing key because 0 is a real count.
  constexpr std::uint64_t kAbsent = UINT64_MAX;
  for (const auto& k : kUsageKeys) {
    const std::uint64_t value = JsonSize(obj, k.key, kAbsent);
    if (value != kAbsent) usage.*k.field = value;
  }
  return usage;
}

// Calls `read` for every object element of obj[key] when that is an array.
template <typename Fn>
void ForEachObjectIn(const json& obj, const char* key, Fn read) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return;
  for (const json& element : *it) {
    if (element.is_object()) read(element);
  }
}

}  // namespace

json MessagesToJson(const std::vector<ChatMessage>& messages) {
  // Starting from an explicit array makes an empty conversation "[]"; a default json value would
  // be null.
  json arr = json::array();
  for (const ChatMessage& m : messages) {
    json obj = {{"user", m.user}, {"text", m.text}};
    // An offset of 0 is written as well: it means the whole text is the error note.
    if (m.errorAt) obj["error_at"] = *m.errorAt;
    if (!m.thinking.empty()) obj["thinking"] = m.thinking;
    if (m.thinkingMs) obj["thinking_ms"] = *m.thinkingMs;
    if (!m.usage.Empty()) obj["usage"] = UsageToJson(m.usage);
    if (!m.images.empty()) {
      json images = json::array();
      for (const ImageAttachment& image : m.images) images.push_back(ImageToJson(image));
      // Moved, since a copy would duplicate all the Base64 picture data.
      obj["images"] = std::move(images);
    }
    if (!m.files.empty()) {
      json files = json::array();
      for (const FileAttachment& file : m.files) files.push_back(FileToJson(file));
      obj["files"] = std::move(files);
    }
    arr.push_back(std::move(obj));
  }
  return arr;
}

void MessagesFromJson(const json& value, std::vector<ChatMessage>& out) {
  if (!value.is_array()) return;
  for (const json& element : value) {
    if (!element.is_object()) continue;
    ChatMessage m;
    m.user = JsonBool(element, "user", false);
    m.text = JsonString(element, "text", "");
    constexpr std::uint64_t kAbsent = UINT64_MAX;
    // The offset is taken as stored, even beyond the end of the text; ModelWrittenText limits it
    // to the text's size before cutting.
    const std::uint64_t errorAt = JsonSize(element, "error_at", kAbsent);
    if (errorAt != kAbsent) m.errorAt = errorAt;
    m.thinking = JsonString(element, "thinking", "");
    const std::uint64_t thinkingMs = JsonSize(element, "thinking_ms", kAbsent);
    if (thinkingMs != kAbsent) m.thinkingMs = thinkingMs;
    const auto usage = element.find("usage");
    if (usage != element.end() && usage->is_object()) m.usage = UsageFromJson(*usage);
    ForEachObjectIn(element, "images", [&](const json& o) { m.images.push_back(ImageFromJson(o)); });
    ForEachObjectIn(element, "files", [&](const json& o) { m.files.push_back(FileFromJson(o)); });
    out.push_back(std::move(m));
  }
}

}  // namespace ks
