// Acting on one message of the conversation: copying it, taking a question back into the
// input box to send it again, and deleting it.
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "render/message_bubble.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"
#include "ui/chat/pending_attachments.h"
#include "ui/chat/session_binding.h"

namespace ks {

namespace {

// Shared by editing and deleting, which both refuse while a reply is running.
const char kBusyRefusal[] = "回答生成中，等它结束或停止后再改";

}  // namespace

// The bar starts hidden; BeginEdit shows it and LeaveEditMode hides it again.
void ChatPanel::BuildEditBar(QVBoxLayout* column) {
  editBar = new QWidget(column->parentWidget());
  editBar->setObjectName("EditBar");
  editBar->setStyleSheet(
      "QWidget#EditBar { background:#1E2A3D; border:1px solid #3A5B96; border-radius:6px; }"
      "QWidget#EditBar QLabel { color:#CFE0FF; background:transparent; border:none; }");
  auto* row = new QHBoxLayout(editBar);
  row->setContentsMargins(10, 3, 4, 3);
  row->setSpacing(6);
  row->addWidget(new QLabel("正在编辑一条消息 · Esc 取消", editBar));
  row->addStretch(1);
  cancelEditButton = new QPushButton("取消编辑", editBar);
  connect(cancelEditButton, &QPushButton::clicked, this, &ChatPanel::CancelEdit);
  row->addWidget(cancelEditButton);
  editBar->hide();
  column->addWidget(editBar);
}

void ChatPanel::OnMessageAction(const MessageBubble* bubble, MessageAction action) {
  const int index = list->IndexOf(bubble);
  // Bubbles and messages share one numbering, so the bubble's place in the list is the message's
  // index. The check protects the unchecked indexing in the handlers below.
  if (index < 0 || static_cast<size_t>(index) >= Messages().size()) return;
  switch (action) {
    case MessageAction::kCopy: CopyMessage(static_cast<size_t>(index)); return;
    case MessageAction::kEdit: BeginEdit(static_cast<size_t>(index)); return;
    case MessageAction::kDelete: DeleteMessage(static_cast<size_t>(index)); return;
  }
}

// The Markdown as it was written or came; a reply's thinking is kept apart and not copied.
void ChatPanel::CopyMessage(size_t index) {
  const ChatMessage& message = Messages()[index];
  QGuiApplication::clipboard()->setText(QString::fromStdString(message.text));
  statusLabel->setText(message.user ? "已复制这条消息" : "已复制这条回答");
}

void ChatPanel::BeginEdit(size_t index) {
  if (IsBusy()) {
    statusLabel->setText(kBusyRefusal);
    return;
  }
  const ChatMessage& message = Messages()[index];
  // Only questions can be edited; for a reply the call does nothing.
  if (!message.user) return;
  // Moving from one question to another keeps what the box held before the first.
  if (!IsEditing()) {
    // With "abc" in the box, editing one question, then another, then cancelling brings "abc"
    // back, because only the first step stores the draft.
    draftText = input->toPlainText();
    draftImages = pending->Images();
    draftFiles = pending->Files();
  }
  // Set after the draft is taken, since IsEditing() reads this field.
  editIndex = static_cast<int>(index);
  input->setPlainText(QString::fromStdString(message.text));
  input->moveCursor(QTextCursor::End);
  pending->Replace(message.images, message.files);
  editBar->show();
  statusLabel->setText("改好后按 Enter 重新发送");
  FocusInput();
}

void ChatPanel::CancelEdit() {
  // DeleteMessage calls this without checking the mode and relies on it doing nothing outside an
  // edit.
  if (!IsEditing()) return;
  input->setPlainText(draftText);
  input->moveCursor(QTextCursor::End);
  // The draft is moved out here, so this must come before LeaveEditMode, which clears it.
  pending->Replace(std::move(draftImages), std::move(draftFiles));
  LeaveEditMode();
  statusLabel->setText("已取消编辑");
  FocusInput();
}

// Leaves the input box alone: CancelEdit has already restored it, and ResendEdited clears it
// itself.
void ChatPanel::LeaveEditMode() {
  editIndex = -1;
  draftText.clear();
  draftImages.clear();
  draftFiles.clear();
  editBar->hide();
}

void ChatPanel::ResendEdited(ChatMessage edited) {
  // Valid only in the edit mode; -1 would turn into a huge index.
  const size_t index = static_cast<size_t>(editIndex);
  const size_t after = session->CountAfter(index);
  if (after > 0) {
    const QString text = QString("重新发送会替换这条消息，并删除它后面的 %1 条消息。确定吗？").arg(after);
    // Declining keeps the edit mode and the text, so the user can go on editing.
    if (!dialogs_.confirm(this, "重新发送", text)) return;
  }
  // Read before ReplaceQuestion shortens the conversation. With 6 messages and index 2, the
  // bubbles 2 to 5 go (6 - 2 = 4), the new question is appended as bubble 2, and the request
  // starts from index 2.
  const size_t oldCount = Messages().size();
  if (!session->ReplaceQuestion(index, std::move(edited))) {
    LeaveEditMode();
    return;
  }
  list->Remove(index, oldCount - index);
  list->Append(Messages().back());
  LeaveEditMode();
  pending->Clear();
  input->clear();
  StartRequest(index, "正在重新发送…");
}

void ChatPanel::DeleteMessage(size_t index) {
  if (IsBusy()) {
    statusLabel->setText(kBusyRefusal);
    return;
  }
  // Taken before anything is deleted: the same span words the question to the user and later
  // removes the bubbles. A count of 0 means there is nothing to delete.
  const SessionBinding::Span span = session->DeletionSpan(index);
  if (span.count == 0) return;
  const bool question = Messages()[index].user;
  const QString text = span.count == 2 ? "确定删除这条提问和它的回答？"
                       : question      ? "确定删除这条提问？"
                                       : "确定删除这条回答？";
  if (!dialogs_.confirm(this, "删除消息", text)) return;
  // The question being edited may be the one going, or move up a place.
  CancelEdit();
  session->DeleteMessage(index);
  list->Remove(span.first, span.count);
  // Comes after the bubbles are removed, as the hint asks the list whether it is empty.
  UpdateEmptyHint();
  if (Messages().empty()) {
    // The file went with the last message; the panel goes on with an empty conversation.
    RefreshSessionList(0);
    statusLabel->setText("已删除，对话已清空");
    return;
  }
  const bool saved = SaveCurrentSession(true);
  // Written last, because CancelEdit may have put its own message in the label. A failed save does
  // not bring the messages back; the text only says so.
  statusLabel->setText(QString("已删除 %1 条消息").arg(span.count) + (saved ? "" : "，但会话未能保存"));
}

// One press does one thing: while a question is being edited it only cancels the edit, and
// stopping a reply would take another press.
void ChatPanel::OnEscape() {
  if (IsEditing()) {
    CancelEdit();
    return;
  }
  StopRunningReply();
}

}  // namespace ks
