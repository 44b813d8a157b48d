// The settings dialog from the keyboard: Enter saves what was typed.
#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

// Types values into the settings form, presses Enter in a field or on a button, and checks what
// reached the config and the file. The tests go through OpenActive() first because they move the
// keyboard focus, then fill the form, send the key and compare.
class SettingsKeysTest : public SettingsDialogTest {
 protected:
  // A widget gets the keyboard focus only in an active window, hence the wait after asking for
  // activation.
  void OpenActive() {
    Open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }
  void FillConnection() {
    Edit("接口地址")->setText("http://127.0.0.1:1/v1");
    Edit("模型")->setText("typed-model");
    Edit("API Key")->setText("sk-typed");
  }
  // Two profiles with the first one active is the starting state, so a third would mean that Enter
  // had pressed a profile button instead of saving.
  void ExpectSavedWithoutNewProfile() {
    EXPECT_EQ(config.profiles.size(), 2u);
    EXPECT_EQ(config.active_profile, 0);
    EXPECT_EQ(config.model, "typed-model");
    EXPECT_EQ(config.api_key, "sk-typed");
    EXPECT_EQ(File()["profiles"][0]["model"], "typed-model");
    EXPECT_EQ(StatusLabel()->text(), "已保存并启用，下一条消息开始生效");
  }
};

TEST_F(SettingsKeysTest, EnterInAnyFieldSavesAndEnables) {
  const char* fields[] = {"接口地址", "模型", "API Key", "怎么称呼我", "语气补充"};
  for (const char* field : fields) {
    SetUp();
    OpenActive();
    FillConnection();
    QLineEdit* edit = Edit(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    ExpectSavedWithoutNewProfile();
    // Failed expectations in the helper do not end the loop; this stops at the first bad field and
    // names it.
    if (HasFailure()) FAIL() << "Enter in " << field;
  }
}

// A button that had focus gives Enter back to "保存并启用" once the focus moves on.
TEST_F(SettingsKeysTest, AFocusedButtonTakesEnterOnlyWhileItHasFocus) {
  OpenActive();
  FillConnection();
  Named<QPushButton>("复制")->setFocus();
  Edit("模型")->setFocus();
  QTest::keyClick(Edit("模型"), Qt::Key_Enter);
  ExpectSavedWithoutNewProfile();

  auto* newButton = Named<QPushButton>("新建");
  newButton->setFocus();
  QTest::keyClick(newButton, Qt::Key_Return);
  EXPECT_EQ(config.profiles.size(), 3u) << "the focused button is the one pressed";
}

}  // namespace
}  // namespace ks::test
