// Acting on one message of the chat panel: the bubble's action row, copy, edit and send
// again, delete, and the Tab order through the list.
#include <QAbstractButton>
#include <QClipboard>
#include <QEnterEvent>
#include <QVBoxLayout>

#include "chat_panel_fixture.h"
#include "conversation/session_store.h"
#include "render/message_bubble.h"
#include "ui/chat/input_edit.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

// Sets just the role and the text; thinking, pictures and files keep their defaults, so a test
// that needs one of them adds it to the returned message.
ChatMessage Turn(bool user, const std::string& text) {
  ChatMessage m;
  m.user = user;
  m.text = text;
  return m;
}

// Reduces a conversation to its texts in order, so that it can be compared with a plain list of
// strings. Roles and attachments drop out of such a comparison and have to be checked separately.
std::vector<std::string> Texts(const std::vector<ChatMessage>& messages) {
  std::vector<std::string> texts;
  for (const ChatMessage& m : messages) texts.push_back(m.text);
  return texts;
}

class ChatPanelActionsTest : public ChatPanelTest {
 protected:
  // The base part comes first because the panel is used right after it. The window has to be
  // active since these tests read QApplication::focusWidget(), which is null while no window of
  // the application has the focus. A failed ASSERT here makes the framework skip the test body.
  void SetUp() override {
    ChatPanelTest::SetUp();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  }

  // Adds two messages, the question and its reply, and returns once the panel is idle. The
  // response is scripted before sending, as the request may reach the server at once. After n
  // calls on a new conversation the questions sit at even indexes and the replies at odd ones.
  void Exchange(const std::string& question, const std::string& answer) {
    server.SetResponse(ScriptedResponse::Sse({DeltaChunk(answer)}));
    SendText(QString::fromStdString(question));
    ASSERT_TRUE(WaitIdle());
  }
  // Stores `messages` as a conversation and opens it in a fresh panel.
  void OpenStored(const std::vector<ChatMessage>& messages) {
    ChatSession session;
    ASSERT_TRUE(SaveSession(session, messages));
    // The conversation is saved before the panel appears, so the new panel finds it in the store.
    // The activation done in SetUp was for the previous panel and has to be repeated for this one.
    ShowFreshPanel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    // Entry 0 is the one that stays when nothing is stored, so entry 1 is the first stored
    // conversation. Setting the index from code does not emit activated(), which Qt reserves for a
    // choice by the user; hence the explicit signal.
    SessionSelector()->setCurrentIndex(1);
    emit SessionSelector()->activated(1);
    ASSERT_EQ(panel->Messages().size(), messages.size());
    QApplication::processEvents();  // the new bubbles are shown from the event loop
  }
  // The messages of the newest conversation file.
  std::vector<std::string> SavedTexts() const {
    // Reads the file back instead of asking the panel, so a change that was made in memory but not
    // saved shows up as a difference. An empty store gives an empty list.
    const auto sessions = ListSessions();
    if (sessions.empty()) return {};
    std::vector<ChatMessage> messages;
    // EXPECT, not ASSERT: a fatal assertion returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(LoadSessionMessages(sessions[0], messages));
    return Texts(messages);
  }

