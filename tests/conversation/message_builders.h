#pragma once

// Short ways to write conversations in tests.

#include <string>
#include <vector>

#include "conversation/chat_message.h"
#include "util/text.h"

namespace ks::test {

inline ChatMessage User(const std::string& text) {
  ChatMessage m;
  m.user = true;
  m.text = text;
  return m;
}

inline ChatMessage Assistant(const std::string& text) {
  ChatMessage m;
  m.text = text;
  return m;
}

// A reply that ended in an error: what the model wrote, then the program's note.
inline ChatMessage FailedReply(const std::string& written, const std::string& note) {
  ChatMessage m;
  m.text = written + note;
  m.errorAt = written.size();
  return m;
}

inline FileAttachment File(const std::string& name, const std::string& path, std::uint64_t size) {
  return FileAttachment{name, Utf8ToWide(path), size};
}

inline ImageAttachment Image(const std::string& name, const std::string& b64, const std::string& path = "",
                             int width = 0, int height = 0) {
  return ImageAttachment{name, b64, Utf8ToWide(path), width, height};
}

}  // namespace ks::test
