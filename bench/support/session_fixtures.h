#pragma once

// Session folders and conversations for the benchmarks, written in the program's own file
// layout (the store's reader sees them exactly as files it wrote itself).

#include <cstddef>
#include <string>
#include <vector>

#include "conversation/chat_message.h"

namespace ks::bench {

struct SessionFolderShape {
  int sessions = 2000;
  int withImage = 200;                  // every tenth session carries one picture
  std::size_t imageBytes = 300 * 1024;  // encoded picture size before Base64
  int minMessages = 2;
  int maxMessages = 12;
  std::size_t replyBytes = 1200;
};

// A conversation of `count` messages, questions and replies in turn; replies of about
// `replyBytes` from the reply generator.
std::vector<ChatMessage> GenerateConversation(int count, std::size_t replyBytes, int seed);

// Writes one session file the way the store does: {"id","messages","title","updated"},
// compact. Plain writes (no fsync): these are throw-away fixtures.
void WriteSessionFile(const std::string& path, const std::string& id, double updated,
                      const std::vector<ChatMessage>& messages);

// Lays out the program's data folder under `dataRoot` (start-up log folder and chats/)
// holding one conversation of `count` messages with replies of about `replyBytes`: the long
// conversation the opening and scrolling figures are measured on.
void WriteLongConversationData(const std::string& dataRoot, int count, std::size_t replyBytes);

// Fills `chatsDir` (created when missing) with the sessions of `shape`; returns the total
// number of bytes written.
std::size_t WriteSessionFolder(const std::string& chatsDir, const SessionFolderShape& shape);

// A private folder under the system temporary folder, removed with its contents at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Creates every missing folder of `path`.
void MakeDirs(const std::string& path);

}  // namespace ks::bench