  // The input box (code blocks in the list hold text editors of their own).
  QPlainTextEdit* Input() const {
    for (auto* edit : panel->findChildren<QPlainTextEdit*>()) {
      if (dynamic_cast<InputEdit*>(edit)) return edit;
    }
    return nullptr;
  }
  QScrollArea* List() const { return panel->findChild<QScrollArea*>(); }
  // What the list shows, in order: the message of each built bubble, "" for a placeholder.
  std::vector<std::string> ListTexts() const {
    QLayout* layout = List()->widget()->layout();
    std::vector<std::string> texts;
    // The last layout item is no message, so the loop stops one short: with 80 messages the layout
    // holds 81 items and 80 texts come back. Writing i + 1 keeps an empty layout from entering the
    // loop.
    for (int i = 0; i + 1 < layout->count(); ++i) {
      // A placeholder is a widget of another type, so the cast yields null. A message with an
      // empty text would look the same, which is why the stored messages of these tests all have
      // some text.
      auto* bubble = qobject_cast<MessageBubble*>(layout->itemAt(i)->widget());
      texts.push_back(bubble ? bubble->Message().text : std::string());
    }
    return texts;
  }
  // Layout position and message index are the same number. The result is null for a message whose
  // bubble is not built yet. The index must lie within the layout, because itemAt() returns null
  // beyond its end.
  MessageBubble* BubbleAt(size_t index) const {
    return qobject_cast<MessageBubble*>(
        List()->widget()->layout()->itemAt(static_cast<int>(index))->widget());
  }
  // Brings the keyboard to a bubble, which shows its actions, and presses one.
  void Act(size_t index, MessageAction action) {
    MessageBubble* bubble = BubbleAt(index);
    ASSERT_NE(bubble, nullptr);
    // The action row does not exist until the bubble is first hovered or focused, so the focus has
    // to come before Actions() is read. It also takes the focus away from whatever held it, such
    // as the input box.
    bubble->setFocus(Qt::TabFocusReason);
    ASSERT_NE(bubble->Actions(), nullptr);
    QAbstractButton* button = bubble->Actions()->Button(action);
    ASSERT_NE(button, nullptr);
    // Checked on its own because click() would also work on a hidden button, and the test would
    // then press something the user cannot see. A failed check leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(button->isVisible());
    button->click();
  }
  static bool ActionsShown(const MessageBubble* bubble) {
    return bubble->Actions() != nullptr && bubble->Actions()->isVisible();
  }
  // Sends the event straight to the widget, so the real pointer does not matter and the effect is
  // there when the call returns. Without a later call with false, the widget still counts as
  // hovered.
  static void Hover(QWidget* w, bool in) {
    if (in) {
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
      QApplication::sendEvent(w, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(w, &leave);
    }
  }
  QWidget* EditBar() const { return panel->findChild<QWidget*>("EditBar"); }
};

TEST_F(ChatPanelActionsTest, ActionsShowOnHoverOrFocusWithoutMovingTheBubble) {
  Exchange("question", "answer");
  MessageBubble* question = BubbleAt(0);
  MessageBubble* reply = BubbleAt(1);
  EXPECT_EQ(question->Actions(), nullptr) << "made only when first wanted";
  // Both rectangles are taken before the row exists. A row that took part in the layout would make
  // the question taller and push the reply down, and the comparisons below would catch either
  // change.
  const QRect before = question->geometry();
  const QRect replyBefore = reply->geometry();

  Hover(question, true);
  ASSERT_TRUE(ActionsShown(question));
  EXPECT_EQ(question->geometry(), before);
  EXPECT_EQ(reply->geometry(), replyBefore);
  // The row's geometry is relative to its parent, which need not be the bubble itself, so it is
  // shifted by the parent's offset within the bubble before the two are compared.
  EXPECT_TRUE(question->rect().contains(question->Actions()->geometry().translated(
      question->Actions()->parentWidget()->mapTo(question, QPoint(0, 0)))))
      << "the row floats inside the bubble";
  for (MessageAction a : {MessageAction::kCopy, MessageAction::kEdit, MessageAction::kDelete}) {
    ASSERT_NE(question->Actions()->Button(a), nullptr);
    EXPECT_FALSE(question->Actions()->Button(a)->toolTip().isEmpty());
  }
  Hover(question, false);
  EXPECT_FALSE(ActionsShown(question));

  reply->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ActionsShown(reply));
  EXPECT_EQ(reply->Actions()->Button(MessageAction::kEdit), nullptr) << "a reply is not edited";
  // The keyboard moving on to the reply's own buttons keeps them; leaving the bubble hides them.
  reply->Actions()->Button(MessageAction::kCopy)->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(ActionsShown(reply));
  // The input box lies outside the reply, so this is the case where the focus really leaves the
  // bubble. Nothing hovers over the reply, so no other reason is left to show its row.
  Input()->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(ActionsShown(reply));
}

