// The settings form: what it shows for a profile and what it stores back.
#include "settings_dialog_fixture.h"

#include <QAction>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>

#include "config/persona.h"

namespace ks::test {
namespace {

// The active profile is changed in memory only, while config.json still names the first one, so
// the dialog has to start from the config object it was given and not from the file.
TEST_F(SettingsDialogTest, OpensOnTheActiveProfileWithTheKeyHidden) {
  config.active_profile = 1;
  config.ApplyActiveProfile();
  Open();
  EXPECT_EQ(dialog->windowTitle(), "AI 设置");
  EXPECT_EQ(dialog->size(), QSize(680, 640));
  EXPECT_EQ(Entries(), QStringList({"主力  ·  test-model", "备用  ·  deepseek-chat"}));
  EXPECT_EQ(ProfileBox()->currentIndex(), 1);
  EXPECT_EQ(Edit("接口地址")->text().toStdString(), kProviderPresets[1].base_url);
  EXPECT_EQ(Edit("模型")->text(), "deepseek-chat");
  EXPECT_EQ(Edit("API Key")->text(), "sk-spare");
  EXPECT_EQ(Edit("API Key")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Box("服务商")->currentText(), "DeepSeek");
  EXPECT_TRUE(Named<QCheckBox>("允许 Markdown")->isChecked());
  EXPECT_EQ(TextBox("系统提示词")->toPlainText().toStdString(), kDefaultSystemPrompt);
  auto* tabs = dialog->findChild<QTabWidget*>();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "接口");
  EXPECT_EQ(tabs->tabText(1), "性格");
  EXPECT_EQ(TestLabel()->text(), "");
  EXPECT_EQ(StatusLabel()->text(), "");
}

// Name and model are trimmed and then joined. If they are equal, or one is blank, a single text is
// shown, and 未命名 stands in when both are blank.
TEST_F(SettingsDialogTest, ProfileBoxEntriesFollowNameAndModel) {
  const struct {
    const char* name;
    const char* model;
    QString entry;
  } cases[] = {
      {"主力", "test-model", "主力  ·  test-model"},
      {"  主力 ", "test-model", "主力  ·  test-model"},
      {"glm-4.6", "glm-4.6", "glm-4.6"},
      {"主力", "", "主力"},
      {"", " glm-4.6 ", "glm-4.6"},
      {"  ", "", "未命名"},
  };
  // Keeps the fixture's first profile as the active one, which is why case i is found at entry i +
  // 1 below.
  config.profiles.resize(1);
  for (const auto& c : cases) {
    AiProfile profile;
    profile.name = c.name;
    profile.model = c.model;
    config.profiles.push_back(profile);
  }
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ProfileBox()->itemText(static_cast<int>(i) + 1), cases[i].entry)
        << "'" << cases[i].name << "' / '" << cases[i].model << "'";
  }
}

// The address decides, not the stored provider: the profile says 自定义 throughout, yet a preset's
// address shows that preset. One extra slash or an upper-case scheme is enough to miss it.
TEST_F(SettingsDialogTest, ProviderBoxShowsThePresetWhoseAddressMatchesExactly) {
  const struct {
    std::string url;
    QString provider;
  } cases[] = {
      {kProviderPresets[0].base_url, "智谱 GLM"},
      {kProviderPresets[3].base_url, "本地 Ollama（OpenAI 兼容）"},
      {std::string(kProviderPresets[1].base_url) + "/", "自定义"},
      {"HTTPS://api.deepseek.com/v1", "自定义"},
      {"", "自定义"},
  };
  for (const auto& c : cases) {
    config.profiles[0].base_url = c.url;
    // Builds a new dialog each round, since the form is filled from the profile as it is at that
    // time; the profile has to be changed first.
    Open();
    EXPECT_EQ(Box("服务商")->currentText(), c.provider) << c.url;
  }
}

