/*
 * Writes generated conversations to disk as session files and manages the folders they live in.
 * GenerateConversation builds the messages and WriteSessionFile turns them into one JSON file;
 * WriteSessionFolder repeats this for many sessions, adding pictures to some, and
 * WriteLongConversationData does it once for a single conversation. Content depends only on the
 * arguments and fixed seeds. WriteSessionFile does not create folders, so both callers run
 * MakeDirs first.
 */
#include "session_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "conversation/json_fields.h"
#include "conversation/message_json.h"
#include "conversation/session_title.h"
#include "reply_generator.h"
#include "util/text.h"

namespace ks::bench {

std::vector<ChatMessage> GenerateConversation(int count, std::size_t replyBytes, int seed) {
  std::vector<ChatMessage> messages;
  messages.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ChatMessage m;
    m.user = i % 2 == 0;
    // Even positions are questions, so a conversation opens with the user and an odd count ends
    // with one. Seeds step by 1000 per conversation, which keeps them distinct up to 1000
    // messages: seed 42, message 3 uses reply index 42003.
    m.text = m.user
                 ? GenerateQuestion(static_cast<std::uint64_t>(seed) * 1000 + static_cast<std::uint64_t>(i))
                 : GenerateReply(ShortReplyShape(seed * 1000 + i, replyBytes));
    messages.push_back(std::move(m));
  }
  return messages;
}

void WriteSessionFile(const std::string& path, const std::string& id, double updated,
                      const std::vector<ChatMessage>& messages) {
  nlohmann::json doc = nlohmann::json::object();
  doc["id"] = id;
  doc["title"] = DeriveSessionTitle(messages);
  doc["updated"] = updated;
  doc["messages"] = MessagesToJson(messages);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << JsonText(doc);
  // A failed open leaves the stream in an error state too, so a missing folder is also reported
  // here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes. Three
  // bytes become four characters: "Man" is 0x4D616E, split into 19, 22, 5 and 46, giving "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes may remain. The missing ones count as zero and padding fills the group to
  // four: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Bytes as incompressible as a photograph's.
std::string PictureBytes(std::size_t size, std::uint64_t seed) {
  Rng rng(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t v = rng.Next();
    // Each draw supplies eight bytes, lowest first, by shifting, so the result does not depend on
    // the machine's byte order. A size of 10 takes two draws and uses two bytes of the second.
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

}  // namespace

std::size_t WriteSessionFolder(const std::string& chatsDir, const SessionFolderShape& shape) {
  MakeDirs(chatsDir);
  std::size_t total = 0;
  Rng rng(77);
  // 2000 sessions with 200 pictures give a step of 10. The minimum of 1 avoids a modulo by zero
  // when more pictures than sessions are asked for.
  const int imageEvery = shape.withImage > 0 ? std::max(1, shape.sessions / shape.withImage) : 0;
  int images = 0;
  for (int s = 0; s < shape.sessions; ++s) {
    const int count = rng.Between(shape.minMessages, shape.maxMessages);
    std::vector<ChatMessage> messages = GenerateConversation(count, shape.replyBytes, s);
    // The count is capped because the step is rounded down: 25 sessions with 10 pictures give step
    // 2 and 13 candidates.
    if (imageEvery > 0 && s % imageEvery == 0 && images < shape.withImage) {
      ImageAttachment image;
      image.name = "photo-" + std::to_string(s) + ".jpg";
      image.b64 = Base64(PictureBytes(shape.imageBytes, static_cast<std::uint64_t>(s)));
      image.path = Utf8ToWide("/home/user/Pictures/photo-" + std::to_string(s) + ".jpg");
      // Needs at least one message, so minMessages must be 1 or more. The first message is the
      // user's.
      messages.front().images.push_back(std::move(image));
      ++images;
    }
    char id[32];
    std::snprintf(id, sizeof id, "20240601-%06d", s);
    const std::string path = chatsDir + "/" + id + ".json";
    // The random offset makes the order by "updated" differ from the order of the file names.
    WriteSessionFile(path, id, 1717200000.0 + rng.Between(0, 3000000), messages);
    total += static_cast<std::size_t>(std::filesystem::file_size(path));
  }
  return total;
}

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so the pattern must be a writable string, and it
  // becomes the path only after success.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error code overload keeps removal failures from throwing out of the destructor, which
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

void WriteLongConversationData(const std::string& dataRoot, int count, std::size_t replyBytes) {
  // With the start-up log folder present bubbles write their trace lines, as in a normal run.
  MakeDirs(dataRoot + "/Kestrane/KestraneQt");
  MakeDirs(dataRoot + "/Kestrane/chats");
  WriteSessionFile(dataRoot + "/Kestrane/chats/20240601-120000.json", "20240601-120000", 1717243200,
                   GenerateConversation(count, replyBytes, 42));
}

}  // namespace ks::bench
