/*
 * Checks how API keys move between config.json and a key store while the other settings stay in
 * the file. The tests begin with SavedWithTwoKeys, which saves two profiles with the switch on,
 * and then mostly play a restart through Restarted, whose new AppConfig knows nothing of the
 * first. The fake store belongs to the fixture and outlasts those restarts, so a test can make it
 * refuse a key or fall silent in between.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "config/app_config.h"
#include "fake_key_store.h"
#include "test_env.h"

namespace ks {
namespace {

using nlohmann::json;

class KeyringKeysTest : public ::testing::Test {
 protected:
  KeyringKeysTest() {
    for (const char* name : {"KESTRANE_API_KEY", "OPENAI_API_KEY", "KESTRANE_BASE_URL", "KESTRANE_MODEL"}) {
      env.Unset(name);
    }
    std::filesystem::create_directories(home.AppDir());
  }

  std::string FileText() const { return test::ReadFileBytes(home.AppDir() + "/config.json"); }
  json File() const { return json::parse(FileText()); }

  // A restart: a fresh configuration read from the file and the keyring.
  AppConfig Restarted(KeyStore* withStore) {
    AppConfig c;
    // Has to be set before Load, which fetches the keys from it. A null pointer plays the build
    // that has no keyring.
    c.key_store = withStore;
    c.Load();
    return c;
  }

  // Two profiles with keys, the switch on, saved once.
  AppConfig SavedWithTwoKeys() {
    AppConfig c;
    c.key_store = &store;
    c.Load();
    c.profiles = {AiProfile{}, AiProfile{}};
    c.profiles[0].name = "工作";
    c.profiles[0].api_key = "sk-work-1234";
    c.profiles[1].name = "家";
    c.profiles[1].api_key = "sk-home-5678";
    c.active_profile = 1;
    // Save copies the flat fields into the active profile, so without this call the empty flat key
    // would wipe out "sk-home-5678".
    c.ApplyActiveProfile();
    c.keys_in_keyring = true;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(c.Save());
    return c;
  }

  test::ScopedDataHome home;
  test::ScopedEnv env;
  test::FakeKeyStore store;
};

TEST_F(KeyringKeysTest, KeysGoToTheKeyringAndComeBackAfterARestart) {
  SavedWithTwoKeys();
  const std::string text = FileText();
  EXPECT_EQ(text.find("sk-work-1234"), std::string::npos);
  EXPECT_EQ(text.find("sk-home-5678"), std::string::npos);
  const json file = File();
  EXPECT_EQ(file["keys_in_keyring"], true);
  // The flat copy of the active profile's key has to be blanked as well, or it would give away the
  // second key.
  EXPECT_EQ(file["api_key"], "");
  ASSERT_EQ(store.keys.size(), 2u);
  EXPECT_NE(file["profiles"][0]["keyring_id"], file["profiles"][1]["keyring_id"]);

  const AppConfig again = Restarted(&store);
  EXPECT_TRUE(again.keys_in_keyring);
  EXPECT_EQ(again.profiles[0].api_key, "sk-work-1234");
  EXPECT_EQ(again.profiles[1].api_key, "sk-home-5678");
  EXPECT_EQ(again.api_key, "sk-home-5678");  // the active profile's key reaches the chat
  EXPECT_FALSE(again.KeysUnread());
}

TEST_F(KeyringKeysTest, ABuildWithoutTheKeyringSeesEmptyKeysAndTheRestUnchanged) {
  SavedWithTwoKeys();
  const AppConfig older = Restarted(nullptr);
  ASSERT_EQ(older.profiles.size(), 2u);
  EXPECT_EQ(older.profiles[0].name, "工作");
  EXPECT_EQ(older.profiles[0].api_key, "");
  EXPECT_EQ(older.api_key, "");
}

TEST_F(KeyringKeysTest, AKeyTheKeyringRefusesStaysInTheFileUntilItIsTaken) {
  store.refused = {"sk-home-5678"};
  AppConfig c = SavedWithTwoKeys();
  EXPECT_EQ(c.KeysLeftInFile(), 1);
  EXPECT_EQ(File()["profiles"][1]["api_key"], "sk-home-5678");
  EXPECT_EQ(File()["profiles"][0]["api_key"], "");
  // The key is still in the file, so it is read from there. The save further down tries the
  // keyring again and only then empties the file's copy.
  EXPECT_EQ(Restarted(&store).profiles[1].api_key, "sk-home-5678");

  store.refused.clear();
  AppConfig later = Restarted(&store);
  ASSERT_TRUE(later.Save());
  EXPECT_EQ(later.KeysLeftInFile(), 0);
  EXPECT_EQ(FileText().find("sk-home-5678"), std::string::npos);
  EXPECT_EQ(Restarted(&store).profiles[1].api_key, "sk-home-5678");
}

TEST_F(KeyringKeysTest, AKeyringThatDoesNotAnswerAtStartLosesNoKeyOnTheNextSave) {
  SavedWithTwoKeys();
  store.answers = false;
  AppConfig c = Restarted(&store);
  EXPECT_TRUE(c.KeysUnread());
  EXPECT_EQ(c.profiles[0].api_key, "");
  // Even a request to move the keys back must leave them where they are.
  c.keys_in_keyring = false;
  c.profiles[0].name = "改名";
  ASSERT_TRUE(c.Save());
  // While the keys are unread, an empty api_key means unknown and not cleared. Following the
  // switch now would write empty keys into the file and lose the real ones, so the request is
  // overruled.
  EXPECT_EQ(File()["keys_in_keyring"], true);
  store.answers = true;
  const AppConfig later = Restarted(&store);
  EXPECT_EQ(later.profiles[0].name, "改名");
  EXPECT_EQ(later.profiles[0].api_key, "sk-work-1234");
  EXPECT_EQ(later.profiles[1].api_key, "sk-home-5678");
}

TEST_F(KeyringKeysTest, TurningTheSwitchOffMovesTheKeysBackAndEmptiesTheKeyring) {
  AppConfig c = SavedWithTwoKeys();
  c.keys_in_keyring = false;
  ASSERT_TRUE(c.Save());
  EXPECT_TRUE(store.keys.empty());
  const json file = File();
  // Switched off, the setting is left out of the file altogether instead of being written as
  // false.
  EXPECT_FALSE(file.contains("keys_in_keyring"));
  EXPECT_FALSE(file["profiles"][0].contains("keyring_id"));
  EXPECT_EQ(file["profiles"][0]["api_key"], "sk-work-1234");
  EXPECT_EQ(Restarted(nullptr).profiles[1].api_key, "sk-home-5678");
}

TEST_F(KeyringKeysTest, CopiedAndDeletedProfilesKeepOneKeyEach) {
  AppConfig c = SavedWithTwoKeys();
  AiProfile copy = c.profiles[0];  // same keyring id as its original
  copy.api_key = "sk-copy-0000";
  c.profiles.push_back(copy);
  ASSERT_TRUE(c.Save());
  // The copy needs an id of its own. Sharing one, the two profiles would overwrite each other's
  // key and the store would hold two entries.
  ASSERT_EQ(store.keys.size(), 3u);
  AppConfig again = Restarted(&store);
  EXPECT_EQ(again.profiles[0].api_key, "sk-work-1234");
  EXPECT_EQ(again.profiles[2].api_key, "sk-copy-0000");

  again.profiles.erase(again.profiles.begin());
  // Erasing the first profile moved the active one from index 1 to 0. With the old index, Save
  // would put the flat fields into the copy.
  again.active_profile = 0;
  again.ApplyActiveProfile();
  ASSERT_TRUE(again.Save());
  // Save also removes the key of the deleted profile: three entries less one.
  EXPECT_EQ(store.keys.size(), 2u);
  for (const auto& [id, key] : store.keys) EXPECT_NE(key, "sk-work-1234");
}

TEST_F(KeyringKeysTest, AClearedKeyIsClearedInTheKeyringToo) {
  AppConfig c = SavedWithTwoKeys();
  c.profiles[0].api_key.clear();
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(Restarted(&store).profiles[0].api_key, "");
  // The entry is gone from the store, not kept with an empty value.
  EXPECT_EQ(store.keys.size(), 1u);
}

}  // namespace
}  // namespace ks
