#pragma once

#include <cstdint>
#include <vector>

#include "conversation/chat_message.h"

namespace ks {

// The open conversation and the session file it belongs to: its messages, whether it has
// a file yet and whether it changed since it was last written, and the store's list of
// saved conversations.
class SessionBinding {
 public:
  enum class SaveOutcome {
    kNothingToSave,  // no file needed yet, or nothing changed
    kWritten,        // written; the conversation is on top of the list of saved ones
    kFailed          // could not be written; it stays changed, so the next save tries again
  };

  std::vector<ChatMessage>& Messages() { return messages_; }
  const std::vector<ChatMessage>& Messages() const { return messages_; }
  const ChatSession& Current() const { return current_; }
  // The saved conversations, most recently updated first, as last read.
  const std::vector<ChatSession>& Saved() const { return saved_; }
  // Whether the conversation is bound to the store (it has, or claims on its next save, a
  // file of its own).
  bool IsStored() const { return stored_; }
  bool IsChanged() const { return changed_; }
  void MarkChanged() { changed_ = true; }

  // Writes the conversation when it changed (or always, with `force`); a conversation
  // never stored is written only once it has a message.
  SaveOutcome Save(bool force);
  // Where the last save moved the conversation in Saved(): from `from` (-1 when it was not
  // listed) to `to`; both -1 when that save read the whole list instead.
  struct Move {
    int from = -1;
    int to = -1;
  };
  Move LastSaveMove() const { return lastSaveMove_; }
  void ReadSavedList();
  // Takes a list read on another thread, unless one was read here since (which is newer).
  // False when it was not taken.
  bool TakeSavedList(std::vector<ChatSession> listed);
  // Counts the changes to Saved() made here (reads, takes, saves), so a list read on
  // another thread can tell whether it is still the newest.
  std::uint64_t SavedVersion() const { return savedVersion_; }
  enum class Relisted {
    kSame,     // the list read gives what Saved() holds
    kTaken,    // it differed (the folder changed behind the program's back) and was taken
    kOutdated  // Saved() changed after that list was started: it may miss that change
  };
  // Takes a list whose reading started at SavedVersion() `version`.
  Relisted TakeRelisted(std::uint64_t version, std::vector<ChatSession> listed);
  // Whether a list of saved conversations has been read or taken.
  bool HasSavedList() const { return listed_; }
  // The position of the open conversation in Saved(); -1 when it is not there.
  int IndexInSaved() const;

  // An empty conversation that has no file yet.
  void StartNew();
  // Opens a saved conversation; false, with nothing changed, when its file cannot be read.
  bool Open(const ChatSession& saved);
  // Takes an imported conversation: the store has already written its copy when `written`;
  // otherwise it stays changed, and the next save claims a file.
  void Adopt(const ChatSession& session, std::vector<ChatMessage> messages, bool written);
  // Deletes the conversation's file and empties it.
  void DeleteFile();

  // The messages a delete of messages[index] takes away: a question goes together with
  // the reply that answers it, a reply goes alone.
  struct Span {
    size_t first = 0;
    size_t count = 0;
  };
  Span DeletionSpan(size_t index) const;
  // Removes DeletionSpan(index) and marks the conversation changed; what it removed. The
  // store keeps no empty conversations: taking the last message deletes the file too.
  Span DeleteMessage(size_t index);
  // How many messages follow messages[index].
  size_t CountAfter(size_t index) const;
  // Puts `edited` in place of the user's message at `index` and drops every message after
  // it, so a new reply can be asked for; false, with nothing changed, when there is no
  // user's message at `index`.
  bool ReplaceQuestion(size_t index, ChatMessage edited);

 private:
  std::vector<ChatMessage> messages_;
  ChatSession current_;
  std::vector<ChatSession> saved_;
  bool stored_ = false;
  bool changed_ = false;
  bool listed_ = false;
  Move lastSaveMove_;
  std::uint64_t savedVersion_ = 0;

  void PutCurrentInSaved();
};

}  // namespace ks
