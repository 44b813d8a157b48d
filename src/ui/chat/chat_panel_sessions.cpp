// Binding the open conversation to its session file, and the flows of the session selector
// and the buttons "新对话", "导入", "导出", "删除".
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>

#include "conversation/conversation_markdown.h"
#include "conversation/export_file_name.h"
#include "conversation/session_store.h"
#include "conversation/session_title.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/pending_attachments.h"
#include "ui/chat/session_binding.h"
#include "ui/chat/session_selector_model.h"
#include "util/files.h"
#include "util/memory_release.h"
#include "util/text.h"

namespace ks {

namespace {

const char* const kNotSavedNotice = "会话未能保存（无法写入会话文件），下次操作时会再试。";

const char kJsonFilter[] = "JSON 文件 (*.json)";
const char kMarkdownFilter[] = "Markdown 文件 (*.md)";

bool IsMarkdownFilter(const QString& filter) { return filter == kMarkdownFilter; }

// ExportFileName proposes a JSON name; Markdown keeps the name with its own suffix.
QString ProposedExportName(const std::string& title, bool markdown) {
  QString name = QString::fromStdString(ExportFileName(title));
  if (markdown && name.endsWith(".json")) name = name.chopped(5) + ".md";
  return name;
}

// A suffix the user typed says which format they want; a name without one takes the type
// picked in the dialog, and that type's suffix.
bool ExportAsMarkdown(QString& path, const QString& chosenFilter) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "md" || suffix == "markdown") return true;
  if (suffix == "json") return false;
  const bool markdown = IsMarkdownFilter(chosenFilter);
  if (suffix.isEmpty()) path += markdown ? ".md" : ".json";
  return markdown;
}

}  // namespace

int ChatPanel::RowOfCurrent() const {
  if (!session->IsStored()) return 0;
  const int index = session->IndexInSaved();
  return index < 0 ? -1 : index + 1;
}

bool ChatPanel::SaveCurrentSession(bool force) {
  switch (session->Save(force)) {
    case SessionBinding::SaveOutcome::kNothingToSave: return true;
    case SessionBinding::SaveOutcome::kFailed: emit Notice(kNotSavedNotice); return false;
    case SessionBinding::SaveOutcome::kWritten: break;
  }
  // The saved conversation moves to the top of the list; keep its own row selected.
  ShowSaveInSelector();
  SelectSessionRow(RowOfCurrent());
  RelistInBackground();
  return true;
}

// A save moves one conversation in the list: its row moves with it, instead of every row
// being made again (thousands, for someone with a long history) at the end of each reply.
void ChatPanel::ShowSaveInSelector() {
  const SessionBinding::Move move = session->LastSaveMove();
  const int listed = static_cast<int>(session->Saved().size());
  // Rows before the save: "＋ 新对话" and one per conversation then listed.
  const int rowsBefore = 1 + listed - (move.from < 0 ? 1 : 0);
  if (move.to < 0 || selectorRows->rowCount() != rowsBefore) {
    FillSessionSelector(-1);
    return;
  }
  const bool wasBlocked = sessionSelector->blockSignals(true);
  selectorRows->MoveRow(move.from < 0 ? -1 : move.from + 1, move.to + 1);
  sessionSelector->blockSignals(wasBlocked);
}

void ChatPanel::SelectSessionRow(int row) {
  if (row < 0 || row >= sessionSelector->count()) return;
  const bool wasBlocked = sessionSelector->blockSignals(true);
  sessionSelector->setCurrentIndex(row);
  sessionSelector->blockSignals(wasBlocked);
  selectorRows->NoteShown(row);
}

void ChatPanel::RefreshSessionList(int selectRow) {
  session->ReadSavedList();
  FillSessionSelector(selectRow);
}

// The first listing reads every session file, which takes longer than building and
// painting the window: it runs on a thread of its own once the window is up, and the
// selector, which offers only "＋ 新对话" until then, gets its rows when it is done.
void ChatPanel::ListSessionsInBackground() {
  firstListing = std::thread([this] {
    std::vector<ChatSession> listed = ListSessions();
    // The listing read every file whole on several threads; their buffers are free now,
    // but the allocator would keep them with the process.
    ReturnFreedMemoryToSystem();
    QMetaObject::invokeMethod(
        this, [this, listed = std::move(listed)]() mutable { ShowFirstListing(std::move(listed)); },
        Qt::QueuedConnection);
  });
}

void ChatPanel::ShowFirstListing(std::vector<ChatSession> listed) {
  if (firstListing.joinable()) firstListing.join();
  // A save or a deletion in the meantime listed the folder again, after this listing.
  if (session->TakeSavedList(std::move(listed))) FillSessionSelector(RowOfCurrent());
  emit FirstListingShown();
}

// After a save the list is read again, off the GUI thread (a stat of every file: tens of
// milliseconds with thousands of conversations, at the moment a reply ends), so that what
// changed in the folder behind the program's back shows too.
void ChatPanel::RelistInBackground() {
  if (relisting.joinable()) {
    relistAgain = true;  // the list being read may miss this save: read it once more after
    return;
  }
  const std::uint64_t version = session->SavedVersion();
  relisting = std::thread([this, version] {
    std::vector<ChatSession> listed = ListSessions();
    QMetaObject::invokeMethod(
        this,
        [this, version, listed = std::move(listed)]() mutable { ShowRelisted(version, std::move(listed)); },
        Qt::QueuedConnection);
  });
}

