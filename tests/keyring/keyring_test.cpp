// Keys in a real Secret Service. run_with_keyring.sh runs the "WithKeyring" cases on a
// private session bus with a private, unlocked keyring, and the "WithoutKeyring" cases
// with a session bus address nobody listens on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/app_config.h"
#include "keyring/secret_service_store.h"
#include "test_env.h"
#include "ui/settings/settings_dialog.h"

namespace ks {
namespace {

constexpr char kKey[] = "sk-kestrane-keyring-test-7f3a9c";

// Every file under `folder` whose bytes contain `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

class KeyringTest : public ::testing::Test {
 protected:
  KeyringTest() {
    for (const char* name : {"KESTRANE_API_KEY", "OPENAI_API_KEY", "KESTRANE_BASE_URL", "KESTRANE_MODEL"}) {
      env.Unset(name);
    }
    std::filesystem::create_directories(home.AppDir());
  }

  // One profile with a key, saved in the file as before the switch existed.
  void SaveProfileWithKey() {
    AppConfig c;
    c.Load();
    c.profiles[0].name = "工作";
    c.profiles[0].base_url = "http://127.0.0.1:9/v1";
    c.profiles[0].model = "m";
    c.profiles[0].api_key = kKey;
    c.ApplyActiveProfile();
    ASSERT_TRUE(c.Save());
  }

  // Flips the settings dialog's keyring switch as a user would; returns the status text.
  std::string FlipSwitch(AppConfig& c) {
    SettingsDialog dialog(&c);
    auto* check = dialog.findChild<QCheckBox*>("KeyringSwitch");
    EXPECT_NE(check, nullptr);
    if (!check) return "";
    check->click();
    std::string status;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->objectName() == "Muted" && !label->text().isEmpty()) status = label->text().toStdString();
    }
    return status;
  }

  test::ScopedDataHome home;
  test::ScopedEnv env;
};

TEST_F(KeyringTest, WithKeyringStoreReadsWritesAndRemoves) {
  SecretServiceStore store(KeyringServiceName());
  ASSERT_TRUE(store.Available());
  std::string key;
  EXPECT_EQ(store.Get("nobody", key), KeyStore::Read::kMissing);
  ASSERT_TRUE(store.Put("one", "sk-one"));
  ASSERT_TRUE(store.Put("one", "sk-one-changed"));
  EXPECT_EQ(store.Get("one", key), KeyStore::Read::kFound);
  EXPECT_EQ(key, "sk-one-changed");
  EXPECT_TRUE(store.Remove("one"));
  EXPECT_TRUE(store.Remove("one"));  // already gone is no failure
  EXPECT_EQ(store.Get("one", key), KeyStore::Read::kMissing);
}

TEST_F(KeyringTest, WithKeyringAKeySurvivesARestartWithoutBeingInAnyFile) {
  SaveProfileWithKey();
  {
    SecretServiceStore store(KeyringServiceName());
    AppConfig c;
    c.key_store = &store;
    c.Load();
    EXPECT_EQ(FlipSwitch(c), "API Key 已存进系统钥匙串，config.json 里不再保存");
  }
  EXPECT_EQ(FilesHolding(home.Root(), kKey), std::vector<std::string>{});

  // The next start: a new store and configuration read the key back.
  SecretServiceStore store(KeyringServiceName());
  AppConfig again;
  again.key_store = &store;
  again.Load();
  EXPECT_TRUE(again.keys_in_keyring);
  EXPECT_EQ(again.api_key, kKey);

  // Off again: the key is back in config.json and gone from the keyring.
  const std::string id = again.profiles[0].keyring_id;
  EXPECT_EQ(FlipSwitch(again), "API Key 已移回 config.json");
  EXPECT_EQ(FilesHolding(home.Root(), kKey).size(), 1u);
  std::string left;
  EXPECT_EQ(store.Get(id, left), KeyStore::Read::kMissing);
}

TEST_F(KeyringTest, WithoutKeyringTheSwitchSaysSoAndTheKeyStaysInTheFile) {
  SaveProfileWithKey();
  SecretServiceStore store(KeyringServiceName());
  AppConfig c;
  c.key_store = &store;
  c.Load();
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(FlipSwitch(c), "没有找到可用的系统钥匙串，API Key 仍保存在 config.json");
  EXPECT_LT(clock.elapsed(), SecretServiceStore::kDefaultWaitMs + 2000);
  EXPECT_FALSE(c.keys_in_keyring);
  EXPECT_EQ(FilesHolding(home.Root(), kKey).size(), 1u);
  AppConfig again;
  again.Load();
  EXPECT_EQ(again.api_key, kKey);
}

TEST_F(KeyringTest, WithoutKeyringKeysKeptThereStayUnreadAndUntouched) {
  // A file written while the keyring answered; now it does not.
  test::WriteFileBytes(home.AppDir() + "/config.json",
                       R"({"active_profile":0,"keys_in_keyring":true,"api_key":"",)"
                       R"("profiles":[{"name":"工作","api_key":"","keyring_id":"abc"}]})");
  SecretServiceStore store(KeyringServiceName());
  AppConfig c;
  c.key_store = &store;
  c.Load();
  EXPECT_TRUE(c.KeysUnread());
  EXPECT_EQ(FlipSwitch(c), "系统钥匙串这次没有响应，API Key 先留在钥匙串里，下次启动再试");
  EXPECT_TRUE(c.keys_in_keyring);
}

}  // namespace
}  // namespace ks
