// New, copy, rename and delete: each is written to config.json at once.
#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

// Clicks the dialog's new, copy, rename and delete buttons and compares the config file, the
// config in memory and the widgets afterwards. Choose() shows a profile without activating it, so
// several tests show one profile while another is active. Answers to the prompts are put into
// script before the click, and script.shown records what was asked. File() or ReadFileBytes() is
// called again after the click, since a value read earlier would not show the change.
std::vector<std::string> Names(const nlohmann::json& file) {
  std::vector<std::string> names;
  for (const auto& p : file["profiles"]) names.push_back(p["name"]);
  return names;
}

TEST_F(SettingsDialogTest, NewCopiesTheShownProfileWithoutItsKeyAndActivatesIt) {
  Open();
  // Shows the second profile while the first is still active, so a copy of the active one would be
  // noticed by its model.
  Choose(ProfileBox(), 1);
  Edit("模型")->setText("typed-but-unsaved");
  Click("新建");

  EXPECT_EQ(StatusLabel()->text(), "已新建一套配置，填好后点「保存并启用」");
  EXPECT_EQ(StatusLabel()->styleSheet(), kSuccessStyle);
  const nlohmann::json file = File();
  EXPECT_EQ(Names(file), std::vector<std::string>({"主力", "备用", "配置 3"}));
  EXPECT_EQ(file["active_profile"], 2);
  EXPECT_EQ(file["profiles"][2]["api_key"], "");
  EXPECT_EQ(file["profiles"][2]["model"], "typed-but-unsaved") << "the form goes into the copy";
  EXPECT_EQ(file["profiles"][1]["model"], "typed-but-unsaved") << "and into the profile it showed";
  // The key at the top level of the file follows the active profile, which is now the new one
  // without a key.
  EXPECT_EQ(file["api_key"], "");
  // Active at once: the chat's next message already uses it.
  EXPECT_EQ(config.active_profile, 2);
  EXPECT_EQ(config.model, "typed-but-unsaved");
  EXPECT_EQ(config.api_key, "");
  EXPECT_EQ(ProfileBox()->currentIndex(), 2);
  EXPECT_EQ(ProfileBox()->currentText(), "配置 3  ·  typed-but-unsaved");
  EXPECT_EQ(Edit("API Key")->text(), "");
}

TEST_F(SettingsDialogTest, CopyKeepsEveryFieldAndAppendsCopyToTheName) {
  // " 主力 " is trimmed before the suffix is added. An empty name first becomes the model's name,
  // test-model. Two blanks are not empty, so the model's name is not used; they trim to nothing
  // and the copy falls back to 配置.
  const struct {
    std::string name;
    std::string copyName;
  } cases[] = {
      {" 主力 ", "主力 副本"},
      {"", "test-model 副本"},  // storing the form names the profile after its model first
      {"  ", "配置 副本"},
  };
  for (const auto& c : cases) {
    // Drops the copy that the case before appended, so the new one is at index 2 in each case.
    config.profiles.resize(2);
    config.profiles[0].name = c.name;
    config.active_profile = 0;
    config.ApplyActiveProfile();
    Open();
    Click("复制");
    EXPECT_EQ(StatusLabel()->text(), "已复制成一套新的配置");
    const nlohmann::json file = File();
    ASSERT_EQ(file["profiles"].size(), 3u);
    // A copy of the JSON object, because its name is overwritten below to let the remaining fields
    // be compared in one go.
    nlohmann::json copy = file["profiles"][2];
    EXPECT_EQ(copy["name"], c.copyName);
    EXPECT_EQ(copy["api_key"], "sk-main");
    EXPECT_EQ(file["active_profile"], 2);
    // The copied profile itself may just have been named after its model.
    copy["name"] = file["profiles"][0]["name"];
    EXPECT_EQ(copy, file["profiles"][0]) << "everything but the name is copied";
  }
}

TEST_F(SettingsDialogTest, RenameStoresTheTrimmedNameWithoutTouchingTheRest) {
  const struct {
    QString answer;
    std::string stored;
  } cases[] = {{"  日常  ", "日常"}, {"   ", "未命名"}};
  // The config is not reset between the cases: the second one renames the profile that the first
  // has already called 日常.
  for (const auto& c : cases) {
    Open();
    Choose(ProfileBox(), 1);
    // Typed after Choose(), so the text is in the form of the second profile and must stay there,
    // unsaved, through the rename.
    Edit("模型")->setText("unsaved");
    script.renameAnswer = c.answer;
    Click("重命名");
    EXPECT_EQ(script.shown.back(), "重命名配置|名称");
    EXPECT_EQ(StatusLabel()->text(), "已重命名");
    const nlohmann::json file = File();
    EXPECT_EQ(file["profiles"][1]["name"], c.stored);
    EXPECT_EQ(file["profiles"][1]["model"], "deepseek-chat") << "the form is not stored by renaming";
    EXPECT_EQ(file["active_profile"], 0) << "renaming does not activate";
    EXPECT_EQ(ProfileBox()->currentIndex(), 1);
    EXPECT_EQ(Edit("模型")->text(), "unsaved");
  }
  // This is the prefill of the second prompt; 日常 is what the first case stored after trimming, in
  // place of 备用.
  EXPECT_EQ(script.renamePrefill, "日常") << "the prompt starts from the stored name";
}

