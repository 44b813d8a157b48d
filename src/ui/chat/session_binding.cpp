#include "ui/chat/session_binding.h"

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
    stored_ = true;
  }
  current_.title = DeriveSessionTitle(messages_);
  if (!SaveSession(current_, messages_)) return SaveOutcome::kFailed;
  changed_ = false;
  ReadSavedList();  // the saved conversation moves to the top
  return SaveOutcome::kWritten;
}

void SessionBinding::ReadSavedList() {
  saved_ = ListSessions();
  listed_ = true;
}

bool SessionBinding::TakeSavedList(std::vector<ChatSession> listed) {
  if (listed_) return false;
  saved_ = std::move(listed);
  listed_ = true;
  return true;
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
  return index < messages_.size() ? messages_.size() - index - 1 : 0;
}

bool SessionBinding::ReplaceQuestion(size_t index, ChatMessage edited) {
  if (index >= messages_.size() || !messages_[index].user) return false;
  edited.user = true;
  messages_.resize(index);
  messages_.push_back(std::move(edited));
  changed_ = true;
  return true;
}

}  // namespace ks
