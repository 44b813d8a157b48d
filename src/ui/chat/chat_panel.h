#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "conversation/attachment_opening.h"
#include "conversation/chat_message.h"
#include "render/message_actions.h"
#include "ui/chat/running_reply.h"
#include "ui/common/dialogs.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace ks {

struct AppConfig;
class EmptyChatHint;
class InputEdit;
class LazyMessageList;
class ListFollower;
class MessageBubble;
class PendingAttachments;
class SessionBinding;
class SessionSearchBox;
class SessionSelectorModel;
struct SessionSearchHit;

// The chat module: one conversation as a list of message bubbles, the input box with its
// pending attachments, the session selector and the AI-profile selector. The panel holds
// the widgets and wires them to the collaborators that do the work: the open conversation
// and its file (SessionBinding), the attachments waiting to be sent (PendingAttachments),
// the reply being streamed (RunningReply), the lazily built list of bubbles
// (LazyMessageList) and the rule by which the list follows new text (ListFollower).
class ChatPanel : public QWidget {
  Q_OBJECT

 public:
  ChatPanel(AppConfig* config, QWidget* parent = nullptr);
  ~ChatPanel() override;

  void RefreshProfileUi();
  void AddAttachmentPaths(const QStringList& localPaths);
  void FocusInput();
  // The visible part of the message list: it holds no controls of its own, so the window
  // floats its notices there.
  QWidget* MessageListView() const;
  // Stops a reply that is still streaming and keeps it, as "停止" does; the window calls it
  // when it closes, so neither the question nor the partial answer is lost.
  void StopRunningReply();

  // Replaces the message boxes and file dialogs (tests script them).
  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  // Read-only views of the state, for the window and for tests.
  const std::vector<ChatMessage>& Messages() const;
  const ChatSession& CurrentSession() const;
  bool IsBusy() const;
  bool IsDirty() const;
  QString StatusText() const;
  // The part of the running reply the bubble shows now ("" when idle).
  QString ShownReplyText() const;
  // Whether the saved conversations have been listed in the session selector (the first
  // listing runs beside the window's first paint).
  bool SessionsListed() const;

  // A question was taken back into the input box to be edited and sent again.
  bool IsEditing() const { return editIndex >= 0; }

 signals:
  void RequestSettings();
  void Notice(const QString& text);
  // The first listing of the saved conversations is in the selector (start-up's last step).
  void FirstListingShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Layout and controls (chat_panel.cpp).
  void BuildUi();
  void BuildTopBar(QVBoxLayout* layout);
  void BuildMessageList(QVBoxLayout* layout);
  void BuildInputArea(QVBoxLayout* layout);
  void BuildShortcuts();
  // Ctrl+Shift+C: the last finished reply's Markdown, as it came, to the clipboard.
  void CopyLastReply();
  MessageBubble* NewBubble(const ChatMessage& message, QWidget* host);
  void ClearBubbles();
  void ShowAllMessages();
  void RefreshProfileSelector();
  void SwitchProfile(int index);
  // The first-start hint shows while the list is empty and the active profile has no
  // address to send to.
  void UpdateEmptyHint();

  // Sending (chat_panel_send.cpp).
  bool EnsureConfigured();
  bool IsConfigured() const;
  void Send();
  void Regenerate();
  void StartRequest(size_t lastUserIndex, const QString& status);
  void OnReplyEnded(ReplyEnd how);
  void SetBusy(bool busy);

  // Conversations (chat_panel_sessions.cpp).
  // False when the conversation needed saving and could not be written (the user has been
  // told; it stays changed).
  bool SaveCurrentSession(bool force);
  void RefreshSessionList(int selectRow);
  void ListSessionsInBackground();
  void ShowFirstListing(std::vector<ChatSession> listed);
  void FillSessionSelector(int selectRow);
  void ShowSaveInSelector();
  void RelistInBackground();
  void ShowRelisted(std::uint64_t version, std::vector<ChatSession> listed);
  void NewSession();
  void SwitchSession(int row);
  void DeleteSession();
  void ExportConversation();
  void ImportConversation();
  void ReplaceBeforeLoad();
  int RowOfCurrent() const;
  void SelectSessionRow(int row);