// Persona ids match by exact spelling, so "Warm" and " warm" fall back to rational like an unknown
// id. The length is clamped to 0..2: -3 becomes 0 and 7 becomes 2. Saving stores what the boxes
// show, so an odd value in the profile is replaced by its fallback.
TEST_F(SettingsDialogTest, PersonaAndLengthBoxesMapBothWays) {
  const struct {
    std::string persona;
    int verbosity;
    QString personaShown;
    int lengthShown;
    std::string personaStored;
    int verbosityStored;
  } cases[] = {
      {"custom", 0, "自定义", 0, "custom", 0},     {"mentor", 1, "导师带教", 1, "mentor", 1},
      {"Warm", 2, "理智高效", 2, "rational", 2},   {" warm", -3, "理智高效", 0, "rational", 0},
      {"nobody", 7, "理智高效", 2, "rational", 2},
  };
  for (const auto& c : cases) {
    config.profiles[0].persona = c.persona;
    config.profiles[0].verbosity = c.verbosity;
    Open();
    EXPECT_EQ(Box("性格")->currentText(), c.personaShown) << c.persona;
    EXPECT_EQ(Box("回答长度")->currentIndex(), c.lengthShown) << c.verbosity;
    Click("保存并启用");
    EXPECT_EQ(config.profiles[0].persona, c.personaStored);
    EXPECT_EQ(config.profiles[0].verbosity, c.verbosityStored);
    EXPECT_EQ(File()["profiles"][0]["persona"], c.personaStored);
  }
}

TEST_F(SettingsDialogTest, PersonaBoxListsThePresetsInOrder) {
  Open();
  QComboBox* persona = Box("性格");
  ASSERT_EQ(persona->count(), kPersonaPresetCount);
  for (int i = 0; i < kPersonaPresetCount; ++i) EXPECT_EQ(persona->itemText(i), kPersonaPresets[i].label);
  EXPECT_EQ(Box("回答长度")->count(), 3);
  // The box adds no entry of its own to the presets, so a box index is also an index into
  // kProviderPresets. Other tests rely on that when they choose by number.
  EXPECT_EQ(Box("服务商")->count(), kProviderPresetCount);
}

TEST_F(SettingsDialogTest, SaveStoresEveryFieldOfTheFormAndActivatesTheProfile) {
  Open();
  Choose(Box("服务商"), 4);  // "自定义" fills in nothing
  EXPECT_EQ(Edit("模型")->text(), "test-model");
  // The blanks around this and the following texts must be gone in the file; the system prompt is
  // the exception and keeps its own.
  Edit("接口地址")->setText("  http://127.0.0.1:9/v1 ");
  Edit("模型")->setText(" m1 ");
  Edit("API Key")->setText(" sk-new\t");
  // Zero is a real setting here. Code that took it for "not set" would fail the checks below.
  Field<QDoubleSpinBox>("温度")->setValue(0.0);
  Choose(Box("性格"), 3);
  Choose(Box("回答长度"), 0);
  Edit("怎么称呼我")->setText(" 老板 ");
  Edit("语气补充")->setText(" 只用短句 ");
  Named<QCheckBox>("允许 emoji")->setChecked(true);
  Named<QCheckBox>("允许 Markdown")->setChecked(false);
  EXPECT_FALSE(Named<QCheckBox>("请求用量统计（部分服务不支持）")->isChecked());
  Named<QCheckBox>("请求用量统计（部分服务不支持）")->setChecked(true);
  TextBox("额外要求")->setPlainText("\n给完整命令\n");
  TextBox("系统提示词")->setPlainText("  你是助手。\n");
  Click("保存并启用");

  EXPECT_TRUE(script.shown.empty());
  EXPECT_EQ(StatusLabel()->text(), "已保存并启用，下一条消息开始生效");
  EXPECT_EQ(StatusLabel()->styleSheet(), kSuccessStyle);
  const nlohmann::json saved = File()["profiles"][0];
  EXPECT_EQ(saved["name"], "主力");
  EXPECT_EQ(saved["provider"], "自定义");
  EXPECT_EQ(saved["base_url"], "http://127.0.0.1:9/v1");
  EXPECT_EQ(saved["model"], "m1");
  EXPECT_EQ(saved["api_key"], "sk-new");
  EXPECT_EQ(saved["temperature"], 0.0);
  EXPECT_EQ(saved["persona"], "strict");
  EXPECT_EQ(saved["verbosity"], 0);
  EXPECT_EQ(saved["address_as"], "老板");
  EXPECT_EQ(saved["tone"], "只用短句");
  EXPECT_EQ(saved["use_emoji"], true);
  EXPECT_EQ(saved["use_markdown"], false);
  // value() reads a missing key as false, so a setting that was not written fails the check;
  // operator[] on a const object must not be used with a missing key.
  EXPECT_EQ(saved.value("include_usage", false), true);
  EXPECT_EQ(saved["extra_prompt"], "给完整命令");
  EXPECT_EQ(saved["system_prompt"], "  你是助手。\n") << "the system prompt is kept as typed";
  EXPECT_EQ(File()["model"], "m1") << "the top level mirrors the active profile";
  // The chat uses the new values for its next message, a temperature of 0 included.
  EXPECT_EQ(config.model, "m1");
  EXPECT_EQ(config.temperature, 0.0);
  EXPECT_EQ(config.persona, "strict");
  EXPECT_TRUE(config.include_usage);
}

