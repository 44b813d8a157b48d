// The request cycle: checks, sending, polling the stream, the typewriter reveal, stopping,
// the busy state and the rule by which the list follows new text.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "config/app_config.h"
#include "conversation/request_body.h"
#include "net/chat_stream.h"
#include "net/http.h"
#include "render/message_bubble.h"
#include "ui/chat/chat_panel.h"
#include "ui/common/release_memory_later.h"
#include "ui/chat/input_edit.h"

namespace ks {

namespace {

constexpr int kMaxRevealPerTick = 24;
constexpr int kLeftBehindPx = 220;
constexpr int kJumpPx = 600;
constexpr int kNearBottomPx = 80;
// Levels from a block widget up to the list: block, content, frame, row, bubble, list, viewport.
constexpr int kLayoutLevels = 7;

}  // namespace

// The key is not asked for: a service on the user's own machine needs none, and an empty
// key simply sends no Authorization header.
bool ChatPanel::IsConfigured() const {
  return config && !config->base_url.empty() && !config->model.empty();
}

bool ChatPanel::EnsureConfigured() {
  // A key with a line break would add headers of its own to the request; it is refused
  // here, before the question becomes part of the conversation.
  const auto keyProblem = [this] { return config ? ApiKeyProblem(config->api_key) : std::string(); };
  if (IsConfigured() && keyProblem().empty()) return true;
  if (!IsConfigured()) {
    dialogs_.information(this, "需要先配置", "还没填接口地址 / 模型，先打开设置配置一下。");
  } else {
    dialogs_.warning(this, "API Key 有误", QString::fromStdString(keyProblem()));
  }
  emit RequestSettings();
  return IsConfigured() && keyProblem().empty();
}

void ChatPanel::Send() {
  if (streamBubble) return;
  const QString text = input->toPlainText().trimmed();
  if (text.isEmpty() && pendingImages.empty() && pendingFiles.empty()) return;
  if (!EnsureConfigured()) return;

  ChatMessage user;
  user.user = true;
  user.text = text.toStdString();
  user.images = pendingImages;
  user.files = pendingFiles;
  messages.push_back(user);
  AddBubble(user);
  pendingImages.clear();
  pendingFiles.clear();
  UpdatePendingChips();
  input->clear();
  StartRequest(messages.size() - 1, "正在请求模型…");
}

void ChatPanel::Regenerate() {
  if (streamBubble) return;
  int last = -1;
  for (int i = static_cast<int>(messages.size()) - 1; i >= 0; --i) {
    if (messages[i].user) {
      last = i;
      break;
    }
  }
  if (last < 0) {
    emit Notice("没有可重新生成的内容。");
    return;
  }
  if (!EnsureConfigured()) return;
  messages.resize(static_cast<size_t>(last) + 1);
  ClearBubbles();
  AddMessageBubbles();
  StartRequest(static_cast<size_t>(last), "正在重新生成…");
}

// Appends the reply placeholder and starts the stream for the user message at `lastUserIndex`.
void ChatPanel::StartRequest(size_t lastUserIndex, const QString& status) {
  messages.push_back(ChatMessage{});
  AddBubble(messages.back(), true);
  streamIndex = static_cast<int>(messages.size()) - 1;
  FollowScroll(true);
  const std::string body = BuildChatRequestBody(messages, static_cast<int>(lastUserIndex), config->model,
                                               config->temperature, config->ComposeSystemPrompt());
  streamFinished = false;
  streamText.clear();
  revealed = 0;
  streamError.clear();
  stream->Start(config->EndpointUrl(), config->api_key, body);
  drainTimer->start(16);
  SetBusy(true);
  dirty = true;
  statusLabel->setText(status);
}

void ChatPanel::DrainStream() {
  if (!stream) return;
  std::string text, error;
  bool finished = false;
  if (stream->Drain(text, error, finished)) {
    if (!error.empty()) streamError = error;
    if (!text.empty() && streamIndex >= 0 && streamIndex < static_cast<int>(messages.size())) {
      messages[streamIndex].text += text;
      // The stream hands over whole decoded strings, so converting only the new part gives
      // the same text as converting everything again.
      streamText += QString::fromUtf8(text.data(), static_cast<int>(text.size()));
      FollowScroll(false);
    }
  }
  // Scrolling first: Qt moves the already painted pixels of a scrolled view only while
  // nothing in it waits to be repainted; after the reveal it would repaint the whole view.
  if (easeWithReveal) SmoothScrollStep();
  RevealStep(false);
  if (finished && !streamFinished) FinishRequest();
}

// A grown bubble passes its new size up the widget tree one layout request at a time, and
// Qt handles the requests a level deeper only after the next paint: the list would be
// painted twice a tick, once half laid out. Right before the window paints, the requests
// still waiting are handled, so the one paint shows the finished layout.
void ChatPanel::SettleListLayout() {
  for (int level = 0; level < kLayoutLevels; ++level) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

void ChatPanel::FinishRequest() {
  streamFinished = true;
  drainTimer->stop();
  HandEasingToTimer();
  if (streamIndex >= 0 && streamIndex < static_cast<int>(messages.size())) {
    ChatMessage& message = messages[streamIndex];
    std::string& reply = message.text;
    if (!streamError.empty()) message.errorAt = reply.size();
    if (!reply.empty() && !streamError.empty()) reply += "\n\n> " + streamError;
    else if (reply.empty() && !streamError.empty()) reply = "请求失败：" + streamError;
    else if (reply.empty()) reply = "（无内容返回）";
    if (streamBubble) {
      streamText = QString::fromStdString(reply);
      RevealStep(true);
      streamBubble->FinishStreaming();
    }
  }
  const bool hadError = !streamError.empty();
  SetBusy(false);
  dirty = true;
  const bool saved = SaveCurrentSession(true);
  FollowScroll(true);
  statusLabel->setText(QString(hadError ? "结束，有错误提示" : "完成") + (saved ? "" : "，但会话未能保存"));
}

void ChatPanel::RevealStep(bool all) {
  if (!streamBubble || streamIndex < 0) return;
  const int total = streamText.size();
  const int shown = revealed;
  if (shown >= total) return;
  const int step = all ? total - shown : std::clamp((total - shown) / 4, 1, kMaxRevealPerTick);
  int end = std::min(total, shown + step);
  if (end < total && streamText.at(end - 1).isHighSurrogate()) ++end;
  revealed = end;
  streamBubble->SetText(streamText.left(end));
  FollowScroll(false);
}

void ChatPanel::StopStreaming() {
  stream->Cancel();
  drainTimer->stop();
  HandEasingToTimer();
  if (streamBubble && streamIndex >= 0 && streamIndex < static_cast<int>(messages.size())) {
    std::string& reply = messages[streamIndex].text;
    if (reply.empty()) reply = "（已停止）";
    streamText = QString::fromStdString(reply);
    RevealStep(true);
    streamBubble->FinishStreaming();
  }
  SetBusy(false);
  dirty = true;
  const bool saved = SaveCurrentSession(true);
  statusLabel->setText(saved ? "已停止" : "已停止，但会话未能保存");
}

void ChatPanel::StopRunningReply() {
  if (streamBubble) StopStreaming();
}

void ChatPanel::SetBusy(bool busy) {
  sendButton->setEnabled(!busy);
  stopButton->setVisible(busy);
  input->setEnabled(true);
  if (profileSelector) profileSelector->setEnabled(!busy);
  if (busy) {
    sendButton->setText("发送中");
    return;
  }
  sendButton->setText("发送");
  // The widgets the final render replaced, and everything the reply's steps freed, go back.
  ReleaseMemoryAfterPendingDeletions(this);
  streamBubble = nullptr;
  streamIndex = -1;
  streamText.clear();
  revealed = 0;
  RefreshProfileUi();
}

void ChatPanel::FollowScroll(bool force) {
  if (!scrollArea || !scrollTimer) return;
  QScrollBar* bar = scrollArea->verticalScrollBar();
  const int max = bar->maximum();
  if (force) {
    stickToBottom = true;
    followPending = true;
    MoveListTo(max);
    lastScrollMax = max;
    return;
  }
  if (!stickToBottom) return;
  if (max == lastScrollMax && max - bar->value() > kLeftBehindPx) {
    stickToBottom = false;  // the user has moved away from the bottom
    lastScrollMax = max;
    return;
  }
  lastScrollMax = max;
  if (max - bar->value() > kJumpPx) MoveListTo(max);
  else StartEasing();
}

void ChatPanel::MoveListTo(int value) {
  movingList = true;
  scrollArea->verticalScrollBar()->setValue(value);
  movingList = false;
}

// The list moved by the user's hand (wheel, scroll bar, Page Up, keys) or because it
// shrank under the view: a forced follow goes on only while the bottom stays in view.
void ChatPanel::NoteListMoved() {
  if (movingList || restoringScroll || !scrollArea) return;
  const QScrollBar* bar = scrollArea->verticalScrollBar();
  followPending = bar->maximum() - bar->value() < kNearBottomPx;
}

// The list is about to change height for another reason than new text (bubbles built in
// place of placeholders). Whether the user has left the bottom is decided first, as the
// follow rule would decide it from an unchanged list.
void ChatPanel::NoteMoveAwayBeforeResize() {
  if (!stickToBottom || !scrollArea) return;
  QScrollBar* bar = scrollArea->verticalScrollBar();
  if (bar->maximum() == lastScrollMax && bar->maximum() - bar->value() > kLeftBehindPx) stickToBottom = false;
}

// While a reply streams, the easing steps are taken on the reveal's own ticks (the same
// 16 ms rhythm), so new text and the scroll that follows it are painted together, once.
void ChatPanel::StartEasing() {
  if (drainTimer->isActive()) {
    scrollTimer->stop();
    easeWithReveal = true;
  } else if (!scrollTimer->isActive()) {
    scrollTimer->start();
  }
}

// The easing goes on by its own timer once the reveal's ticks stop.
void ChatPanel::HandEasingToTimer() {
  if (!easeWithReveal) return;
  easeWithReveal = false;
  if (!scrollTimer->isActive()) scrollTimer->start();
}

void ChatPanel::SmoothScrollStep() {
  if (!scrollArea || !stickToBottom || (!streamBubble && !followPending)) {
    scrollTimer->stop();
    easeWithReveal = false;
    return;
  }
  QScrollBar* bar = scrollArea->verticalScrollBar();
  const int d = bar->maximum() - bar->value();
  if (d <= 0) {
    scrollTimer->stop();
    easeWithReveal = false;
    return;
  }
  MoveListTo(bar->value() + std::min(d, std::max(3, d / 2)));
  lastScrollMax = bar->maximum();
}

bool ChatPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == paintedWindow && event->type() == QEvent::UpdateRequest && streamBubble) {
    SettleListLayout();
  }
  if (scrollArea && watched == scrollArea->viewport() && event->type() == QEvent::Resize) {
    BuildBubblesInView();
  }
  if (scrollArea && watched == scrollArea->viewport() && event->type() == QEvent::Wheel) {
    const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
    QScrollBar* bar = scrollArea->verticalScrollBar();
    if (dy > 0) {
      stickToBottom = false;
    } else if (dy < 0 && bar->maximum() - bar->value() < kNearBottomPx) {
      stickToBottom = true;
      lastScrollMax = bar->maximum();
      StartEasing();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ks