TEST_F(ChatPanelActionsTest, AStreamingReplyHasNoActionsAndChangesWaitForItsEnd) {
  Exchange("first", "done");
  // The long delay between the two chunks keeps the reply at "partial" for as long as the checks
  // need. Without it the stream could end before the refusals are tested.
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("partial"), DeltaChunk(" more")}, milliseconds(20000)));
  SendText("second");
  ASSERT_TRUE(PumpUntil([&] { return LastReply() == "partial"; }));
  // Index 3 because the messages are "first", "done", "second" and the running reply. It gets
  // hover and focus together, so neither way brings up the row.
  MessageBubble* streaming = BubbleAt(3);
  Hover(streaming, true);
  streaming->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(ActionsShown(streaming));

  const std::vector<std::string> before = Texts(panel->Messages());
  // The finished question at index 0 still offers its buttons while another reply runs; it is the
  // action that is turned down. Only the status line tells of it: no dialog opens, edit mode does
  // not start and the messages stay as they were.
  for (MessageAction a : {MessageAction::kEdit, MessageAction::kDelete}) {
    Act(0, a);
    EXPECT_EQ(panel->StatusText(), "回答生成中，等它结束或停止后再改");
    EXPECT_FALSE(panel->IsEditing());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Texts(panel->Messages()), before);
  }

  // Act() has moved the focus to message 0, so the enter event sent earlier, never followed by a
  // leave, is what can bring the row up once the reply has ended.
  panel->StopRunningReply();
  EXPECT_TRUE(ActionsShown(streaming)) << "the pointer is still over it";
}

TEST_F(ChatPanelActionsTest, CopyPutsTheMessagesMarkdownOnTheClipboardWithoutThinking) {
  ChatMessage reply = Turn(false, "**bold**\n\n```cpp\nint x;\n```");
  // The thinking text is set so that the exact comparison below fails if copying were to include
  // it. The markdown has to arrive as written, with its asterisks and code fence.
  reply.thinking = "first I think";
  OpenStored({Turn(true, "line one\nline `two`"), reply});
  const struct {
    size_t index;
    QString clipboard;
    QString status;
  } cases[] = {
      {0, "line one\nline `two`", "已复制这条消息"},
      {1, "**bold**\n\n```cpp\nint x;\n```", "已复制这条回答"},
  };
  for (const auto& c : cases) {
    // Overwrites what the previous case left, so a copy that does nothing cannot pass on old
    // clipboard content.
    QGuiApplication::clipboard()->setText("before");
    Act(c.index, MessageAction::kCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    EXPECT_EQ(panel->StatusText(), c.status);
  }
}

TEST_F(ChatPanelActionsTest, EditedQuestionReplacesItAndEverythingAfterIt) {
  TempDir files;
  WriteFileBytes(files.File("notes.txt"), "notes\n");
  // The attachment is pending when the first question goes out and so belongs to message 0.
  // Editing that message must bring it back, although nothing below attaches it again.
  panel->AddAttachmentPaths({QString::fromStdString(files.File("notes.txt"))});
  Exchange("alpha question", "alpha answer");
  Exchange("beta question", "beta answer");
  // Left unsent in the box, so that entering edit mode has a draft to put aside. Sending the edit
  // drops it, while Escape, tested further down, restores it.
  Type("a draft");

  Act(0, MessageAction::kEdit);
  ASSERT_TRUE(panel->IsEditing());
  EXPECT_TRUE(EditBar()->isVisible());
  EXPECT_EQ(Input()->toPlainText(), "alpha question");
  EXPECT_EQ(QApplication::focusWidget(), Input());

  // Refusing the confirmation keeps everything, the edit mode included.
  Type("gamma question");
  // The first Enter is refused, the second one confirmed, without typing in between. The edited
  // text must therefore survive the refusal. Message 0 of 4 is being edited, which gives the 3
  // later messages named in the question.
  dialogs.answer = QMessageBox::No;
  PressEnter();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "重新发送|重新发送会替换这条消息，并删除它后面的 3 条消息。确定吗？");
  EXPECT_TRUE(panel->IsEditing());
  EXPECT_EQ(panel->Messages().size(), 4u);
  // Two requests, one for each Exchange() above: the refused attempt has sent nothing.
  EXPECT_EQ(server.Requests().size(), 2u);

  dialogs.answer = QMessageBox::Yes;
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("gamma answer")}));
  PressEnter();
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(panel->IsEditing());
  EXPECT_FALSE(EditBar()->isVisible());
  EXPECT_EQ(Input()->toPlainText(), "") << "the draft went with the edit";

  ASSERT_EQ(server.Requests().size(), 3u);
  const std::string body = server.Requests().back().body;
  EXPECT_NE(body.find("gamma question"), std::string::npos);
  EXPECT_NE(body.find("notes.txt"), std::string::npos) << "the attachment went back with it";
  // Each word occurs in an old question and in its answer, so finding neither shows that no part
  // of the replaced history went into the request.
  for (const char* gone : {"alpha", "beta"}) EXPECT_EQ(body.find(gone), std::string::npos) << gone;

  const std::vector<std::string> expected = {"gamma question", "gamma answer"};
  EXPECT_EQ(Texts(panel->Messages()), expected);
  ASSERT_EQ(panel->Messages()[0].files.size(), 1u);
  EXPECT_EQ(panel->Messages()[0].files[0].name, "notes.txt");
  EXPECT_EQ(SavedTexts(), expected);
  EXPECT_EQ(ListSessions().size(), 1u) << "the same conversation, rewritten";
  EXPECT_EQ(ListTexts(), expected);
}

