/*
 * Keeps one open conversation in step with its session file and with an in-memory list of saved
 * sessions. Save writes the file when changed_ is set or the caller forces it, then moves the
 * conversation's entry within the list. Listings made elsewhere come in through TakeSavedList or
 * TakeRelisted, and savedVersion_ rises with each change to the list, so a slow listing can be
 * recognised as outdated. The path is the key that ties the open conversation to its list entry.
 */
#include "ui/chat/session_binding.h"

#include <algorithm>

#include "conversation/session_clock.h"
#include "conversation/session_store.h"
#include "conversation/session_title.h"

namespace ks {

SessionBinding::SaveOutcome SessionBinding::Save(bool force) {
  if (!stored_ && messages_.empty()) return SaveOutcome::kNothingToSave;
  if (!force && !changed_) return SaveOutcome::kNothingToSave;
  if (!stored_) {
    // The store picks the id and claims a file name no other session holds, even when
    // two conversations are first saved within the same second.
    current_.id.clear();
    current_.path.clear();
    // Set before the write: after a failed first save the next attempt skips this block and goes
    // on with the id and path current_ then holds.
    stored_ = true;
  }
  current_.title = DeriveSessionTitle(messages_);
  if (!SaveSession(current_, messages_)) return SaveOutcome::kFailed;
  changed_ = false;
  PutCurrentInSaved();
  return SaveOutcome::kWritten;
}

// Only this program writes the folder, and the save changed one file: reading the whole
// list again (a stat of every file, tens of milliseconds with thousands of conversations)
// would give the same list with this conversation moved to its place by time.
void SessionBinding::PutCurrentInSaved() {
  lastSaveMove_ = Move{};
  if (!listed_) {
    ReadSavedList();
    return;
  }
  const auto same = [this](const ChatSession& s) { return s.path == current_.path; };
  const auto old = std::find_if(saved_.begin(), saved_.end(), same);
  if (old != saved_.end()) {
    lastSaveMove_.from = static_cast<int>(old - saved_.begin());
    saved_.erase(old);
  }
  // Most recently updated first, as a listing sorts them.
  const auto place = std::find_if(saved_.begin(), saved_.end(),
                                  [this](const ChatSession& s) { return s.updated <= current_.updated; });
  // Counted after the erase, so a view has to remove `from` before it inserts at `to`. With update
  // times 50, 40, 30, saving the last entry at time 50 gives from 2 and to 0, because `<=` puts it
  // ahead of an equal time.
  lastSaveMove_.to = static_cast<int>(place - saved_.begin());
  saved_.insert(place, current_);
  ++savedVersion_;
}

void SessionBinding::ReadSavedList() {
  saved_ = ListSessions();
  listed_ = true;
  ++savedVersion_;
}

bool SessionBinding::TakeSavedList(std::vector<ChatSession> listed) {
  if (listed_) return false;
  saved_ = std::move(listed);
  listed_ = true;
  ++savedVersion_;
  return true;
}

namespace {

bool SameListing(const std::vector<ChatSession>& a, const std::vector<ChatSession>& b) {
  // The four-iterator form also compares the lengths, so a list that is only the beginning of the
  // other one differs.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ChatSession& x, const ChatSession& y) {
    return x.path == y.path && x.id == y.id && x.title == y.title && x.updated == y.updated &&
           x.messageCount == y.messageCount;
  });
}

}  // namespace

SessionBinding::Relisted SessionBinding::TakeRelisted(std::uint64_t version,
                                                      std::vector<ChatSession> listed) {
  if (version != savedVersion_) return Relisted::kOutdated;
  // An equal list leaves savedVersion_ alone, so another listing started at the same version can
  // still be taken.
  if (listed_ && SameListing(saved_, listed)) return Relisted::kSame;
  saved_ = std::move(listed);
  listed_ = true;
  ++savedVersion_;
  return Relisted::kTaken;
}

int SessionBinding::IndexInSaved() const {
  for (size_t i = 0; i < saved_.size(); ++i) {
    if (saved_[i].path == current_.path) return static_cast<int>(i);
  }
  return -1;
}

void SessionBinding::StartNew() {
  messages_.clear();
  current_ = ChatSession{};
  // This id and path are provisional: the first Save clears both before it writes.
  current_.id = NewSessionId();
  current_.title = "新对话";
  current_.path = SessionFilePath(current_.id);
  stored_ = false;
  changed_ = false;
}

bool SessionBinding::Open(const ChatSession& saved) {
  std::vector<ChatMessage> loaded;
  if (!LoadSessionMessages(saved, loaded)) return false;
  messages_ = std::move(loaded);
  current_ = saved;
  stored_ = true;
  changed_ = false;
  return true;
}

void SessionBinding::Adopt(const ChatSession& session, std::vector<ChatMessage> messages, bool written) {
  messages_ = std::move(messages);
  current_ = session;
  stored_ = true;
  changed_ = !written;
}

void SessionBinding::DeleteFile() {
  DeleteSessionFile(current_);
  stored_ = false;
  changed_ = false;
  messages_.clear();
}

SessionBinding::Span SessionBinding::DeletionSpan(size_t index) const {
  if (index >= messages_.size()) return {index, 0};
  // For question, reply, question: index 0 gives {0, 2}, index 1 gives {1, 1}, and index 2 gives
  // {2, 1} because no reply follows.
  const bool answered = messages_[index].user && index + 1 < messages_.size() && !messages_[index + 1].user;
  return {index, answered ? 2u : 1u};
}

SessionBinding::Span SessionBinding::DeleteMessage(size_t index) {
  const Span span = DeletionSpan(index);
  if (span.count == 0) return span;
  const auto first = messages_.begin() + static_cast<std::ptrdiff_t>(span.first);
  messages_.erase(first, first + static_cast<std::ptrdiff_t>(span.count));
  changed_ = true;
  if (messages_.empty() && stored_) DeleteFile();
  return span;
}

size_t SessionBinding::CountAfter(size_t index) const {
  // The bounds test comes first because the unsigned subtraction would wrap around at index ==
  // size().
  return index < messages_.size() ? messages_.size() - index - 1 : 0;
}

bool SessionBinding::ReplaceQuestion(size_t index, ChatMessage edited) {
  if (index >= messages_.size() || !messages_[index].user) return false;
  edited.user = true;
  // This drops the old question too: with 6 messages and index 2, messages 0 and 1 stay and
  // `edited` becomes the third.
  messages_.resize(index);
  messages_.push_back(std::move(edited));
  changed_ = true;
  return true;
}

}  // namespace ks
