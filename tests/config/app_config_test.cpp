/*
 * Checks where AppConfig takes its settings from (config.json, the environment, built-in defaults)
 * and what it writes back. Most tests put bytes on disk in a scratch data folder, run Load, and
 * then compare the flat fields, the profile list or the files left in that folder. The flat fields
 * are a working copy of the active profile: ApplyActiveProfile fills them from it, and Save puts
 * them back into it before writing. The ProfileFromJson tests pass parsed JSON directly and touch
 * no disk. Expected defaults and the saved layout are spelled out here, so changing either one
 * means changing these tables too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "config/app_config.h"
#include "fifo_watchdog.h"
#include "test_env.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace ks {
namespace {

using nlohmann::json;
using test::ReadFileBytes;
using test::WriteFileBytes;

// A private data folder and none of the variables Load falls back to.
class ConfigTest : public ::testing::Test {
 protected:
  // The members declared below are already constructed when this body runs, so home and env can be
  // used here. The variables have to go before the first Load, because a key set in the
  // developer's shell would fill fields that the tests expect to be empty.
  ConfigTest() {
    for (const char* name : {"KESTRANE_API_KEY", "OPENAI_API_KEY", "KESTRANE_BASE_URL", "KESTRANE_MODEL"}) {
      env.Unset(name);
    }
    std::filesystem::create_directories(home.AppDir());
  }

  std::string FilePath() const { return home.AppDir() + "/config.json"; }
  void WriteConfig(const std::string& text) const { WriteFileBytes(FilePath(), text); }

  // Builds a new object on each call, so only the disk and the environment can carry anything from
  // one load to the next within a test.
  static AppConfig Loaded() {
    AppConfig c;
    c.Load();
    return c;
  }

  test::ScopedDataHome home;
  test::ScopedEnv env;
};

// The settings a default profile holds, checked on both the flat fields and a profile.
template <typename T>
void ExpectDefaultSettings(const T& s) {
  EXPECT_EQ(s.provider, "");
  EXPECT_EQ(s.base_url, "");
  EXPECT_EQ(s.model, "");
  EXPECT_EQ(s.api_key, "");
  EXPECT_EQ(s.system_prompt, kDefaultSystemPrompt);
  EXPECT_EQ(s.temperature, 0.7);
  EXPECT_EQ(s.persona, "rational");
  EXPECT_EQ(s.tone, "");
  EXPECT_EQ(s.verbosity, 1);
  EXPECT_FALSE(s.use_emoji);
  EXPECT_TRUE(s.use_markdown);
  EXPECT_EQ(s.address_as, "");
  EXPECT_EQ(s.extra_prompt, "");
}

// The ASSERT on the size guards the indexing after it. It returns from this helper only, so the
// calling test goes on with the failure recorded.
void ExpectSingleDefaultProfile(const AppConfig& c) {
  ExpectDefaultSettings(c);
  ASSERT_EQ(c.profiles.size(), 1u);
  EXPECT_EQ(c.profiles[0].name, "默认");
  ExpectDefaultSettings(c.profiles[0]);
  EXPECT_EQ(c.active_profile, 0);
}

// Lets two whole profiles be compared in one EXPECT_EQ. A field that ProfileToJson leaves out is
// invisible to such a comparison, so a new field has to be written there before the round trip
// test can cover it.
json ProfileJson(const AiProfile& p) {
  json j = json::object();
  ProfileToJson(j, p);
  return j;
}

// Whatever stands in the file's place, the outcome has to equal a first start. Several cases
// contain the model "m", which would show up in the model check if Load took part of a file it
// should refuse.
TEST_F(ConfigTest, UnusableFilesLeaveTheDefaultsAndOneProfile) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { WriteFileBytes(p, ""); }},
      {"malformed", [](const std::string& p) { WriteFileBytes(p, R"({"model": "m",)"); }},
      {"with comments", [](const std::string& p) { WriteFileBytes(p, "// mine\n{\"model\":\"m\"}"); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"over 64 MiB",
       [](const std::string& p) {
         WriteFileBytes(p, R"({"model":"m"})");
         // Grows the file to 64 * 1024 * 1024 + 1 = 67,108,865 bytes, one byte past the size named
         // in the case. The added part reads as zero bytes and usually takes no disk space, so the
         // case stays cheap.
         std::filesystem::resize_file(p, 64ull * 1024 * 1024 + 1);
       }},
      {"not an object", [](const std::string& p) { WriteFileBytes(p, R"(["model","m"])"); }},
      {"invalid UTF-8", [](const std::string& p) { WriteFileBytes(p, "{\"model\":\"\xff\xfe\"}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, be it a file or a folder. remove_all does not fail when
    // the path is absent, as it is on the first pass.
    std::filesystem::remove_all(FilePath());
    c.make(FilePath());
    AppConfig config;
    ASSERT_NO_THROW(config.Load());
    ExpectSingleDefaultProfile(config);
  }
}

// The siblings Load may have left beside config.json.
std::vector<std::string> KeptFiles(const std::string& folder) {
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // rfind with position 0 can match only at the start, so this is a prefix test. The dot at the
    // end leaves out config.json itself but lets in its ".tmp-" siblings too, so a temporary file
    // left behind would also raise the counts checked by the callers.
    if (name.rfind("config.json.", 0) == 0) kept.push_back(e.path().string());
  }
  return kept;
}

// The defaults are now in memory, and the next Save writes them under the name config.json. The
// old bytes must therefore survive under another name, or keys that could still be rescued by hand
// would be gone.
TEST_F(ConfigTest, AnUnreadableFileIsKeptAsideBeforeAnythingReplacesIt) {
  // Valid as it stands. The cases spoil it by a comment in front or by cutting it at half its
  // bytes, where the outer brackets are still open.
  const std::string profiles =
      R"({"active_profile":0,"profiles":[{"name":"工作","api_key":"sk-work"},{"name":"家","api_key":"sk-home"}]})";
  // The nested case is well-formed JSON, 100 '[' closed by 100 ']', so it is refused for its depth
  // and not for its syntax. The byte \xff sits in an ordinary literal of its own because a raw
  // string would keep it as four characters.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"stray comma", R"({"profiles":[{"name":"工作","api_key":"sk-work"},]})"},
      {"comment line", "// keys\n" + profiles},
      {"one invalid byte", R"({"profiles":[{"name":"工)"
                           "\xff"
                           R"(","api_key":"sk-work"}]})"},
      {"half written", profiles.substr(0, profiles.size() / 2)},
      {"not an object", R"(["sk-work"])"},
      {"nested too deep",
       R"({"profiles":[{"api_key":"sk-work","x":)" + std::string(100, '[') + std::string(100, ']') + "}]}"},
      {"blank", " \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the whole folder, not just the file, so that the single kept file counted below
    // belongs to this case.
    std::filesystem::remove_all(home.AppDir());
    std::filesystem::create_directories(home.AppDir());
    WriteConfig(c.bytes);

    AppConfig config;
    config.Load();
    ExpectSingleDefaultProfile(config);
    const std::vector<std::string> kept = KeptFiles(home.AppDir());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(config.KeptUnreadableFile(), Utf8ToWide(kept[0]));
    // regex_match has to cover the whole path, so nothing may follow the last six digits when no
    // kept file has that name yet.
    EXPECT_TRUE(std::regex_match(kept[0], std::regex(".*/config\\.json\\.unreadable-\\d{8}-\\d{6}")))
        << kept[0];
    EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);
    // The word struct is needed because stat is also the name of a function.
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. The kept file may hold API
    // keys, so only its owner gets to read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A profile switch saves: the new file takes the name, the kept one stays as it was.
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(json::parse(ReadFileBytes(FilePath()))["profiles"][0]["name"], "默认");
    EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);

    // The next start reads the new file and has nothing to tell.
    EXPECT_TRUE(Loaded().KeptUnreadableFile().empty());
    EXPECT_EQ(KeptFiles(home.AppDir()).size(), 1u);
  }
}

