#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "conversation/searchable_session.h"
#include "conversation/session_files.h"

namespace ks {

// One place where a query was found: the title of a session (messageIndex -1) or one of its
// messages (the first match in that message).
struct SessionSearchHit {
  std::string path;  // the session file, as ChatSession::path
  std::string title;
  double updated = 0;           // as ChatSession::updated, for showing the date
  int messageIndex = -1;        // index into the loaded conversation; -1 for the title
  std::string snippet;          // UTF-8, one line, holding the match with some text around it
  std::size_t matchOffset = 0;  // the match's bytes inside `snippet`
  std::size_t matchLength = 0;
};

// The search over every stored conversation, with a memory like the listing's: the title
// and message texts of each file are kept together with the file's stat(2) state, and a
// file is read again only when that changed (or when it had changed just before it was
// read). So a keystroke after the first reads nothing but files saved since. Called on the
// GUI thread; a first search of many files reads them on a few helper threads.
class SessionSearch {
 public:
  // `settle`: how long after its last change a file must have been read to be trusted.
  explicit SessionSearch(std::chrono::seconds settle = std::chrono::seconds(2)) : settle_(settle) {}

  // The matches of `query` in the sessions of `dir` that the listing shows (those holding
  // messages): newest conversation first, in each its title, then its messages in order; at
  // most `limit`. Latin letters match in either case; everything else exactly. An empty
  // query finds nothing.
  std::vector<SessionSearchHit> Search(const std::wstring& dir, const std::string& query, std::size_t limit);

 private:
  struct Entry {
    SessionFileState state;
    bool settled = false;
    bool isSession = false;
    SearchableSession session;
  };

  void Refresh(const std::wstring& dir);

  std::chrono::seconds settle_;
  std::unordered_map<std::string, Entry> entries_;                       // by full path (UTF-8)
  std::vector<const std::pair<const std::string, Entry>*> newestFirst_;  // the listed sessions
};

// Characters of context on either side of a match in a snippet.
constexpr std::size_t kSnippetContextChars = 24;

// SessionSearch over the sessions folder `dir`, one memory for the whole process.
std::vector<SessionSearchHit> SearchSessions(const std::wstring& dir, const std::string& query,
                                             std::size_t limit);

// The same over ChatsDir().
std::vector<SessionSearchHit> SearchSessions(const std::string& query, std::size_t limit);

}  // namespace ks
