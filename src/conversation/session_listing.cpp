#include "conversation/session_listing.h"

#include <algorithm>

#include "conversation/session_files.h"
#include "util/files.h"
#include "util/text.h"

namespace ks {

std::vector<ChatSession> SessionListing::List(const std::wstring& dir) {
  std::vector<ChatSession> sessions;
  std::vector<SessionFile> files;
  if (!ListSessionFiles(WideToUtf8(dir), files)) {
    entries_.clear();
    return sessions;
  }
  // Pass 1: the candidates and what is known about them; pass 2 reads the rest.
  struct Candidate {
    std::string id;  // the file's base name
    std::string path;
    Entry entry;
    bool known = false;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(files.size());
  for (SessionFile& f : files) {
    Candidate c;
    c.id = f.name.size() > 5 ? f.name.substr(0, f.name.size() - 5) : std::move(f.name);
    c.path = std::move(f.path);
    c.entry.state = f.state;
    const auto known = entries_.find(c.id);
    if (known != entries_.end() && known->second.settled && known->second.state == f.state) {
      c.entry = std::move(known->second);
      c.known = true;
    }
    candidates.push_back(std::move(c));
  }

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<Candidate*> unread;
  for (Candidate& c : candidates) {
    if (!c.known) unread.push_back(&c);
  }
  const long settle = static_cast<long>(settle_.count());
  ReadSessionFilesInParallel(unread.size(), [&unread, &now, settle](std::size_t i, std::string& data) {
    // A file that changes while it is read has a new state by the next listing, which then
    // reads it again.
    Entry& entry = unread[i]->entry;
    entry.settled = ReadWellAfterChange(entry.state, now, settle);
    entry.isSession =
        ReadWholeFile(Utf8ToWide(unread[i]->path), data) && ReadSessionSummary(data, entry.summary);
  });

  std::unordered_map<std::string, Entry> seen;
  seen.reserve(candidates.size());
  // The list is kept for as long as the program runs: sized once, not grown by doubling.
  sessions.reserve(candidates.size());
  for (Candidate& c : candidates) {
    const SessionSummary& summary = c.entry.summary;
    if (c.entry.isSession && summary.messageCount > 0) {
      ChatSession s;
      s.id = c.id;
      s.path = c.path;
      s.title = summary.title;
      s.updated = summary.updated;
      s.messageCount = summary.messageCount;
      sessions.push_back(std::move(s));
    }
    seen.emplace(std::move(c.id), std::move(c.entry));
  }
  entries_ = std::move(seen);  // forgets the files that are gone
  std::sort(sessions.begin(), sessions.end(),
            [](const ChatSession& a, const ChatSession& b) { return a.updated > b.updated; });
  return sessions;
}

}  // namespace ks