// A name that held only the time to the second would be the same for both files, and a POSIX
// rename replaces an existing target without complaint. The first file's bytes would then be lost.
TEST_F(ConfigTest, AFileKeptAsideNeverReplacesAnEarlierOne) {
  WriteConfig("{ first");
  const AppConfig first = Loaded();
  WriteConfig("{ second");
  const AppConfig second = Loaded();  // most likely within the same second
  ASSERT_FALSE(first.KeptUnreadableFile().empty());
  ASSERT_FALSE(second.KeptUnreadableFile().empty());
  EXPECT_NE(first.KeptUnreadableFile(), second.KeptUnreadableFile());
  EXPECT_EQ(ReadFileBytes(WideToUtf8(first.KeptUnreadableFile())), "{ first");
  EXPECT_EQ(ReadFileBytes(WideToUtf8(second.KeptUnreadableFile())), "{ second");
}

// The counterpart to the kept-aside tests. The empty case here has zero bytes, whereas a file of
// one space and a newline does count as content and is kept.
TEST_F(ConfigTest, NothingIsKeptWhenThereIsNothingToLose) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { WriteFileBytes(p, ""); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"valid", [](const std::string& p) { WriteFileBytes(p, R"({"profiles":[{"name":"p"}]})"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home.AppDir());
    std::filesystem::create_directories(home.AppDir());
    c.make(FilePath());
    EXPECT_TRUE(Loaded().KeptUnreadableFile().empty());
    EXPECT_TRUE(KeptFiles(home.AppDir()).empty());
  }
}

