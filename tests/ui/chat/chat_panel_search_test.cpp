// Searching every stored conversation from the chat panel: opening a hit brings its
// conversation and the message that matched into view, with the match marked.
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <algorithm>

#include "chat_panel_fixture.h"
#include "conversation/session_store.h"
#include "render/auto_height_browser.h"
#include "render/message_bubble.h"
#include "render/text_block.h"
#include "ui/search/session_search_box.h"

namespace ks::test {
namespace {

using std::chrono::milliseconds;

constexpr int kLongConversation = 120;
constexpr int kFarMessage = 3;  // near the top of the long conversation: a placeholder at first

class ChatPanelSearchTest : public ChatPanelTest {
 protected:
  void SetUp() override {
    std::vector<ChatMessage> messages;
    for (int i = 0; i < kLongConversation; ++i) {
      ChatMessage m;
      m.user = i % 2 == 0;
      m.text =
          "消息 " + std::to_string(i) + "\n\n" + std::string(static_cast<size_t>(200 + (i * 37) % 300), 'x');
      if (i == kFarMessage) m.text = "很久以前提到过**Narwhal**这种动物。\n\n" + m.text;
      messages.push_back(m);
    }
    messages[0].text = "长对话的开头";
    ASSERT_TRUE(SaveSession(longSession, messages));
    ChatPanelTest::SetUp();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  }

  SessionSearchBox* Box() const { return panel->findChild<SessionSearchBox*>(); }
  // Opens the search from the input, as a user does, and types `text`.
  bool Search(const QString& text) {
    Input()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Input(), Qt::Key_F, Qt::ControlModifier);
    if (!Box()->isVisible() || QApplication::focusWidget() != Box()->Field()) return false;
    Box()->Field()->clear();
    // Chinese comes in through the input method, a committed piece at a time.
    for (const QChar c : text) {
      if (c.unicode() < 0x80) QTest::keyClick(Box()->Field(), c.toLatin1());
      else Box()->Field()->insert(c);
    }
    return PumpUntil([&] { return Box()->Results()->count() > 0 || !Box()->NothingFoundText().isEmpty(); });
  }
  MessageBubble* BubbleHolding(const std::string& text) const {
    for (auto* b : panel->findChildren<MessageBubble*>()) {
      if (b->Message().text.find(text) != std::string::npos) return b;
    }
    return nullptr;
  }
  // The marks laid over the text of `bubble`'s prose blocks.
  static QStringList Marks(MessageBubble* bubble) {
    QStringList marks;
    for (MdBlockWidget* block : bubble->BlockWidgets()) {
      if (auto* prose = dynamic_cast<TextBlock*>(block)) {
        for (const auto& mark : prose->Browser()->extraSelections()) marks << mark.cursor.selectedText();
      }
    }
    return marks;
  }
  QScrollArea* Area() const { return panel->findChild<QScrollArea*>(); }

  ChatSession longSession;
};

TEST_F(ChatPanelSearchTest, EnterOpensTheConversationAtTheMarkedMessage) {
  ASSERT_TRUE(Search("narwhal"));
  ASSERT_EQ(Box()->Hits().size(), 1u);
  EXPECT_EQ(BubbleHolding("Narwhal"), nullptr) << "the conversation is not open yet";
  QTest::keyClick(Box()->Field(), Qt::Key_Return);

  EXPECT_FALSE(Box()->isVisible());
  EXPECT_EQ(panel->CurrentSession().path, longSession.path);
  ASSERT_EQ(panel->Messages().size(), static_cast<size_t>(kLongConversation));
  MessageBubble* bubble = BubbleHolding("Narwhal");
  ASSERT_NE(bubble, nullptr) << "the message's bubble is built, though it lay far above the view";
  EXPECT_EQ(Marks(bubble), QStringList({"Narwhal"}));
  // Brought into view once it has its place, and held there while the bubbles around it
  // are built.
  const auto inView = [&] {
    const QRect shown(QPoint(0, Area()->verticalScrollBar()->value()), Area()->viewport()->size());
    return bubble->isVisible() && shown.contains(bubble->geometry().topLeft());
  };
  EXPECT_TRUE(PumpUntil(inView, 3000));
  QTest::qWait(300);
  EXPECT_TRUE(inView()) << "bubble at " << bubble->y() << ", view at "
                        << Area()->verticalScrollBar()->value();
  EXPECT_EQ(QApplication::focusWidget(), Input());
}

TEST_F(ChatPanelSearchTest, ATitleHitOpensTheConversationAtItsEnd) {
  ASSERT_TRUE(Search("长对话的开头"));
  ASSERT_GE(Box()->Hits().size(), 1u);
  ASSERT_EQ(Box()->Hits()[0].messageIndex, -1);
  QTest::keyClick(Box()->Field(), Qt::Key_Return);
  EXPECT_EQ(panel->CurrentSession().path, longSession.path);
  for (auto* bubble : panel->findChildren<MessageBubble*>()) EXPECT_TRUE(Marks(bubble).isEmpty());
  QScrollBar* bar = Area()->verticalScrollBar();
  EXPECT_TRUE(PumpUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3000));
}

TEST_F(ChatPanelSearchTest, EscapeInTheSearchClosesItAndLeavesAStreamingReplyAlone) {
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("still going"), DeltaChunk(" on")}, milliseconds(20000)));
  SendText("你好");
  ASSERT_TRUE(PumpUntil([&] { return panel->ShownReplyText().contains("still going"); }));
  ASSERT_TRUE(Search("narwhal"));
  QTest::keyClick(Box()->Field(), Qt::Key_Escape);
  EXPECT_FALSE(Box()->isVisible());
  EXPECT_TRUE(panel->IsBusy()) << "Escape closed the search only";
  EXPECT_EQ(QApplication::focusWidget(), Input());
  QTest::keyClick(Input(), Qt::Key_Escape);
  EXPECT_FALSE(panel->IsBusy());
}

// The box is built when first opened (start-up does not pay for it), yet it stands and takes
// Tab where it always did: between the top row's buttons and the message list.
TEST_F(ChatPanelSearchTest, TheSearchButtonOpensTheSearch) {
  EXPECT_EQ(Box(), nullptr) << "built before anyone searched";
  QPushButton* button = Button("搜索");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->toolTip().contains("Ctrl+F"));
  button->click();
  ASSERT_NE(Box(), nullptr);
  EXPECT_TRUE(Box()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Box()->Field());
  EXPECT_LT(Box()->geometry().bottom(), Area()->geometry().top());
  EXPECT_GT(Box()->geometry().top(), button->mapTo(panel.get(), QPoint(0, 0)).y());

  QPushButton* lastOfTopRow = Button("删除");
  lastOfTopRow->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(lastOfTopRow, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Box()->Field());
  QTest::keyClick(Box()->Field(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), lastOfTopRow);
}

}  // namespace
}  // namespace ks::test
