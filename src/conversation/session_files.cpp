/*
 * Lists a folder's session candidates with their stat(2) state, judges whether a read came late
 * enough after a change, and spreads reads over threads. A caller lists first, compares each state
 * with the one it kept, and hands the number of files left to the parallel runner, whose callback
 * does the reading. Nothing is kept here between calls.
 */
#include "conversation/session_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "util/text.h"

namespace ks {

namespace {

bool EndsWithJson(const std::string& name) {
  if (name.size() < 5) return false;
  return AsciiLower(name.substr(name.size() - 5)) == ".json";
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool SessionFileState::operator==(const SessionFileState& o) const {
  return device == o.device && inode == o.inode && size == o.size && SameTime(modified, o.modified) &&
         SameTime(changed, o.changed);
}

bool ListSessionFiles(const std::string& folder, std::vector<SessionFile>& out) {
  out.clear();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (const dirent* item = ::readdir(d)) {
    SessionFile f;
    f.name = item->d_name;
    if (!EndsWithJson(f.name)) continue;
    f.path = folder + "/" + f.name;
    struct stat st {};
    // An entry that vanished since readdir is skipped without failing the listing; stat follows
    // symbolic links, so a link to a regular file counts.
    if (::stat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    f.state.device = st.st_dev;
    f.state.inode = st.st_ino;
    f.state.size = st.st_size;
    f.state.modified = st.st_mtim;
    f.state.changed = st.st_ctim;
    out.push_back(std::move(f));
  }
  ::closedir(d);
  return true;
}

bool ReadWellAfterChange(const SessionFileState& state, const timespec& readAt, long settleSeconds) {
  const auto before = [&](const timespec& t) {
    // With a settle of 2, a change at 10.5 s passes for a read at 12.6 s but not at 12.5 s.
    return t.tv_sec + settleSeconds < readAt.tv_sec ||
           (t.tv_sec + settleSeconds == readAt.tv_sec && t.tv_nsec < readAt.tv_nsec);
  };
  return before(state.modified) && before(state.changed);
}

void ReadSessionFilesInParallel(std::size_t count,
                                const std::function<void(std::size_t, std::string& buffer)>& read) {
  constexpr std::size_t kFilesPerThread = 64;
  // 200 files give 200 / 64 = 3 threads at most; below 128 files, or when hardware_concurrency
  // reports 0, the calling thread works alone.
  const std::size_t threads =
      std::min<std::size_t>({count / kFilesPerThread, std::thread::hardware_concurrency(), 8});
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::string buffer;
    for (std::size_t i = next++; i < count; i = next++) read(i, buffer);
  };
  if (threads < 2) {
    work();
    return;
  }
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (...) {
      break;  // no more threads to be had: the ones there (and this one) do the rest
    }
  }
  work();
  // The helpers use this call's locals by reference, so they must end before it returns.
  for (std::thread& h : helpers) h.join();
}

}  // namespace ks
