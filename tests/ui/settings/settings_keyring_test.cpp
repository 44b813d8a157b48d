// The settings dialog's keyring switch on a keyring in memory.
#include "fake_key_store.h"
#include "settings_dialog_fixture.h"

namespace ks::test {
namespace {

// Flips the keyring switch of an open settings dialog and compares the places that must agree
// afterwards: the switch, the config in memory and the raw bytes of the config file. Each test
// sets config.key_store before Open(), and what that store answers or refuses decides where the
// keys end up. One test turns the switch on under four setups; the other turns it on, reopens the
// dialog and turns it off again.
class SettingsKeyringTest : public SettingsDialogTest {
 protected:
  QCheckBox* Switch() const { return Named<QCheckBox>("密钥保存在系统钥匙串"); }
  // A plain search of the bytes, so a key counts as held wherever in the file it stands, not just
  // inside a profile.
  bool FileHolds(const std::string& text) const {
    return ReadFileBytes(ConfigFile()).find(text) != std::string::npos;
  }

  FakeKeyStore store;
};

TEST_F(SettingsKeyringTest, TurningOnMovesTheKeysOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool hasKeyring;
    bool answers;
    std::set<std::string> refused;
    // One refused key does not keep the switch off: in the second case sk-main leaves the file and
    // sk-spare stays.
    bool switchedOn;
    bool mainInFile, spareInFile;
    QString status;
  };
  const Case cases[] = {
      {"takes every key",
       true,
       true,
       {},
       true,
       false,
       false,
       "API Key 已存进系统钥匙串，config.json 里不再保存"},
      {"turns one down",
       true,
       true,
       {"sk-spare"},
       true,
       false,
       true,
       "有 1 个 API Key 钥匙串没有收下，暂时仍保存在 config.json"},
      {"does not answer",
       true,
       false,
       {},
       false,
       true,
       true,
       "没有找到可用的系统钥匙串，API Key 仍保存在 config.json"},
      {"none in this build",
       false,
       true,
       {},
       false,
       true,
       true,
       "没有找到可用的系统钥匙串，API Key 仍保存在 config.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config = AppConfig();  // the choice of the case before must not carry over
    SetUp();
    // Assigning to the member empties the store but keeps its address, which config.key_store
    // takes below.
    store = FakeKeyStore();
    store.answers = c.answers;
    store.refused = c.refused;
    config.key_store = c.hasKeyring ? &store : nullptr;
    Open();
    // A click toggles, so starting from a checked switch would test turning off instead.
    ASSERT_FALSE(Switch()->isChecked());
    Switch()->click();
    EXPECT_EQ(Switch()->isChecked(), c.switchedOn);
    EXPECT_EQ(config.keys_in_keyring, c.switchedOn);
    EXPECT_EQ(StatusLabel()->text(), c.status);
    EXPECT_EQ(FileHolds("sk-main"), c.mainInFile);
    EXPECT_EQ(FileHolds("sk-spare"), c.spareInFile);
    // Whatever happened, the keys in use are unchanged.
    EXPECT_EQ(config.profiles[0].api_key, "sk-main");
    EXPECT_EQ(config.profiles[1].api_key, "sk-spare");
    TearDown();
  }
}

TEST_F(SettingsKeyringTest, TurningOffMovesTheKeysBack) {
  config.key_store = &store;
  Open();
  Switch()->click();
  // Both keys must have left for the keyring, or the move back would prove nothing.
  ASSERT_EQ(store.keys.size(), 2u);
  dialog.reset();

  Open();  // the switch shows the saved choice
  ASSERT_TRUE(Switch()->isChecked());
  Switch()->click();
  EXPECT_FALSE(Switch()->isChecked());
  EXPECT_EQ(StatusLabel()->text(), "API Key 已移回 config.json");
  EXPECT_TRUE(FileHolds("sk-main"));
  EXPECT_TRUE(FileHolds("sk-spare"));
  EXPECT_TRUE(store.keys.empty());
}

}  // namespace
}  // namespace ks::test