TEST_F(SettingsDialogTest, PickingAProviderFillsAddressAndModelAndIsStored) {
  Open();
  // Index 2 is the same row in the box and in the preset table.
  Choose(Box("服务商"), 2);
  EXPECT_EQ(Edit("接口地址")->text().toStdString(), kProviderPresets[2].base_url);
  EXPECT_EQ(Edit("模型")->text(), "gpt-4o-mini");
  EXPECT_EQ(Edit("API Key")->text(), "sk-main") << "the key is the user's, not the preset's";
  Click("保存并启用");
  EXPECT_EQ(File()["profiles"][0]["provider"], "OpenAI");
  EXPECT_EQ(File()["profiles"][0]["base_url"], kProviderPresets[2].base_url);
}

// The provider box follows what the user types into the address, as it does for a loaded
// profile.
TEST_F(SettingsDialogTest, TypingAnAddressShowsItsProvider) {
  // Blanks around a typed address do not hide its provider, while the trailing slash in the
  // profile test above does.
  Open();
  QLineEdit* url = Edit("接口地址");
  const struct {
    std::string typed;
    QString provider;
  } cases[] = {
      {kProviderPresets[1].base_url, "DeepSeek"},
      {"http://10.0.0.5:8000/v1", "自定义"},
      {std::string("  ") + kProviderPresets[0].base_url + " ", "智谱 GLM"},
      {"", "自定义"},
  };
  for (const auto& c : cases) {
    // With the old address selected, the first key replaces it, so the cases do not run together.
    url->selectAll();
    QTest::keyClicks(url, QString::fromStdString(c.typed));
    // An empty text sends no keys at all, so Backspace has to delete the selected address.
    if (c.typed.empty()) QTest::keyClick(url, Qt::Key_Backspace);
    EXPECT_EQ(Box("服务商")->currentText(), c.provider) << c.typed;
  }
  Click("保存并启用");
  EXPECT_EQ(config.profiles[0].provider, "自定义");
}

TEST_F(SettingsDialogTest, TheKeyCanBeShownAndIsHiddenAgainForAnotherProfile) {
  Open();
  QLineEdit* key = Edit("API Key");
  // Checked before front() is called, which needs a list that is not empty.
  ASSERT_EQ(key->actions().size(), 1);
  QAction* eye = key->actions().front();
  // The tooltip names what the next click will do, not the current state: 显示 while the key is
  // hidden, 隐藏 while it is visible.
  EXPECT_EQ(eye->toolTip(), "显示");
  eye->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(eye->toolTip(), "隐藏");
  eye->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  // Leaves the key visible, so that only the change of profile can hide it again.
  eye->trigger();
  Choose(ProfileBox(), 1);
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  EXPECT_EQ(key->text(), "sk-spare");
}