TEST_F(ConfigTest, StartUpRemovesStaleTemporaryFilesOfInterruptedSaves) {
  const std::string stale = FilePath() + ".tmp-Zz9Yy8";
  const std::string fresh = FilePath() + ".tmp-Xx7Ww6";
  const std::string other = home.AppDir() + "/notes.txt.tmp-Zz9Yy8";
  for (const std::string& p : {stale, fresh, other}) WriteFileBytes(p, R"({"api_key":"sk-secr)");
  // The unrelated notes.txt file is made just as old as the stale one, so it can survive only
  // because of its name.
  for (const std::string& p : {stale, other}) {
    // Goes back from the file's own time to one minute past the limit, so the test still holds
    // when kStaleWriteTempAge changes.
    std::filesystem::last_write_time(
        p, std::filesystem::last_write_time(p) - kStaleWriteTempAge - std::chrono::minutes(1));
  }
  RemoveStaleConfigTemps();
  EXPECT_FALSE(test::FileExists(stale));
  EXPECT_TRUE(test::FileExists(fresh));  // another instance may be saving right now
  EXPECT_TRUE(test::FileExists(other));
}

// A profile list with at least one entry switches the environment off, even where its fields are
// empty: {"profiles":[{"name":"p"}]} ends with an empty key although both key variables are set.
// An empty list counts as no list, so {"profiles":[]} ends with "sk-own".
TEST_F(ConfigTest, EnvironmentFillsOnlyEmptyFieldsAndOnlyWithoutAProfileList) {
  const struct {
    const char* what;
    const char* file;  // nullptr: no file
    // An empty string counts as no key. The first row has "" here and so falls through to
    // "sk-openai"; with both set, this one wins.
    const char* kestraneKey;
    const char* openaiKey;
    std::string key, baseUrl, model;
  } cases[] = {
      {"no file, only the generic key", nullptr, "", "sk-openai", "sk-openai", "http://env/v1", "env-model"},
      {"no file, both keys", nullptr, "sk-own", "sk-openai", "sk-own", "http://env/v1", "env-model"},
      {"empty profile list", R"({"profiles":[]})", "sk-own", "", "sk-own", "http://env/v1", "env-model"},
      {"old flat layout with a key", R"({"api_key":"sk-file","model":"file-model"})", "sk-own", "", "sk-file",
       "http://env/v1", "file-model"},
      {"profile list with empty fields", R"({"profiles":[{"name":"p"}]})", "sk-own", "sk-openai", "", "", ""},
      {"profile list, flat copy filled", R"({"api_key":"","profiles":[{"name":"p","model":"m"}]})", "sk-own",
       "", "", "", "m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(FilePath());
    if (c.file) WriteConfig(c.file);
    // Lives for one pass of the loop, so it is torn down before the next case sets its own values.
    test::ScopedEnv vars;
    vars.Set("KESTRANE_API_KEY", c.kestraneKey);
    vars.Set("OPENAI_API_KEY", c.openaiKey);
    vars.Set("KESTRANE_BASE_URL", "http://env/v1");
    vars.Set("KESTRANE_MODEL", "env-model");
    const AppConfig config = Loaded();
    EXPECT_EQ(config.api_key, c.key);
    EXPECT_EQ(config.base_url, c.baseUrl);
    EXPECT_EQ(config.model, c.model);
    ASSERT_EQ(config.profiles.size(), 1u);
    EXPECT_EQ(config.profiles[0].api_key, c.key) << "the flat fields mirror the active profile";
  }
}

TEST_F(ConfigTest, AKeyFromTheEnvironmentIsStoredByTheNextSave) {
  {
    // The inner block ends this scope before the second load, so the key seen there can have come
    // only from the file.
    test::ScopedEnv vars;
    vars.Set("OPENAI_API_KEY", "sk-env");
    AppConfig c = Loaded();
    ASSERT_TRUE(c.Save());
  }
  const AppConfig reread = Loaded();
  EXPECT_EQ(reread.api_key, "sk-env");
  EXPECT_EQ(reread.profiles[0].api_key, "sk-env");
}

// A file without a profile list is read as the settings of one profile. The temperature is the
// integer 1 in the JSON and has to arrive as the double 1.0.
TEST_F(ConfigTest, OldFlatLayoutBecomesOneDefaultProfile) {
  WriteConfig(R"({"provider":"DeepSeek","base_url":"https://api.deepseek.com/v1","model":"deepseek-chat",
    "api_key":"sk-1","system_prompt":"你好","temperature":1,"persona":"warm","tone":"轻松",
    "verbosity":2,"use_emoji":true,"use_markdown":false,"address_as":"老板","extra_prompt":"少废话"})");
  const AppConfig c = Loaded();
  ASSERT_EQ(c.profiles.size(), 1u);
  const AiProfile& p = c.profiles[0];
  EXPECT_EQ(p.name, "默认");
  EXPECT_EQ(p.provider, "DeepSeek");
  EXPECT_EQ(p.base_url, "https://api.deepseek.com/v1");
  EXPECT_EQ(p.model, "deepseek-chat");
  EXPECT_EQ(p.api_key, "sk-1");
  EXPECT_EQ(p.system_prompt, "你好");
  EXPECT_EQ(p.temperature, 1.0);
  EXPECT_EQ(p.persona, "warm");
  EXPECT_EQ(p.tone, "轻松");
  EXPECT_EQ(p.verbosity, 2);
  EXPECT_TRUE(p.use_emoji);
  EXPECT_FALSE(p.use_markdown);
  EXPECT_EQ(p.address_as, "老板");
  EXPECT_EQ(p.extra_prompt, "少废话");
  EXPECT_EQ(c.base_url, p.base_url);
  // The base URL ends in /v1 without a slash, and only the path of the chat call is added to it.
  EXPECT_EQ(c.EndpointUrl(), "https://api.deepseek.com/v1/chat/completions");
}

