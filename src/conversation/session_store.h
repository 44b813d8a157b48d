#pragma once

#include <string>
#include <vector>

#include "conversation/chat_message.h"
#include "util/data_paths.h"

namespace ks {

// The store of conversations: one JSON file per session in ChatsDir() (util/data_paths.h).
// The folder is the only record: a listing reads again every file whose size, times or
// inode changed since the previous listing (see SessionListing). GUI thread only, except
// ListSessions, which any thread may call (one listing runs at a time).

// The file of a session id: ChatsDir() + "/" + id + ".json".
std::string SessionFilePath(const std::string& id);

// The stored sessions that hold at least one message, most recently updated first. The id
// comes from the file name; a missing or mistyped "title"/"updated" reads as
// "未命名对话"/0. Files that are not JSON objects are left out.
std::vector<ChatSession> ListSessions();

// Replaces `messages` with those of the session's file (only `session.path` is used).
// False, with `messages` untouched, when the file cannot be read or is not a JSON object.
bool LoadSessionMessages(const ChatSession& session, std::vector<ChatMessage>& messages);

// Writes the conversation to the session's file, refreshing title, time and count. A
// session without a file gets one: its id (a new one when empty) names it, with "-2",
// "-3", ... added when another session's file already has that name. False for an empty
// conversation (nothing changes) or when the write failed (the previous file stays whole;
// a session that had no file keeps its id but no path, so the next save claims one again).
bool SaveSession(ChatSession& session, const std::vector<ChatMessage>& messages);

// Deletes the session's file; false when it has no path or the file could not be deleted.
bool DeleteSessionFile(const ChatSession& session);

enum class ImportResult {
  kStored,      // read and written to its own session file
  kNotStored,   // read, but the copy could not be written: the session has no path
  kNotASession  // nothing read: not a JSON object with at least one message
};

// Takes a conversation from any JSON object with a "messages" array and stores it as a
// new session (id ending in "-import"). Its attachments keep names, sizes and picture data
// but no paths (see ForgetAttachmentPaths). `session` and `messages` are filled unless the
// result is kNotASession.
ImportResult ImportSession(const std::wstring& sourcePath, ChatSession& session,
                           std::vector<ChatMessage>& messages);

// Removes the temporary files that interrupted saves left in the sessions folder (only
// ours, only those untouched for kStaleWriteTempAge). Called at start-up.
void RemoveStaleSessionTemps();

// Writes the conversation, indented by two spaces, with a fresh id and `title` (the derived
// title when empty), to a file of the user's choice.
bool ExportSession(const std::wstring& targetPath, const std::vector<ChatMessage>& messages,
                   const std::string& title);

}  // namespace ks