// Leaving a profile puts the form's fields aside in memory and coming back shows them again. The
// file, the active index and the model used by the chat stay as they were until the button is
// clicked; that one click stores the edits of both profiles and activates the one on display.
TEST_F(SettingsDialogTest, SwitchingProfilesKeepsUnsavedEditsOfBothInMemoryOnly) {
  Open();
  const std::string before = ReadFileBytes(ConfigFile());
  Edit("模型")->setText("edited-main");
  Choose(ProfileBox(), 1);
  EXPECT_EQ(StatusLabel()->text(), "已切到这套配置，点「保存并启用」才会生效");
  EXPECT_EQ(StatusLabel()->styleSheet(), kSuccessStyle);
  EXPECT_EQ(Edit("模型")->text(), "deepseek-chat");
  Edit("模型")->setText("edited-spare");
  Choose(ProfileBox(), 0);
  EXPECT_EQ(Edit("模型")->text(), "edited-main");
  EXPECT_EQ(StatusLabel()->styleSheet(), kSuccessStyle);
  Choose(ProfileBox(), 1);
  EXPECT_EQ(Edit("模型")->text(), "edited-spare");

  EXPECT_EQ(ReadFileBytes(ConfigFile()), before) << "switching saves nothing";
  EXPECT_EQ(config.active_profile, 0);
  EXPECT_EQ(config.model, "test-model") << "the chat keeps its profile until saved";

  // The spare profile is on display here, so it becomes the active one, index 1.
  Click("保存并启用");
  EXPECT_EQ(config.active_profile, 1);
  EXPECT_EQ(config.model, "edited-spare");
  const nlohmann::json file = File();
  EXPECT_EQ(file["active_profile"], 1);
  EXPECT_EQ(file["profiles"][1]["model"], "edited-spare");
  EXPECT_EQ(file["profiles"][0]["model"], "edited-main");
  // The entry of the profile that was not on display shows its edited model as well.
  EXPECT_EQ(Entries(), QStringList({"主力  ·  edited-main", "备用  ·  edited-spare"}));
}

TEST_F(SettingsDialogTest, SwitchingProfilesClearsTheTestResult) {
  Open();
  // Without an address the test ends at once with a message, so there is a result to clear and no
  // request to wait for.
  Edit("接口地址")->clear();
  Click("测试连接");
  ASSERT_EQ(TestLabel()->text(), "先填接口地址和模型");
  Choose(ProfileBox(), 1);
  EXPECT_EQ(TestLabel()->text(), "");
}

// Blanks and tabs count as empty, and one missing field is enough to refuse. The warning is the
// same in all three cases, and nothing reaches the file.
TEST_F(SettingsDialogTest, SaveRefusesAFormWithoutAddressOrModel) {
  const struct {
    const char* url;
    const char* model;
  } cases[] = {{"  ", "m"}, {"http://x/v1", "\t"}, {"", ""}};
  for (const auto& c : cases) {
    Open();
    // The script outlives the dialogs, so the warning of the previous case would still be listed.
    script.shown.clear();
    const std::string before = ReadFileBytes(ConfigFile());
    Edit("接口地址")->setText(c.url);
    Edit("模型")->setText(c.model);
    Click("保存并启用");
    EXPECT_EQ(script.shown, std::vector<QString>({"配置不完整|接口地址和模型名都必须填写。"}));
    EXPECT_EQ(ReadFileBytes(ConfigFile()), before);
    EXPECT_EQ(StatusLabel()->text(), "");
  }
}

TEST_F(SettingsDialogTest, SaveFailureWarnsAndKeepsTheChangeInMemory) {
  Open();
  // A folder where the file should be: nothing can replace it.
  std::remove(ConfigFile().c_str());
  // The file has to be removed first, because no folder can be made where a regular file stands.
  // Unlike withdrawn permissions, a folder in the way also stops a process running as root.
  std::filesystem::create_directories(ConfigFile());
  Edit("模型")->setText("unsaved-model");
  Click("保存并启用");
  EXPECT_EQ(script.shown, std::vector<QString>({"保存失败|写入 config.json 失败，请检查磁盘权限。"}));
  // The new values are applied although the write failed, so the chat uses them for now; the
  // status line stays empty and does not claim a save.
  EXPECT_EQ(config.model, "unsaved-model");
  EXPECT_EQ(StatusLabel()->text(), "");
}

// The blank name is filled in when saving, so the file holds "qwen" as name and model. Since both
// are equal, the box shows the text once and not "qwen  ·  qwen".
TEST_F(SettingsDialogTest, AProfileSavedWithoutANameIsNamedAfterItsModel) {
  config.profiles[0].name = "";
  Open();
  Edit("模型")->setText("qwen");
  Click("保存并启用");
  EXPECT_EQ(File()["profiles"][0]["name"], "qwen");
  EXPECT_EQ(ProfileBox()->itemText(0), "qwen");
}

}  // namespace
}  // namespace ks::test
