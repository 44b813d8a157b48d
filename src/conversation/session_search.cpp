/*
 * Finds a query in stored sessions from texts kept in memory. Search prepares the query, has
 * Refresh bring the entries in line with the folder, then walks newestFirst_ and turns matches
 * into hits with snippets. newestFirst_ points into entries_, so its pointers hold only until the
 * next Refresh replaces that map. The free functions share one instance, so their calls must come
 * one at a time.
 */
#include "conversation/session_search.h"

#include <algorithm>
#include <ctime>

#include "conversation/session_store.h"
#include "conversation/text_search.h"
#include "util/files.h"
#include "util/text.h"

namespace ks {

namespace {

SessionSearchHit MakeHit(const std::string& path, const SearchableSession& s, int messageIndex,
                         std::string_view text, std::size_t matchAt, std::size_t matchLength) {
  SessionSearchHit hit;
  hit.path = path;
  hit.title = s.title;
  hit.updated = s.updated;
  hit.messageIndex = messageIndex;
  // This call also fills matchOffset: matchAt counts from the start of the whole text, not of the
  // snippet.
  hit.snippet = CutSnippet(text, matchAt, matchLength, kSnippetContextChars, hit.matchOffset);
  hit.matchLength = matchLength;
  return hit;
}

}  // namespace

void SessionSearch::Refresh(const std::wstring& dir) {
  // Emptied first, because its pointers lead into the map that is cleared or replaced below.
  newestFirst_.clear();
  std::vector<SessionFile> files;
  if (!ListSessionFiles(WideToUtf8(dir), files)) {
    entries_.clear();
    return;
  }
  std::unordered_map<std::string, Entry> seen;
  seen.reserve(files.size());
  std::vector<Entry*> unread;
  std::vector<const std::string*> unreadPaths;
  for (SessionFile& f : files) {
    Entry entry;
    const auto known = entries_.find(f.path);
    if (known != entries_.end() && known->second.settled && known->second.state == f.state) {
      // Moving hollows out the old entry, which is fine because the old map is dropped once the
      // loop ends.
      entry = std::move(known->second);
    } else {
      entry.state = f.state;
      entry.settled = false;
      entry.isSession = false;
    }
    const bool read = entry.settled;
    const auto placed = seen.emplace(std::move(f.path), std::move(entry));
    if (!read && placed.second) {
      // Elements of an unordered_map stay in place through rehashing and through a move of the
      // map, so these pointers remain good after `seen` becomes entries_.
      unread.push_back(&placed.first->second);
      unreadPaths.push_back(&placed.first->first);
    }
  }
  entries_ = std::move(seen);  // forgets the files that are gone

  // Taken before the first read, so it is never later than a file's real read time, and `settled`
  // errs towards reading again.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long settle = static_cast<long>(settle_.count());
  ReadSessionFilesInParallel(unread.size(), [&](std::size_t i, std::string& data) {
    Entry& entry = *unread[i];
    entry.settled = ReadWellAfterChange(entry.state, now, settle);
    entry.session = SearchableSession{};
    entry.isSession =
        ReadWholeFile(Utf8ToWide(*unreadPaths[i]), data) && ReadSearchableSession(data, entry.session);
  });

  for (const auto& item : entries_) {
    if (item.second.isSession && item.second.session.messageCount > 0) newestFirst_.push_back(&item);
  }
  std::sort(newestFirst_.begin(), newestFirst_.end(), [](const auto* a, const auto* b) {
    if (a->second.session.updated != b->second.session.updated) {
      return a->second.session.updated > b->second.session.updated;
    }
    return a->first < b->first;  // a fixed order for sessions saved at the same moment
  });
}

std::vector<SessionSearchHit> SessionSearch::Search(const std::wstring& dir, const std::string& query,
                                                    std::size_t limit) {
  std::vector<SessionSearchHit> hits;
  const FoldedFinder finder(query);
  // Tested before Refresh, so an empty query touches no files.
  if (finder.Empty() || limit == 0) return hits;
  Refresh(dir);
  for (const auto* item : newestFirst_) {
    const SearchableSession& s = item->second.session;
    const auto lookIn = [&](int messageIndex, std::string_view text) {
      const std::size_t at = finder.Find(text);
      if (at == std::string_view::npos) return;
      hits.push_back(MakeHit(item->first, s, messageIndex, text, at, finder.Length()));
    };
    lookIn(-1, s.title);
    // With a limit of 3 and two hits so far, a title match makes three and this loop does not
    // start.
    for (std::size_t i = 0; i < s.texts.size() && hits.size() < limit; ++i) {
      lookIn(static_cast<int>(i), s.texts[i]);
    }
    if (hits.size() >= limit) break;
  }
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

std::vector<SessionSearchHit> SearchSessions(const std::wstring& dir, const std::string& query,
                                             std::size_t limit) {
  static SessionSearch search;
  return search.Search(dir, query, limit);
}

std::vector<SessionSearchHit> SearchSessions(const std::string& query, std::size_t limit) {
  return SearchSessions(ChatsDir(), query, limit);
}

}  // namespace ks
