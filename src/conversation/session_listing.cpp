#include "conversation/session_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "util/files.h"
#include "util/text.h"

namespace ks {

namespace {

bool EndsWithJson(const std::string& name) {
  if (name.size() < 5) return false;
  return AsciiLower(name.substr(name.size() - 5)) == ".json";
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times come from a coarse clock: two writes of the same size a few milliseconds
// apart can leave every field of stat(2) as it was. A file is therefore trusted to be
// unchanged only when it was read well after its last change; a file read sooner after a
// change is read again by the next listing.
bool Settled(const SessionListing::FileState& state, const timespec& readAt, long settleSeconds) {
  const auto before = [&](const timespec& t) {
    return t.tv_sec + settleSeconds < readAt.tv_sec ||
           (t.tv_sec + settleSeconds == readAt.tv_sec && t.tv_nsec < readAt.tv_nsec);
  };
  return before(state.modified) && before(state.changed);
}

// Runs read(0) ... read(count - 1). Many files (the first listing of a large folder) are
// read on several threads; each call touches only its own file and its own result.
void ReadAll(std::size_t count, const std::function<void(std::size_t)>& read) {
  constexpr std::size_t kFilesPerThread = 64;
  const std::size_t threads =
      std::min<std::size_t>({count / kFilesPerThread, std::thread::hardware_concurrency(), 8});
  if (threads < 2) {
    for (std::size_t i = 0; i < count; ++i) read(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) read(i);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (...) {
      break;  // no more threads to be had: the ones there (and this one) do the rest
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
}

}  // namespace

bool SessionListing::FileState::operator==(const FileState& o) const {
  return device == o.device && inode == o.inode && size == o.size && SameTime(modified, o.modified) &&
         SameTime(changed, o.changed);
}

std::vector<ChatSession> SessionListing::List(const std::wstring& dir) {
  std::vector<ChatSession> sessions;
  const std::string folder = WideToUtf8(dir);
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    entries_.clear();
    return sessions;
  }
  // Pass 1: the candidates and what is known about them; pass 2 reads the rest.
  struct Candidate {
    std::string name;
    std::string path;
    Entry entry;
    bool known = false;
  };
  std::vector<Candidate> candidates;
  while (const dirent* item = ::readdir(d)) {
    Candidate c;
    c.name = item->d_name;
    if (!EndsWithJson(c.name)) continue;
    c.path = folder + "/" + c.name;
    // Only regular files are read: opening a FIFO named like a session would hang the listing.
    struct stat st {};
    if (::stat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FileState& state = c.entry.state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modified = st.st_mtim;
    state.changed = st.st_ctim;
    const auto known = entries_.find(c.path);
    if (known != entries_.end() && known->second.settled && known->second.state == state) {
      c.entry = std::move(known->second);
      c.known = true;
    }
    candidates.push_back(std::move(c));
  }
  ::closedir(d);

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<Candidate*> unread;
  for (Candidate& c : candidates) {
    if (!c.known) unread.push_back(&c);
  }
  const long settle = static_cast<long>(settle_.count());
  ReadAll(unread.size(), [&unread, &now, settle](std::size_t i) {
    // A file that changes while it is read has a new state by the next listing, which then
    // reads it again.
    Entry& entry = unread[i]->entry;
    entry.settled = Settled(entry.state, now, settle);
    std::string data;
    entry.isSession = ReadWholeFile(Utf8ToWide(unread[i]->path), data) && ReadSessionSummary(data, entry.summary);
  });

  std::unordered_map<std::string, Entry> seen;
  seen.reserve(candidates.size());
  for (Candidate& c : candidates) {
    const SessionSummary& summary = c.entry.summary;
    if (c.entry.isSession && summary.messageCount > 0) {
      ChatSession s;
      s.id = c.name.size() > 5 ? c.name.substr(0, c.name.size() - 5) : c.name;
      s.path = Utf8ToWide(c.path);
      s.title = summary.title;
      s.updated = summary.updated;
      s.messageCount = summary.messageCount;
      sessions.push_back(std::move(s));
    }
    seen.emplace(std::move(c.path), std::move(c.entry));
  }
  entries_ = std::move(seen);  // forgets the files that are gone
  std::sort(sessions.begin(), sessions.end(),
            [](const ChatSession& a, const ChatSession& b) { return a.updated > b.updated; });
  return sessions;
}

}  // namespace ks