TEST_F(ChatPanelActionsTest, EditingTheLastUnansweredQuestionAsksNothing) {
  // Stored rather than sent, because Exchange() leaves a reply after each question. With "q2" as
  // the last message nothing would be deleted, so Enter sends at once and no confirmation appears.
  OpenStored({Turn(true, "q1"), Turn(false, "a1"), Turn(true, "q2")});
  Act(2, MessageAction::kEdit);
  Type("q2 again");
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("a2")}));
  PressEnter();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(dialogs.shown.empty());
  const std::vector<std::string> expected = {"q1", "a1", "q2 again", "a2"};
  EXPECT_EQ(Texts(panel->Messages()), expected);
  EXPECT_EQ(SavedTexts(), expected);
}

TEST_F(ChatPanelActionsTest, EscapeLeavesTheEditModeAndGivesBackTheDraft) {
  TempDir files;
  WriteFileBytes(files.File("draft.txt"), "d\n");
  OpenStored({Turn(true, "stored question"), Turn(false, "stored answer")});
  Type("my draft");
  // The draft consists of the typed text and a pending file. Both are put aside when the edit
  // starts and both must be in the message sent after Escape.
  panel->AddAttachmentPaths({QString::fromStdString(files.File("draft.txt"))});

  Act(0, MessageAction::kEdit);
  ASSERT_TRUE(panel->IsEditing());
  Type("changed my mind");
  QTest::keyClick(Input(), Qt::Key_Escape);
  EXPECT_FALSE(panel->IsEditing());
  EXPECT_FALSE(EditBar()->isVisible());
  EXPECT_EQ(Input()->toPlainText(), "my draft");
  EXPECT_EQ(panel->Messages()[0].text, "stored question");

  // What goes out next is the draft, as a new question.
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("ok")}));
  PressEnter();
  ASSERT_TRUE(WaitIdle());
  // Two stored messages plus the new question and its reply make 4, so the draft is at index 2.
  // Had the panel still been replacing message 0, only 2 would be left.
  ASSERT_EQ(panel->Messages().size(), 4u);
  EXPECT_EQ(panel->Messages()[2].text, "my draft");
  ASSERT_EQ(panel->Messages()[2].files.size(), 1u);
  EXPECT_EQ(panel->Messages()[2].files[0].name, "draft.txt");
}

