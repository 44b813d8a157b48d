// The first-start hint in the empty message list.
#include "chat_panel_fixture.h"

#include "conversation/session_store.h"

namespace ks::test {
namespace {

class EmptyHintTest : public ChatPanelTest {
 protected:
  // Two profiles: an unconnected first one (as a first start has) and the test server.
  void SetUp() override {
    ChatPanelTest::SetUp();
    AiProfile blank;
    blank.name = "默认";
    config.profiles.insert(config.profiles.begin(), blank);
    config.active_profile = 0;
    config.ApplyActiveProfile();
    ShowFreshPanel();
  }
  QWidget* Hint() const { return panel->findChild<QWidget*>("EmptyChatHint"); }
  bool HintShown() const { return Hint() && Hint()->isVisibleTo(panel.get()); }
  void UseProfile(int index) {
    ProfileSelector()->setCurrentIndex(index);
    emit ProfileSelector()->activated(index);
  }
};

TEST_F(EmptyHintTest, AFirstStartShowsWhatToDoAndOpensTheSettings) {
  ASSERT_TRUE(HintShown());
  QSignalSpy asked(panel.get(), &ChatPanel::RequestSettings);
  QPushButton* open = Button("打开设置");
  ASSERT_NE(open, nullptr);
  open->click();
  EXPECT_EQ(asked.count(), 1);
  EXPECT_TRUE(Hint()->geometry().intersects(panel->MessageListView()->rect())) << "inside the list";

  // The settings gave the profile an address; the window then refreshes the panel.
  config.profiles[0].base_url = server.Url("/v1");
  config.ApplyActiveProfile();
  panel->RefreshProfileUi();
  EXPECT_FALSE(HintShown());
}

TEST_F(EmptyHintTest, FollowsTheActiveProfileAndHidesBehindAConversation) {
  UseProfile(1);
  EXPECT_FALSE(HintShown()) << "the active profile can send";
  SendText("hello");
  ASSERT_TRUE(WaitIdle());
  UseProfile(0);
  EXPECT_FALSE(HintShown()) << "a conversation is on screen";
  Button("新对话")->click();
  EXPECT_TRUE(HintShown());
  UseProfile(1);
  EXPECT_FALSE(HintShown());
  // The hint is no part of what is saved.
  ASSERT_EQ(ListSessions().size(), 1u);
  EXPECT_EQ(ListSessions()[0].messageCount, 2);
}

}  // namespace
}  // namespace ks::test
