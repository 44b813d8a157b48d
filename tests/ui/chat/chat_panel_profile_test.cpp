// The AI-profile selector and the model label beside it.
#include "chat_panel_fixture.h"
#include "util/text.h"

namespace ks::test {
namespace {

// Checks how AI profiles appear in the chat panel, and how the panel behaves with no config at
// all. The first test fills the fixture's config with profiles built here, refreshes the panel,
// then compares selector rows, label and tooltip before and after a switch. The second builds its
// own panel on a null config.
AiProfile Profile(const std::string& name, const std::string& model) {
  AiProfile p;
  p.name = name;
  p.model = model;
  p.base_url = "http://127.0.0.1:1/v1";
  p.api_key = "k";
  return p;
}

TEST_F(ChatPanelTest, ProfileSelectorNamesAndModelLabelForms) {
  // The rows cover each naming case: a name is shown as is, a blank name with a blank model gets a
  // placeholder, and an empty name falls back to the model.
  config.profiles = {Profile("GPT-4o", "gpt-4o"), Profile("写作助手", "deepseek-chat"), Profile("  ", "  "),
                     Profile("", "qwen2.5:7b")};
  config.active_profile = 0;
  config.ApplyActiveProfile();
  panel->RefreshProfileUi();

  QComboBox* selector = ProfileSelector();
  ASSERT_EQ(selector->count(), 4);
  EXPECT_EQ(selector->itemText(0), "GPT-4o");
  EXPECT_EQ(selector->itemText(2), "未命名");
  EXPECT_EQ(selector->itemText(3), "qwen2.5:7b");

  // Several labels may share this object name, so the parent must match the selector's; with no
  // break, the last match wins.
  QLabel* modelLabel = nullptr;
  for (auto* l : panel->findChildren<QLabel*>()) {
    if (l->objectName() == "ModuleHint" && l->parentWidget() == selector->parentWidget() &&
        panel->findChildren<QLabel*>().indexOf(l) > 0) {
      modelLabel = l;
    }
  }
  ASSERT_NE(modelLabel, nullptr);
  // Name equal to the model apart from case: one-value tooltip, no label.
  EXPECT_TRUE(modelLabel->isHidden());
  EXPECT_EQ(selector->toolTip(), "切换 AI 配置（接口 + 性格）\n当前：gpt-4o");

  // Qt emits activated only for user choices, so setCurrentIndex alone would not reach its
  // handlers.
  emit selector->activated(1);
  EXPECT_EQ(config.active_profile, 1);
  EXPECT_EQ(config.model, "deepseek-chat");
  EXPECT_FALSE(modelLabel->isHidden());
  EXPECT_EQ(modelLabel->text(), "deepseek-chat");
  EXPECT_EQ(selector->toolTip(), "切换 AI 配置（接口 + 性格）\n当前：写作助手 · deepseek-chat");

  // The switch is saved at once.
  const std::string saved = ReadFileBytes(home.AppDir() + "/config.json");
  EXPECT_NE(saved.find("\"active_profile\": 1"), std::string::npos);
}

TEST(ChatPanelWithoutConfig, StaysUsableAndAsksForSettings) {
  // Declared before the panel, so it outlives it.
  ScopedDataHome home;
  ChatPanel panel(nullptr);
  DialogScript dialogs;
  panel.SetDialogs(dialogs.Make());
  QSignalSpy asked(&panel, &ChatPanel::RequestSettings);
  auto* input = panel.findChild<QPlainTextEdit*>();
  input->setPlainText("hi");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(asked.count(), 1);
  EXPECT_EQ(panel.findChildren<QComboBox*>().value(1)->count(), 0);
  EXPECT_TRUE(panel.Messages().empty());
}

}  // namespace
}  // namespace ks::test