TEST(ProfileFromJson, TakesOnlyValuesOfTheRightTypeAndNormalises) {
  const struct {
    const char* json;
    // The name is the "name" string if it is not empty, else the model, else "默认":
    // {"name":7,"model":"m"} gives "m". Only a system_prompt of zero length is replaced by the
    // default. Two spaces are kept as they are, and ComposeSystemPrompt deals with blank text
    // later.
    std::string name, systemPrompt, persona;
    // Only an integer from 0 to 2 is taken, and anything else gives 1. 4294967298 is 2^32 + 2 and
    // would turn into a valid 2 if it were cut to 32 bits before the range check. 0.0 is refused
    // because JSON parses it as a floating-point number.
    int verbosity;
    // Has to be a number above zero: 0 and -0.5 give 0.7, while the integer 1 is taken as 1.0.
    double temperature;
  } cases[] = {
      {"{}", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {"[1,2]", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"model":"glm-4.6"})", "glm-4.6", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"name":"","model":"m"})", "m", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"name":7,"model":"m"})", "m", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"name":"工作","model":"m"})", "工作", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"system_prompt":""})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"system_prompt":"  "})", "默认", "  ", "rational", 1, 0.7},
      {R"({"system_prompt":null})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"persona":""})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"persona":"Warm "})", "默认", kDefaultSystemPrompt, "Warm ", 1, 0.7},
      {R"({"verbosity":0})", "默认", kDefaultSystemPrompt, "rational", 0, 0.7},
      {R"({"verbosity":2})", "默认", kDefaultSystemPrompt, "rational", 2, 0.7},
      {R"({"verbosity":5})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"verbosity":-1})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"verbosity":0.0})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"verbosity":"2"})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"verbosity":4294967298})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"verbosity":18446744073709551615})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"temperature":0})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"temperature":-0.5})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
      {R"({"temperature":1})", "默认", kDefaultSystemPrompt, "rational", 1, 1.0},
      {R"({"temperature":1.25})", "默认", kDefaultSystemPrompt, "rational", 1, 1.25},
      {R"({"temperature":"1.5"})", "默认", kDefaultSystemPrompt, "rational", 1, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // New for each row, so a value set by an earlier row cannot pass for a default.
    AiProfile p;
    ProfileFromJson(json::parse(c.json), p);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.system_prompt, c.systemPrompt);
    EXPECT_EQ(p.persona, c.persona);
    EXPECT_EQ(p.verbosity, c.verbosity);
    EXPECT_EQ(p.temperature, c.temperature);
  }
}