TEST_F(ChatPanelActionsTest, DeleteAsksFirstAndSavesWhatRemains) {
  const std::vector<ChatMessage> stored = {Turn(true, "q1"), Turn(false, "a1"), Turn(true, "q2"),
                                           Turn(false, "a2"), Turn(true, "q3")};
  // A question takes its reply with it, so index 0 turns five messages into three. A reply goes
  // alone and leaves "q1" and "q2" side by side. The question at index 4 has no reply and gets the
  // shorter wording. The refused case must leave all five.
  const struct {
    size_t index;
    bool yes;
    QString question;
    std::vector<std::string> left;
  } cases[] = {
      {0, true, "确定删除这条提问和它的回答？", {"q2", "a2", "q3"}},
      {1, true, "确定删除这条回答？", {"q1", "q2", "a2", "q3"}},
      {4, true, "确定删除这条提问？", {"q1", "a1", "q2", "a2"}},
      {2, false, "确定删除这条提问和它的回答？", {"q1", "a1", "q2", "a2", "q3"}},
  };
  for (const auto& c : cases) {
    // OpenStored() picks the first stored conversation, so files left by the previous case have to
    // go first. The list of shown dialogs grows as well and is cleared for the count below.
    for (const ChatSession& s : ListSessions()) DeleteSessionFile(s);
    dialogs.shown.clear();
    dialogs.answer = c.yes ? QMessageBox::Yes : QMessageBox::No;
    OpenStored(stored);
    Act(c.index, MessageAction::kDelete);
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.index;
    EXPECT_EQ(dialogs.shown[0], "删除消息|" + c.question);
    // Panel, list and file are compared separately, since each could miss the deletion while the
    // others are right.
    EXPECT_EQ(Texts(panel->Messages()), c.left) << c.index;
    EXPECT_EQ(ListTexts(), c.left) << c.index;
    EXPECT_EQ(SavedTexts(), c.left) << c.index;
  }

  // The store keeps no empty conversation: its file goes with its last message.
  for (const ChatSession& s : ListSessions()) DeleteSessionFile(s);
  dialogs.answer = QMessageBox::Yes;
  OpenStored({Turn(true, "only"), Turn(false, "reply")});
  Act(0, MessageAction::kDelete);
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_TRUE(ListSessions().empty());
  EXPECT_EQ(SessionSelector()->count(), 1);
  EXPECT_EQ(panel->StatusText(), "已删除，对话已清空");
}

