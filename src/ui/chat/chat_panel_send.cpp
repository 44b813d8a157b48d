// Sending: the checks before a request, starting it, stopping it, and what the panel does
// when the reply ends.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "config/app_config.h"
#include "conversation/request_body.h"
#include "net/http.h"
#include "render/first_reply_warmup.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"
#include "ui/chat/list_follower.h"
#include "ui/chat/pending_attachments.h"
#include "ui/chat/session_binding.h"
#include "ui/common/release_memory_later.h"

namespace ks {

namespace {

QString EndedStatus(ReplyEnd how, bool saved) {
  switch (how) {
    case ReplyEnd::kStopped: return saved ? "已停止" : "已停止，但会话未能保存";
    case ReplyEnd::kFailed: return QString("结束，有错误提示") + (saved ? "" : "，但会话未能保存");
    case ReplyEnd::kCompleted: break;
  }
  return QString("完成") + (saved ? "" : "，但会话未能保存");
}

}  // namespace

// The key is not asked for: a service on the user's own machine needs none, and an empty
// key simply sends no Authorization header.
bool ChatPanel::IsConfigured() const { return config && !config->base_url.empty() && !config->model.empty(); }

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
  if (IsBusy()) return;
  const QString text = input->toPlainText().trimmed();
  if (text.isEmpty() && pending->IsEmpty()) return;
  if (!EnsureConfigured()) return;

  ChatMessage user;
  user.user = true;
  user.text = text.toStdString();
  user.images = pending->Images();
  user.files = pending->Files();
  if (IsEditing()) {
    ResendEdited(std::move(user));
    return;
  }
  std::vector<ChatMessage>& messages = session->Messages();
  messages.push_back(user);
  list->Append(user);
  UpdateEmptyHint();
  pending->Clear();
  input->clear();
  StartRequest(messages.size() - 1, "正在请求模型…");
}

void ChatPanel::Regenerate() {
  if (IsBusy()) return;
  // A new answer to the last question leaves the question being edited as it is.
  CancelEdit();
  std::vector<ChatMessage>& messages = session->Messages();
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
  list->ShowAll();
  StartRequest(static_cast<size_t>(last), "正在重新生成…");
}

// Appends the reply's message with its bubble and starts the stream for the user message
// at `lastUserIndex`.
void ChatPanel::StartRequest(size_t lastUserIndex, const QString& status) {
  std::vector<ChatMessage>& messages = session->Messages();
  messages.push_back(ChatMessage{});
  MessageBubble* bubble = list->Append(messages.back());
  UpdateEmptyHint();
  const std::string body =
      BuildChatRequestBody(messages, static_cast<int>(lastUserIndex), config->model, config->temperature,
                           config->ComposeSystemPrompt(), config->include_usage);
  reply->Start(bubble, messages.size() - 1, config->EndpointUrl(), config->api_key, body);
  // Until the first token the window has nothing to draw: the time to load what the reply's
  // first frames need, instead of dropping fonts and walking the heap while it streams.
  HoldPendingMemoryRelease();
  WarmUpReplyRendering(this);
  follower->Follow(true);
  SetBusy(true);
  session->MarkChanged();
  statusLabel->setText(status);
}

void ChatPanel::StopRunningReply() { reply->Stop(); }

void ChatPanel::OnReplyEnded(ReplyEnd how) {
  SetBusy(false);
  session->MarkChanged();
  const bool saved = SaveCurrentSession(true);
  // A stopped reply leaves the list where the user has it.
  if (how != ReplyEnd::kStopped) follower->Follow(true);
  statusLabel->setText(EndedStatus(how, saved));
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
  RefreshProfileUi();
}

}  // namespace ks