// A bad value costs only its own key: the model and the tone are taken although null, an array and
// an object stand between them or after them.
TEST(ProfileFromJson, IgnoresWrongTypesKeyByKey) {
  AiProfile p;
  ProfileFromJson(json::parse(R"({"model":"m","api_key":null,"base_url":["x"],"tone":"稳",
      "use_emoji":"yes","use_markdown":0,"address_as":true,"extra_prompt":{}})"),
                  p);
  EXPECT_EQ(p.model, "m");
  EXPECT_EQ(p.api_key, "");
  EXPECT_EQ(p.base_url, "");
  EXPECT_EQ(p.tone, "稳");
  EXPECT_FALSE(p.use_emoji);
  // The file has the number 0 here. Converting it to a boolean would turn Markdown off, so the
  // default of true shows that it was not converted.
  EXPECT_TRUE(p.use_markdown);
  EXPECT_EQ(p.address_as, "");
  EXPECT_EQ(p.extra_prompt, "");
}

TEST_F(ConfigTest, ProfileEntriesThatAreNotObjectsAreDroppedForGood) {
  WriteConfig(R"({"profiles":[1,"x",{"model":"a"},null,[],{"name":"B"}],"active_profile":1})");
  AppConfig c = Loaded();
  ASSERT_EQ(c.profiles.size(), 2u);
  EXPECT_EQ(c.profiles[0].name, "a");
  EXPECT_EQ(c.profiles[1].name, "B");
  // The index counts the profiles that are left after dropping. Of the six entries only "a" and
  // "B" remain, so 1 means "B", although "x" stands at position 1 in the file.
  EXPECT_EQ(c.active_profile, 1);
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(json::parse(ReadFileBytes(FilePath()))["profiles"].size(), 2u);
}

