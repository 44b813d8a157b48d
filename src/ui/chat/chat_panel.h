#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "conversation/attachment_opening.h"
#include "conversation/chat_message.h"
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
class ChatStream;
class EmptyChatHint;
class InputEdit;
class MessageBubble;

// The chat module: one conversation as a list of message bubbles, the input box with its
// pending attachments, the session selector and the AI-profile selector.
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
  const std::vector<ChatMessage>& Messages() const { return messages; }
  const ChatSession& CurrentSession() const { return current; }
  bool IsBusy() const { return streamBubble != nullptr; }
  bool IsDirty() const { return dirty; }
  QString StatusText() const;
  // The part of the running reply the bubble shows now ("" when idle).
  QString ShownReplyText() const { return streamText.left(revealed); }

 signals:
  void RequestSettings();
  void Notice(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Layout and controls.
  void BuildUi();
  void BuildTopBar(QVBoxLayout* layout);
  void BuildMessageList(QVBoxLayout* layout);
  void BuildInputArea(QVBoxLayout* layout);
  void AddBubble(const ChatMessage& message, bool streaming = false);
  void ClearBubbles();

  // The message list (chat_panel_list.cpp): bubbles of a long conversation are built as
  // they come into view.
  MessageBubble* NewBubble(const ChatMessage& message);
  void AddMessageBubbles();
  int EstimateBubbleHeight(const ChatMessage& message) const;
  void BuildBubblesInView();
  void KeepAnchorInPlace();
  void RefreshProfileSelector();
  void SwitchProfile(int index);
  // The first-start hint shows while the list is empty and the active profile has no
  // address to send to.
  void UpdateEmptyHint();

  // Sending and streaming.
  bool EnsureConfigured();
  bool IsConfigured() const;
  void Send();
  void Regenerate();
  void StartRequest(size_t lastUserIndex, const QString& status);
  void StopStreaming();
  void DrainStream();
  void FinishRequest();
  void RevealStep(bool all);
  void SettleListLayout();
  void SetBusy(bool busy);
  void FollowScroll(bool force);
  void MoveListTo(int value);
  void NoteListMoved();
  void NoteMoveAwayBeforeResize();
  void StartEasing();
  void HandEasingToTimer();
  void SmoothScrollStep();

  // Conversations.
  // False when the conversation needed saving and could not be written (the user has been
  // told; it stays dirty).
  bool SaveCurrentSession(bool force);
  void RefreshSessionList(int selectRow);
  void NewSession();
  void SwitchSession(int row);
  void DeleteSession();
  void ExportConversation();
  void ImportConversation();
  void ReplaceBeforeLoad();
  void ShowAllMessages();
  int RowOfCurrent() const;
  void SelectSessionRow(int row);

  // Attachments.
  void UpdatePendingChips();
  QPushButton* AddPendingChip(const QString& label, std::function<void()> onRemove);
  void AddPastedImage(const QImage& image);
  void PickImages();
  void PickFiles();
  void OpenAttachment(const QString& path, const QString& b64, const QString& name, AttachmentKind kind);

  AppConfig* config = nullptr;
  std::vector<ChatMessage> messages;
  std::vector<ImageAttachment> pendingImages;
  std::vector<FileAttachment> pendingFiles;
  std::vector<ChatSession> sessions;
  ChatSession current;
  bool savedOnDisk = false;
  ChatStream* stream = nullptr;
  QTimer* drainTimer = nullptr;
  QTimer* scrollTimer = nullptr;
  bool stickToBottom = true;
  bool easeWithReveal = false;
  QPointer<QWidget> paintedWindow;  // the window whose paints wait for a settled list  // the easing runs on the drain ticks while a reply streams
  int lastScrollMax = 0;
  // A forced follow (a reply starts or ends, a conversation is shown) also follows the
  // list's later layout, until the user moves the list away from the bottom.
  bool followPending = false;
  bool movingList = false;  // the follow rule itself moves the list
  MessageBubble* streamBubble = nullptr;
  int streamIndex = -1;
  bool streamFinished = false;
  QString streamText;
  int revealed = 0;
  std::string streamError;
  bool dirty = false;

  int placeholders = 0;  // older messages not built yet
  bool buildingBubbles = false;
  QPointer<QWidget> scrollAnchor;  // held in place while heights above it change
  int scrollAnchorOffset = 0;
  bool restoringScroll = false;

  QScrollArea* scrollArea = nullptr;
  EmptyChatHint* emptyHint = nullptr;
  QWidget* messagesHost = nullptr;
  QVBoxLayout* messagesLayout = nullptr;
  QComboBox* sessionSelector = nullptr;
  InputEdit* input = nullptr;
  QWidget* pendingRow = nullptr;
  QHBoxLayout* pendingLayout = nullptr;
  QPushButton* sendButton = nullptr;
  QPushButton* stopButton = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* modelLabel = nullptr;
  QComboBox* profileSelector = nullptr;

  Dialogs dialogs_ = Dialogs::Standard();
};

}  // namespace ks