  // Searching every stored conversation (chat_panel_search.cpp). The search box is built
  // when first opened, in the place BuildSearch keeps for it.
  void BuildSearch(QVBoxLayout* layout);
  SessionSearchBox* SearchBox();
  void OpenSearch();
  // Opens the hit's conversation as the session list would, brings its message into view
  // and marks the match there.
  void OpenSearchHit(const SessionSearchHit& hit);
  // Row of the session selector showing the stored conversation at `path`; -1 when none.
  int SavedRowOf(const std::string& path) const;
  // Holds the marked bubble where its mark is in view, once the bubble has its place.
  void RevealSearchMark(int triesLeft, bool settleAgain);
  void ClearSearchMark();

  // Acting on one message: copy, edit and send again, delete (chat_panel_edit.cpp).
  void BuildEditBar(QVBoxLayout* column);
  void OnMessageAction(const MessageBubble* bubble, MessageAction action);
  void CopyMessage(size_t index);
  void BeginEdit(size_t index);
  // Leaves the edit mode and gives the input box back what it held before.
  void CancelEdit();
  void LeaveEditMode();
  // Send() in the edit mode: the edited question replaces the old one and what followed it.
  void ResendEdited(ChatMessage edited);
  void DeleteMessage(size_t index);
  // Escape leaves the edit mode first; otherwise it stops a running reply.
  void OnEscape();

  // The Tab order through the message list (chat_panel_tab_order.cpp).
  std::vector<QWidget*> ListTabStops() const;
  QWidget* FirstStopBelowList() const;

  // Attachments (chat_panel_attachments.cpp).
  void PickImages();
  void PickFiles();
  void OpenAttachment(const QString& path, const QString& b64, const QString& name, AttachmentKind kind);

  AppConfig* config = nullptr;
  QPointer<QWidget> paintedWindow;  // the window whose paints wait for a settled list

  QScrollArea* scrollArea = nullptr;
  EmptyChatHint* emptyHint = nullptr;
  QComboBox* sessionSelector = nullptr;
  SessionSelectorModel* selectorRows = nullptr;  // the selector's rows, read from the list
  InputEdit* input = nullptr;
  QPushButton* sendButton = nullptr;
  QPushButton* stopButton = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* modelLabel = nullptr;
  QComboBox* profileSelector = nullptr;
  QWidget* editBar = nullptr;
  QPushButton* cancelEditButton = nullptr;

  // The question being edited (-1: none), and what the input box held before.
  int editIndex = -1;
  QString draftText;
  std::vector<ImageAttachment> draftImages;
  std::vector<FileAttachment> draftFiles;

  SessionSearchBox* searchBox = nullptr;
  QVBoxLayout* searchLayout = nullptr;
  int searchSlot = 0;                    // the search box's row in searchLayout
  QPointer<MessageBubble> markedBubble;  // holds the match of the last opened search hit
  QTimer* markTimer = nullptr;

  Dialogs dialogs_ = Dialogs::Standard();
  QString lastExportFilter;     // the file type the last export was written as
  bool listingStarted = false;  // after the window's first frame
  std::thread firstListing;     // joined before the panel goes
  std::thread relisting;        // the same
  bool relistAgain = false;     // a save came while a list was being read

  // Destroyed in reverse order, before the widgets they work on: the reply and the list
  // use the conversation's messages, the list uses the follower.
  std::unique_ptr<SessionBinding> session;
  std::unique_ptr<PendingAttachments> pending;
  std::unique_ptr<ListFollower> follower;
  std::unique_ptr<LazyMessageList> list;
  std::unique_ptr<RunningReply> reply;
};

}  // namespace ks