// Deleting from the top of a long conversation whose middle still waits unbuilt: every
// bubble built afterwards shows the message at its own place.
TEST_F(ChatPanelActionsTest, PlaceholdersBehindADeletionStandForTheRightMessages) {
  std::vector<ChatMessage> stored;
  // The filler makes 80 messages far taller than the window, so that a part of them stays unbuilt.
  const std::string filler(600, 'x');
  for (int i = 0; i < 40; ++i) {
    stored.push_back(Turn(true, "q" + std::to_string(i) + " " + filler));
    stored.push_back(Turn(false, "a" + std::to_string(i) + " " + filler));
  }
  OpenStored(stored);
  QScrollBar* bar = List()->verticalScrollBar();
  ASSERT_TRUE(PumpUntil([&] { return bar->value() > 0; })) << "opened at its end";
  // Jumps from the end to the top without stopping between, so the messages in the middle are
  // never in view and keep their placeholders. The two assertions below make sure of this starting
  // point; without waiting placeholders the test would show nothing.
  bar->setValue(0);
  QApplication::processEvents();
  const std::vector<std::string> shown = ListTexts();
  ASSERT_FALSE(shown.front().empty()) << "the top is built";
  ASSERT_NE(std::find(shown.begin(), shown.end(), std::string()), shown.end()) << "the middle waits";

  Act(0, MessageAction::kDelete);
  ASSERT_EQ(panel->Messages().size(), stored.size() - 2);
  for (int step = 0; step <= 60; ++step) {
    // The maximum is read again at each step because a bubble may differ in height from the
    // placeholder it replaces. With a maximum of 6000 the stops are 0, 100, 200 and so on, and
    // step 60 lands exactly on the end.
    bar->setValue(bar->maximum() * step / 60);
    QApplication::processEvents();
  }
  const std::vector<std::string> after = ListTexts();
  ASSERT_EQ(after.size(), panel->Messages().size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (!after[i].empty()) {
      EXPECT_EQ(after[i], panel->Messages()[i].text) << i;
    }
  }
  EXPECT_EQ(std::count(after.begin(), after.end(), std::string()), 0) << "all were scrolled past";
}

// Tab goes from the controls above the list through the messages in their order, each
// message followed by whatever it holds for the keyboard, and on to the input box.
TEST_F(ChatPanelActionsTest, TabWalksTheMessagesInOrderBetweenTheTopBarAndTheInput) {
  std::vector<ChatMessage> stored;
  const std::string filler(400, 'y');
  for (int i = 0; i < 30; ++i) {
    stored.push_back(Turn(true, "q" + std::to_string(i) + " " + filler));
    stored.push_back(Turn(false, "a" + std::to_string(i) + "\n\n```sh\nls\n```"));
  }
  OpenStored(stored);
  // Older bubbles are built after newer ones as the list scrolls up.
  QScrollBar* bar = List()->verticalScrollBar();
  // Qt's default Tab order follows the order in which widgets are created. Scrolling from the end
  // to the top creates the bubbles roughly in reverse, so the order checked below has to be set up
  // by the panel.
  for (int step = 20; step >= 0; --step) {
    bar->setValue(bar->maximum() * step / 20);
    QApplication::processEvents();
  }
  Button("删除")->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> order;
  // The limit ends the loop if Tab runs in a circle that misses the input box; the assertion after
  // it then reports the failure. The input box itself is the last entry recorded.
  for (int i = 0; i < 2000 && QApplication::focusWidget() != Input(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  ASSERT_EQ(QApplication::focusWidget(), Input());
  ASSERT_FALSE(order.empty());
  // Back from the input box: the newest message's last stop, then the messages upwards.
  QTest::keyClick(Input(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), order[order.size() - 2]);
  EXPECT_EQ(order.front(), List()) << "the list itself, for scrolling with the keys";
  int lastIndex = -1;
  int bubbles = 0;
  for (QWidget* w : order) {
    // Climbs from the focused widget to the bubble around it. Widgets outside any bubble, such as
    // the list and the input box, end at null and are skipped.
    QWidget* holder = w;
    while (holder && !qobject_cast<MessageBubble*>(holder)) holder = holder->parentWidget();
    if (holder == nullptr) continue;
    const int index = List()->widget()->layout()->indexOf(holder);
    // A bubble must be exactly one further than the last stop, and starting from -1 makes the
    // first one message 0. A control inside a bubble must have the index just seen, so the order
    // runs bubble 1, its buttons, bubble 2.
    if (holder == w) {
      EXPECT_EQ(index, lastIndex + 1) << "messages in order";
      ++bubbles;
    } else {
      EXPECT_EQ(index, lastIndex) << "a control right after its own message";
    }
    lastIndex = index;
  }
  // Each bubble is a stop of its own, so 30 questions and 30 replies give 60.
  EXPECT_EQ(bubbles, static_cast<int>(stored.size()));
}

}  // namespace
}  // namespace ks::test
