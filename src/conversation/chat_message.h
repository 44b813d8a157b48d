#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ks {

// An image that travels inside a message: the encoded picture as Base64.
struct ImageAttachment {
  std::string name;        // display name, UTF-8
  std::string b64;         // standard Base64 of the encoded image bytes
  std::wstring path;       // source file, empty when there is none
  std::int32_t width = 0;  // pixel size of the encoded image; in memory only, never stored
  std::int32_t height = 0;
};

// A reference to a file on disk; its content is not stored in the message.
struct FileAttachment {
  std::string name;  // display name, UTF-8
  std::wstring path;
  std::uint64_t size = 0;  // bytes, at the time the file was attached
};

// What one reply cost and how fast it came, as far as it is known: the token counts the
// service reported and the times measured while it streamed (milliseconds from the start
// of the request to its first thinking or answer text, and to its end).
struct ReplyUsage {
  std::optional<std::uint64_t> promptTokens;
  std::optional<std::uint64_t> completionTokens;
  std::optional<std::uint64_t> totalTokens;
  std::optional<std::uint64_t> reasoningTokens;
  std::optional<std::uint64_t> firstTokenMs;
  std::optional<std::uint64_t> totalMs;

  bool Empty() const {
    return !promptTokens && !completionTokens && !totalTokens && !reasoningTokens && !firstTokenMs &&
           !totalMs;
  }
};

// One turn of a conversation.
struct ChatMessage {
  bool user = false;  // true: written by the user; false: the assistant's reply
  std::string text;   // UTF-8, Markdown for replies
  std::vector<ImageAttachment> images;
  std::vector<FileAttachment> files;
  // Set on a reply that ended in an error: the byte offset in `text` where the program's
  // own error note begins (0 when the note is all there is). What comes before it is what
  // the model wrote; the note is for the user only and never goes back to the model.
  std::optional<std::uint64_t> errorAt;
  // What a thinking model thought before it answered, kept apart from `text`: it is never
  // sent back to the model and no part of the answer. How long it thought, when known.
  std::string thinking;
  std::optional<std::uint64_t> thinkingMs;
  ReplyUsage usage;  // replies only
};

// The descriptor of one stored conversation (one file in the chats folder).
struct ChatSession {
  std::string id;  // also the file's base name; empty until first saved
  std::string title;
  double updated = 0;  // seconds since 1970-01-01 UTC of the last save
  std::string path;    // UTF-8; empty until first saved
  std::int64_t messageCount = 0;
};

}  // namespace ks