void ChatPanel::ShowRelisted(std::uint64_t version, std::vector<ChatSession> listed) {
  if (relisting.joinable()) relisting.join();
  const SessionBinding::Relisted outcome = session->TakeRelisted(version, std::move(listed));
  if (outcome == SessionBinding::Relisted::kTaken) FillSessionSelector(RowOfCurrent());
  if (outcome == SessionBinding::Relisted::kOutdated || relistAgain) {
    relistAgain = false;
    RelistInBackground();
  }
}

bool ChatPanel::SessionsListed() const { return session->HasSavedList(); }

void ChatPanel::FillSessionSelector(int selectRow) {
  RefillSessionSelector(*sessionSelector, *selectorRows, selectRow);
}

// Before another conversation takes the panel: a running request is stopped (which saves
// it) and a changed stored conversation is written.
void ChatPanel::ReplaceBeforeLoad() {
  CancelEdit();  // the question being edited belongs to the conversation that goes
  StopRunningReply();
  if (session->IsChanged() && session->IsStored()) SaveCurrentSession(true);
}

void ChatPanel::NewSession() {
  ReplaceBeforeLoad();
  session->StartNew();
  pending->Clear();
  ClearBubbles();
  SelectSessionRow(0);
  statusLabel->setText("新对话已就绪");
  FocusInput();
}

void ChatPanel::SwitchSession(int row) {
  // The row names a session of the list as shown; stopping and saving the open conversation
  // below moves it to the top, so the choice is remembered by file, not by row.
  const std::vector<ChatSession>& saved = session->Saved();
  std::string chosen;
  if (row > 0 && row - 1 < static_cast<int>(saved.size())) chosen = saved[row - 1].path;
  ReplaceBeforeLoad();
  if (row <= 0) {
    NewSession();
    return;
  }
  const auto it =
      std::find_if(saved.begin(), saved.end(), [&](const ChatSession& s) { return s.path == chosen; });
  if (chosen.empty() || it == saved.end()) return;
  const ChatSession target = *it;
  if (!session->Open(target)) {
    dialogs_.warning(this, "读取失败", "会话文件无法读取。");
    return;
  }
  ShowAllMessages();
  SelectSessionRow(RowOfCurrent());
  statusLabel->setText(QString("已载入 %1 条消息").arg(Messages().size()));
}

void ChatPanel::DeleteSession() {
  if (!session->IsStored()) {
    dialogs_.information(this, "删除", "当前还没有已保存的会话。");
    return;
  }
  const QString text = QString("确定删除当前会话「%1」？该操作会移除磁盘上的会话文件。")
                           .arg(QString::fromStdString(session->Current().title));
  if (dialogs_.question(this, "删除会话", text, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // A reply still streaming belongs to the conversation being deleted: end it first so
  // the panel does not stay busy on a request nobody sees.
  StopRunningReply();
  session->DeleteFile();
  ClearBubbles();
  RefreshSessionList(-1);
  NewSession();
}

void ChatPanel::ExportConversation() {
  const std::vector<ChatMessage>& messages = Messages();
  const ChatSession& current = session->Current();
  if (messages.empty()) {
    dialogs_.information(this, "导出", "当前会话为空。");
    return;
  }
  // A conversation not saved yet still carries the placeholder title.
  const bool placeholderTitle = !session->IsStored() || current.title.empty();
  const std::string title = placeholderTitle ? DeriveSessionTitle(messages) : current.title;
  // The type chosen last time is offered first: someone who hands conversations on as
  // text does so again.
  const bool markdownFirst = IsMarkdownFilter(lastExportFilter);
  QString chosenFilter = markdownFirst ? kMarkdownFilter : kJsonFilter;
  const QString proposed = QDir::homePath() + "/" + ProposedExportName(title, markdownFirst);
  QString path = dialogs_.saveFileNameOfType(this, "导出会话", proposed,
                                             QString(kJsonFilter) + ";;" + kMarkdownFilter, chosenFilter);
  if (path.isEmpty()) return;
  const bool markdown = ExportAsMarkdown(path, chosenFilter);
  lastExportFilter = markdown ? kMarkdownFilter : kJsonFilter;
  const std::wstring target = Utf8ToWide(path.toStdString());
  const bool written = markdown ? WriteWholeFile(target, FormatConversationMarkdown(title, messages))
                                : ExportSession(target, messages, current.title);
  if (written) {
    emit Notice("已导出：" + path);
    statusLabel->setText("已导出会话");
  } else {
    dialogs_.warning(this, "导出失败", "写入文件失败。");
  }
}

void ChatPanel::ImportConversation() {
  const QString path = dialogs_.openFileName(this, "导入会话", QString(), "JSON (*.json)");
  if (path.isEmpty()) return;
  ChatSession imported;
  std::vector<ChatMessage> importedMessages;
  const ImportResult result = ImportSession(Utf8ToWide(path.toStdString()), imported, importedMessages);
  if (result == ImportResult::kNotASession) {
    dialogs_.warning(this, "导入失败", "文件格式不是 Kestrane 会话 JSON。");
    return;
  }
  ReplaceBeforeLoad();
  // The store has already written the imported copy and the panel continues on that file.
  // When that write failed the conversation is only in memory: it stays changed and bound
  // to the store, so the next save (end of a reply, change of conversation) claims a file.
  const bool stored = result == ImportResult::kStored;
  session->Adopt(imported, std::move(importedMessages), stored);
  ShowAllMessages();
  RefreshSessionList(-1);
  SelectSessionRow(RowOfCurrent());
  if (stored) {
    statusLabel->setText(QString("已导入 %1 条消息").arg(Messages().size()));
  } else {
    statusLabel->setText(QString("已导入 %1 条消息，但未能保存").arg(Messages().size()));
    emit Notice(kNotSavedNotice);
  }
}

}  // namespace ks