TEST_F(SettingsDialogTest, RenamingAnotherProfileKeepsTheActiveProfilesEdits) {
  Open();
  // Typed before Choose(), unlike in the test above: the edit belongs to the active profile and
  // must outlive the switch to the other form, then reach the file with the rename.
  Edit("模型")->setText("edited-before-leaving");
  Choose(ProfileBox(), 1);
  script.renameAnswer = "日常";
  Click("重命名");
  EXPECT_EQ(config.profiles[0].model, "edited-before-leaving");
  const nlohmann::json file = File();
  EXPECT_EQ(file["profiles"][0]["model"], "edited-before-leaving");
  EXPECT_EQ(file["profiles"][1]["name"], "日常");
  Choose(ProfileBox(), 0);
  EXPECT_EQ(Edit("模型")->text(), "edited-before-leaving");
}

TEST_F(SettingsDialogTest, CancelledRenameChangesNothing) {
  Open();
  const std::string before = ReadFileBytes(ConfigFile());
  script.renameConfirmed = false;
  // An answer is set although the prompt is cancelled, so a rename that overlooked the cancel
  // would show up in the file.
  script.renameAnswer = "ignored";
  Click("重命名");
  EXPECT_EQ(ReadFileBytes(ConfigFile()), before);
  EXPECT_EQ(StatusLabel()->text(), "");
}

TEST_F(SettingsDialogTest, DeleteAsksThenActivatesTheFollowingOrTheLastProfile) {
  AiProfile third = config.profiles[1];
  third.name = "第三";
  config.profiles.push_back(third);
  // Deleting index 2 of three leaves nothing after it, so the last one left, index 1, becomes
  // active. Deleting index 0 moves the following profile down to index 0, and that one becomes
  // active.
  const struct {
    int shown;
    std::vector<std::string> left;
    int active;
  } cases[] = {{2, {"主力", "备用"}, 1}, {0, {"备用", "第三"}, 0}};
  // Kept aside because each case deletes from config.profiles; it restores the list and still has
  // the deleted profile's name for the expected question.
  const auto profiles = config.profiles;
  for (const auto& c : cases) {
    config.profiles = profiles;
    config.active_profile = 0;
    config.ApplyActiveProfile();
    Open();
    // Questions of the case before would otherwise count towards the single one expected here.
    script.shown.clear();
    Choose(ProfileBox(), c.shown);
    Click("删除");
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0], QString("删除配置|删除配置「%1」？删除后无法恢复。")
                                   .arg(QString::fromStdString(profiles[c.shown].name)));
    EXPECT_EQ(StatusLabel()->text(), "已删除");
    const nlohmann::json file = File();
    EXPECT_EQ(Names(file), c.left);
    EXPECT_EQ(file["active_profile"], c.active);
    EXPECT_EQ(config.model, config.profiles[c.active].model);
    EXPECT_EQ(ProfileBox()->currentIndex(), c.active);
    EXPECT_EQ(Edit("模型")->text().toStdString(), config.profiles[c.active].model);
  }
}

TEST_F(SettingsDialogTest, DeleteAnsweredNoChangesNothing) {
  Open();
  const std::string before = ReadFileBytes(ConfigFile());
  script.confirmAnswer = false;
  Click("删除");
  // The question must have been asked, or an unchanged file would only show that the click did
  // nothing.
  EXPECT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(ReadFileBytes(ConfigFile()), before);
  EXPECT_EQ(config.profiles.size(), 2u);
}

TEST_F(SettingsDialogTest, TheLastProfileIsNeverDeleted) {
  config.profiles.resize(1);
  // Puts the shortened list on disk before the bytes are read, so the comparison at the end is
  // with a file of one profile.
  ASSERT_TRUE(config.Save());
  const std::string before = ReadFileBytes(ConfigFile());
  Open();
  Click("删除");
  EXPECT_TRUE(script.shown.empty()) << "nothing is asked";
  EXPECT_EQ(StatusLabel()->text(), "至少要保留一套配置");
  EXPECT_EQ(StatusLabel()->styleSheet(), kFailureStyle);
  EXPECT_EQ(ReadFileBytes(ConfigFile()), before);
}

TEST_F(SettingsDialogTest, StartsWithADefaultProfileWhenThereIsNone) {
  config.profiles.clear();
  // The profile made on opening takes its model from the config's own field, which this value
  // makes recognisable.
  config.model = "from-env";
  Open();
  ASSERT_EQ(config.profiles.size(), 1u);
  EXPECT_EQ(Entries(), QStringList({"默认  ·  from-env"}));
  EXPECT_EQ(Edit("模型")->text(), "from-env");
}

}  // namespace
}  // namespace ks::test