TEST_F(ConfigTest, ActiveProfileIsTakenOnlyWhenItIsAValidInteger) {
  const struct {
    // Spliced into the file as raw JSON text, so "\"1\"" arrives as a string and 1.0 as a
    // floating-point number. 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32; cut to 32 bits,
    // both would become 1.
    const char* value;
    int active;
  } cases[] = {
      {"1", 1},
      {"0", 0},
      {"7", 0},
      {"-1", 0},
      {"\"1\"", 0},
      {"1.0", 0},
      {"null", 0},
      // Far out of range: must not wrap round to the valid index 1.
      {"4294967297", 0},
      {"-4294967295", 0},
      {"18446744073709551615", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WriteConfig(
        std::string(
            R"({"profiles":[{"name":"A","model":"ma"},{"name":"B","model":"mb"}],"active_profile":)") +
        c.value + "}");
    const AppConfig config = Loaded();
    EXPECT_EQ(config.active_profile, c.active);
    // The model shows that the index also reached the flat fields and was not merely stored.
    EXPECT_EQ(config.model, c.active == 1 ? "mb" : "ma");
  }
}

TEST_F(ConfigTest, ALeadingByteOrderMarkIsAccepted) {
  // The bytes EF BB BF are the UTF-8 byte order mark. The escape \xBF ends before the brace
  // because '{' is not a hexadecimal digit.
  WriteConfig("\xEF\xBB\xBF{\"model\":\"m\"}");
  EXPECT_EQ(Loaded().model, "m");
}

TEST_F(ConfigTest, SaveAndLoadRoundTripEveryField) {
  AppConfig c;
  AiProfile a;
  a.name = "工作";
  a.provider = "智谱 GLM";
  a.base_url = "https://open.bigmodel.cn/api/paas/v4";
  a.model = "glm-4.6";
  a.api_key = "sk-a";
  // The blanks at both ends, the line break, the quotes and the backslash must come back
  // unchanged. Trimming belongs to composing the prompt, not to storing it.
  a.system_prompt = "  你是助手\n第二行 \"引号\" \\ ";
  a.temperature = 0.1 + 0.2;  // needs all 17 digits to read back
  a.persona = "strict";
  a.tone = "冷静";
  a.verbosity = 0;
  a.use_emoji = true;
  a.use_markdown = false;
  a.address_as = "您";
  a.extra_prompt = "多行\n要求\t😀";
  AiProfile b;
  b.name = "本地";
  b.base_url = "http://127.0.0.1:11434/v1";
  b.model = "qwen2.5:7b";
  b.system_prompt = "x";
  c.profiles = {a, b};
  c.active_profile = 0;
  // Needed before Save, which copies the flat fields into the active profile. Without this call
  // the untouched defaults would overwrite most of what was just set in the first profile.
  c.ApplyActiveProfile();
  ASSERT_TRUE(c.Save());

  struct stat st {};
  ASSERT_EQ(::stat(FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds API keys";

  const AppConfig r = Loaded();
  ASSERT_EQ(r.profiles.size(), 2u);
  EXPECT_EQ(ProfileJson(r.profiles[0]), ProfileJson(a));
  EXPECT_EQ(ProfileJson(r.profiles[1]), ProfileJson(b));
  EXPECT_EQ(r.active_profile, 0);
  EXPECT_EQ(r.temperature, 0.1 + 0.2);
  EXPECT_EQ(r.extra_prompt, a.extra_prompt);
}

// Edits are made on the flat fields, so Save has to bring them into the profile list, and into the
// active entry alone. It also corrects an index that is out of range in the object itself, from 9
// to 0.
TEST_F(ConfigTest, SaveCommitsTheFlatFieldsIntoTheActiveProfile) {
  AppConfig c;
  c.profiles.resize(2);
  c.profiles[1].name = "二";
  c.active_profile = 9;  // out of range: the first profile takes the edits
  c.model = "edited";
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(c.active_profile, 0);
  EXPECT_EQ(c.profiles[0].model, "edited");
  EXPECT_EQ(c.profiles[0].name, "默认");
  EXPECT_EQ(c.profiles[1].model, "");

  c.active_profile = 1;
  // Replaces the flat "edited" by the second profile's empty model. Nothing is written after this,
  // so the load below still sees what the last Save stored.
  c.ApplyActiveProfile();
  EXPECT_EQ(c.model, "");
  EXPECT_EQ(Loaded().profiles[0].model, "edited");
}

// The object is saved without a Load, and the file still gets one profile holding the flat values.
// They appear twice, at the top level and in that profile.
TEST_F(ConfigTest, SavedFileHasTheExactLayout) {
  AppConfig c;
  c.provider = "DeepSeek";
  c.base_url = "https://api.deepseek.com/v1";
  c.model = "deepseek-chat";
  c.api_key = "sk-1";
  c.tone = "友好";
  c.extra_prompt = "一\n二";
  c.temperature = 1;
  ASSERT_TRUE(c.Save());
  const std::string prompt = kDefaultSystemPrompt;
  // Keys are sorted because nlohmann::json keeps objects in an ordered map by default. Chinese
  // text is written as plain UTF-8, a line break as \n, and no newline ends the file. The prompt
  // is pasted in as it is, which works only while kDefaultSystemPrompt has no character that JSON
  // must escape.
  const std::string expected =
      "{\n"
      "  \"active_profile\": 0,\n"
      "  \"address_as\": \"\",\n"
      "  \"api_key\": \"sk-1\",\n"
      "  \"base_url\": \"https://api.deepseek.com/v1\",\n"
      "  \"extra_prompt\": \"一\\n二\",\n"
      "  \"model\": \"deepseek-chat\",\n"
      "  \"persona\": \"rational\",\n"
      "  \"profiles\": [\n"
      "    {\n"
      "      \"address_as\": \"\",\n"
      "      \"api_key\": \"sk-1\",\n"
      "      \"base_url\": \"https://api.deepseek.com/v1\",\n"
      "      \"extra_prompt\": \"一\\n二\",\n"
      "      \"model\": \"deepseek-chat\",\n"
      "      \"name\": \"默认\",\n"
      "      \"persona\": \"rational\",\n"
      "      \"provider\": \"DeepSeek\",\n"
      "      \"system_prompt\": \"" +
      prompt +
      "\",\n"
      "      \"temperature\": 1.0,\n"
      "      \"tone\": \"友好\",\n"
      "      \"use_emoji\": false,\n"
      "      \"use_markdown\": true,\n"
      "      \"verbosity\": 1\n"
      "    }\n"
      "  ],\n"
      "  \"provider\": \"DeepSeek\",\n"
      "  \"system_prompt\": \"" +
      prompt +
      "\",\n"
      "  \"temperature\": 1.0,\n"
      "  \"tone\": \"友好\",\n"
      "  \"use_emoji\": false,\n"
      "  \"use_markdown\": true,\n"
      "  \"verbosity\": 1\n"
      "}";
  EXPECT_EQ(ReadFileBytes(FilePath()), expected);

  c.temperature = 0.7;
  ASSERT_TRUE(c.Save());
  // The comma pins the end of the number, so a longer form such as 0.69999999999999996 would not
  // match.
  EXPECT_NE(ReadFileBytes(FilePath()).find("\"temperature\": 0.7,"), std::string::npos);
}

// The switch that asks for token counts belongs to one profile; a file without it reads
// as off, and a file of someone who never turned it on does not gain it.
TEST_F(ConfigTest, TheUsageSwitchIsPerProfileAndOffByDefault) {
  WriteConfig(
      R"({"profiles":[{"name":"A","include_usage":true},{"name":"B"},{"name":"C","include_usage":"yes"}],
                  "active_profile":0})");
  AppConfig c = Loaded();
  ASSERT_EQ(c.profiles.size(), 3u);
  EXPECT_TRUE(c.profiles[0].include_usage);
  EXPECT_FALSE(c.profiles[1].include_usage);
  EXPECT_FALSE(c.profiles[2].include_usage);
  EXPECT_TRUE(c.include_usage) << "the flat fields mirror the active profile";

  c.active_profile = 1;
  c.ApplyActiveProfile();
  EXPECT_FALSE(c.include_usage);
  // Set on the flat field only, so it reaches profile B through Save.
  c.include_usage = true;
  ASSERT_TRUE(c.Save());
  const json saved = json::parse(ReadFileBytes(FilePath()));
  EXPECT_EQ(saved["profiles"][0].value("include_usage", false), true);
  EXPECT_EQ(saved["profiles"][1].value("include_usage", false), true);
  // C had the string "yes" in the file. It was read as off, and the save drops the key instead of
  // writing it back.
  EXPECT_FALSE(saved["profiles"][2].contains("include_usage"));
  EXPECT_EQ(saved.value("include_usage", false), true);
  EXPECT_TRUE(Loaded().profiles[1].include_usage);

  // Profile A is cleared directly. B is the active one and takes its value from the flat field
  // during Save, so clearing it in the list would have no effect.
  c.profiles[0].include_usage = false;
  c.include_usage = false;
  ASSERT_TRUE(c.Save());
  EXPECT_EQ(ReadFileBytes(FilePath()).find("include_usage"), std::string::npos);
}

TEST_F(ConfigTest, FailedSaveReportsFalseAndKeepsTheFile) {
  // A key that is not UTF-8 (only the environment can supply one) cannot be written.
  WriteConfig("{}");
  {
    test::ScopedEnv vars;
    // An object without a profile list lets this key in. nlohmann::json by default throws when it
    // has to write bytes that are not UTF-8; the save must report false and leave "{}" on disk.
    vars.Set("KESTRANE_API_KEY", "sk-\xff");
    AppConfig c = Loaded();
    EXPECT_FALSE(c.Save());
  }
  EXPECT_EQ(ReadFileBytes(FilePath()), "{}");

  std::filesystem::remove(FilePath());
  // A plain file cannot take the place of a folder, whoever runs the test. Taking away write
  // permission would not stop root.
  std::filesystem::create_directory(FilePath());
  AppConfig c;
  EXPECT_FALSE(c.Save());
}

// Removes the file it names when the test ends, also when an assertion fails.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { std::filesystem::remove(path); }
};

TEST_F(ConfigTest, TheFileBesideTheExecutableIsUsedWhileTheDataFolderHasNone) {
  const std::string beside = ExeDir() + "/config.json";
  // Comes before the cleanup object is made, so a file that this test did not write is reported
  // and not deleted.
  ASSERT_FALSE(test::FileExists(beside)) << "left over from an earlier run";
  RemoveOnExit cleanup{beside};
  WriteFileBytes(beside, R"({"profiles":[{"name":"便携","model":"m1"}]})");

  EXPECT_EQ(WideToUtf8(ConfigFilePath()), beside);
  AppConfig c = Loaded();
  EXPECT_EQ(c.profiles[0].name, "便携");
  c.model = "m2";
  ASSERT_TRUE(c.Save());
  // Save goes back to the file that was loaded and starts no second one in the data folder, which
  // would take precedence from then on.
  EXPECT_FALSE(test::FileExists(FilePath()));
  EXPECT_EQ(json::parse(ReadFileBytes(beside))["model"], "m2");

  WriteConfig(R"({"model":"own"})");
  EXPECT_EQ(WideToUtf8(ConfigFilePath()), FilePath());
  EXPECT_EQ(Loaded().model, "own");
}

// A FIFO in the config file's place must not hold start-up until someone writes to it.
TEST_F(ConfigTest, AFifoNamedConfigJsonDoesNotHoldTheLoad) {
  ASSERT_EQ(::mkfifo(FilePath().c_str(), 0600), 0);
  // Has to exist before the load, since opening a FIFO for reading can block and a line after it
  // would then not be reached.
  test::FifoWatchdog watchdog(FilePath());
  const AppConfig c = Loaded();
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_FALSE(c.profiles.empty()) << "the defaults are used";
}

}  // namespace
}  // namespace ks
