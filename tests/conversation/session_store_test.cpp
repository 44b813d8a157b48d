/*
 * Runs the life of a stored conversation against real files: saving, listing, loading, deleting,
 * exporting and importing, and clearing up after interrupted saves. Each fixture test gets a
 * temporary data home of its own, so the folder's content is known exactly. A ChatSession carries
 * the state between calls: with an empty path, saving claims a new file name and records it in the
 * session, and later saves go back to that file. The tests therefore check the returned result,
 * the caller's session and what is on disk. Tests that place files by hand need the chats folder
 * first, usually by calling ChatsDir().
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "conversation/request_body.h"
#include "conversation/session_clock.h"
#include "conversation/session_store.h"
#include "message_builders.h"
#include "test_env.h"
#include "util/files.h"
#include "util/json_parse.h"

namespace ks {
namespace {

using nlohmann::json;
using test::Assistant;
using test::FileExists;
using test::ReadFileBytes;
using test::User;
using test::WriteFileBytes;

class SessionStoreTest : public ::testing::Test {
 protected:
  // Spelled out from the data home instead of asking ChatsDir(), so the two can be compared, and
  // so that asking for the path never creates the folder.
  std::string Chats() const { return home_.AppDir() + "/chats"; }
  std::string ChatFile(const std::string& name) const { return Chats() + "/" + name; }
  // Keeps the listing's order, so comparing ids also checks the sorting.
  static std::vector<std::string> Ids(const std::vector<ChatSession>& sessions) {
    std::vector<std::string> ids;
    for (const auto& s : sessions) ids.push_back(s.id);
    return ids;
  }
  test::ScopedDataHome home_;
};

TEST_F(SessionStoreTest, ChatsDirIsCreatedBelowTheCurrentDataRoot) {
  EXPECT_EQ(ChatsDir(), Utf8ToWide(Chats()));
  EXPECT_TRUE(FileExists(Chats()));
  EXPECT_EQ(SessionFilePath("20240101-101010"), Chats() + "/20240101-101010.json");

  // Removed while running: not created again, so listing is empty and saving fails.
  ASSERT_EQ(::rmdir(Chats().c_str()), 0);
  // The path is still returned although the folder is gone: a caller cannot take a result from
  // ChatsDir() as proof that the folder exists.
  EXPECT_EQ(ChatsDir(), Utf8ToWide(Chats()));
  EXPECT_FALSE(FileExists(Chats()));
  EXPECT_TRUE(ListSessions().empty());
  ChatSession s;
  EXPECT_FALSE(SaveSession(s, {User("hi")}));

  // Moves the data root while the program runs. The new root gets its folder, so neither the path
  // nor the creation is settled once for the whole process.
  test::ScopedDataHome other;
  EXPECT_EQ(ChatsDir(), Utf8ToWide(other.AppDir() + "/chats"));
  EXPECT_TRUE(FileExists(other.AppDir() + "/chats"));
}

TEST_F(SessionStoreTest, ListingSkipsFilesWithoutMessages) {
  ChatsDir();
  WriteFileBytes(ChatFile("a.json"), R"({"title":"no messages"})");
  WriteFileBytes(ChatFile("b.json"), R"({"messages":[]})");
  WriteFileBytes(ChatFile("c.json"), "not json {");
  // A folder whose name ends like a session file: the extension alone must not be enough.
  ASSERT_EQ(::mkdir(ChatFile("d.json").c_str(), 0700), 0);
  // Valid content under another extension, so only the name can keep this one out.
  WriteFileBytes(ChatFile("e.txt"), R"({"messages":[{"text":"x"}]})");
  WriteFileBytes(ChatFile("f.json"), R"([{"messages":[{"text":"x"}]}])");
  // "messages" is an object here; having elements is not enough, it must be an array.
  WriteFileBytes(ChatFile("g.json"), R"({"messages":{"0":{"text":"x"}}})");
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here, so a listing that simply opened it would hang.
  ASSERT_EQ(::mkfifo(ChatFile("h.json").c_str(), 0600), 0);  // must not block the listing
  EXPECT_TRUE(ListSessions().empty());
}

TEST_F(SessionStoreTest, ListingTakesIdsFromFileNamesNewestFirstWithDefaults) {
  ChatsDir();
  // The "id" inside is ignored: the session is listed as "old", after its file name.
  WriteFileBytes(ChatFile("old.json"),
                 R"({"id":"something else","title":"旧","updated":100,"messages":[{"text":"a"}]})");
  WriteFileBytes(ChatFile("new.json"), R"({"updated":200.5,"messages":[{},{},"x"]})");
  // Members of the wrong type count as absent: the numeric title gives the placeholder and the
  // textual time gives 0, which sorts this session last.
  WriteFileBytes(ChatFile("odd.json"), R"({"title":5,"updated":"late","messages":[7]})");
  // The extension is matched in any case, and its four letters and dot are cut from the id as
  // usual.
  WriteFileBytes(ChatFile("upper.JSON"), R"({"updated":150,"messages":[{}]})");

  const std::vector<ChatSession> sessions = ListSessions();
  ASSERT_EQ(Ids(sessions), (std::vector<std::string>{"new", "upper", "old", "odd"}));
  EXPECT_EQ(sessions[0].title, "未命名对话");
  EXPECT_EQ(sessions[0].updated, 200.5);
  // Counts the array's elements as they stand, the bare string "x" included, although it is no
  // message object.
  EXPECT_EQ(sessions[0].messageCount, 3);
  EXPECT_EQ(sessions[0].path, ChatFile("new.json"));
  EXPECT_EQ(sessions[2].title, "旧");
  EXPECT_EQ(sessions[3].title, "未命名对话");
  EXPECT_EQ(sessions[3].updated, 0);
  EXPECT_EQ(sessions[3].messageCount, 1);
}

TEST_F(SessionStoreTest, SaveThenLoadRoundTrips) {
  ChatMessage question = User("第一个问题\n第二行");
  question.files.push_back(test::File("a.txt", "/tmp/a.txt", 3));
  const std::vector<ChatMessage> messages = {question, Assistant("回答")};

  ChatSession s;
  // Taken before the save, so the session's time can be checked without knowing the exact moment.
  const double before = NowUnixSeconds();
  ASSERT_TRUE(SaveSession(s, messages));
  EXPECT_TRUE(std::regex_match(s.id, std::regex(R"(\d{8}-\d{6})"))) << s.id;
  EXPECT_EQ(s.path, SessionFilePath(s.id));
  EXPECT_EQ(s.title, "第一个问题 第二行");
  EXPECT_EQ(s.messageCount, 2);
  EXPECT_GE(s.updated, before);

  const std::string raw = ReadFileBytes(s.path);
  // The question itself contains a line break, so this also shows that it is stored escaped.
  EXPECT_EQ(raw.find('\n'), std::string::npos) << raw;  // compact
  // rfind with position 0 tests for a prefix: it can only match at the very start. The library
  // keeps an object's keys sorted, which is why "id" comes first and "messages" second.
  EXPECT_EQ(raw.rfind("{\"id\":\"" + s.id + "\",\"messages\":[", 0), 0u) << raw;
  EXPECT_NE(raw.find("\"title\":\"第一个问题 第二行\""), std::string::npos);  // raw UTF-8

  // Starts with a message in it, so a load that appended instead of replacing would give three.
  std::vector<ChatMessage> loaded = {User("replaced")};
  ASSERT_TRUE(LoadSessionMessages(s, loaded));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].text, question.text);
  ASSERT_EQ(loaded[0].files.size(), 1u);
  EXPECT_EQ(loaded[0].files[0].size, 3u);
  EXPECT_EQ(loaded[1].text, "回答");

  const std::vector<ChatSession> listed = ListSessions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, s.id);
  // Compared exactly: the time must survive being written as JSON text and read back without
  // losing a digit.
  EXPECT_EQ(listed[0].updated, s.updated);
}

// A listed session names its file in UTF-8, as the folder gives it: the data folder of
// someone whose user name is Chinese must load, save and delete the same file.
TEST_F(SessionStoreTest, AListedSessionReachesItsFileInAFolderWithChineseInItsName) {
  const std::string root = home_.Root() + "/数据 目录";
  std::filesystem::create_directories(root);
  // Declared after home_ and on the stack, so it is undone before the fixture's own data home goes
  // away.
  test::ScopedEnv env;
  env.Set("XDG_DATA_HOME", root);
  ChatSession first;
  ASSERT_TRUE(SaveSession(first, {User("问题"), Assistant("回答")}));
  const std::string file = root + "/Kestrane/chats/" + first.id + ".json";
  EXPECT_EQ(first.path, file);

  const std::vector<ChatSession> listed = ListSessions();
  ASSERT_EQ(listed.size(), 1u);
  // From here on the session comes from the listing, not from the save, so its path has been
  // through the folder's own file names.
  ChatSession s = listed[0];
  EXPECT_EQ(s.path, file);
  std::vector<ChatMessage> loaded;
  ASSERT_TRUE(LoadSessionMessages(s, loaded));
  ASSERT_EQ(loaded.size(), 2u);
  loaded.push_back(User("再问"));
  ASSERT_TRUE(SaveSession(s, loaded));
  EXPECT_EQ(s.path, file) << "saved over its own file";
  EXPECT_EQ(ListSessions().at(0).messageCount, 3);
  EXPECT_TRUE(DeleteSessionFile(s));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(ListSessions().empty());
}

TEST_F(SessionStoreTest, SaveRefusesAnEmptyConversationAndRetitlesOnEverySave) {
  ChatsDir();
  WriteFileBytes(ChatFile("t.json"), R"({"updated":1,"messages":[{"user":true,"text":"hello"}]})");
  ChatSession s = ListSessions().at(0);
  EXPECT_EQ(s.title, "未命名对话");

  const std::string before = ReadFileBytes(ChatFile("t.json"));
  // A copy takes the refused save, so its fields can be compared with the untouched original.
  ChatSession copy = s;
  EXPECT_FALSE(SaveSession(copy, {}));
  EXPECT_EQ(copy.title, s.title);
  EXPECT_EQ(copy.updated, s.updated);
  EXPECT_EQ(ReadFileBytes(ChatFile("t.json")), before);

  std::vector<ChatMessage> messages;
  ASSERT_TRUE(LoadSessionMessages(s, messages));
  // The file had no title, hence the placeholder above. Saving derives one from the user's
  // message, and the next listing shows "hello".
  ASSERT_TRUE(SaveSession(s, messages));
  EXPECT_EQ(s.id, "t");
  EXPECT_EQ(ListSessions().at(0).title, "hello");

  ChatSession assistantOnly;
  ASSERT_TRUE(SaveSession(assistantOnly, {Assistant("only me")}));
  // Without a user message there is nothing to derive a title from. This default differs from
  // 未命名对话, which the listing shows for a file that has no title.
  EXPECT_EQ(assistantOnly.title, "新对话");
}

TEST_F(SessionStoreTest, NewSessionsNeverTakeAnotherSessionsFile) {
  ChatsDir();
  const std::string other = R"({"messages":[{"user":true,"text":"other"}]})";
  WriteFileBytes(ChatFile("20240101-120000.json"), other);

  ChatSession second;
  // An id without a path still means a new session: the id is only the name wished for, and the
  // suffix is added when that file exists.
  second.id = "20240101-120000";  // same second as the file already there
  ASSERT_TRUE(SaveSession(second, {User("second")}));
  EXPECT_EQ(second.id, "20240101-120000-2");
  EXPECT_EQ(second.path, ChatFile("20240101-120000-2.json"));
  ChatSession third;
  third.id = "20240101-120000";
  ASSERT_TRUE(SaveSession(third, {User("third")}));
  // Both the plain name and "-2" are taken by now, so the count goes on to 3.
  EXPECT_EQ(third.id, "20240101-120000-3");
  EXPECT_EQ(ReadFileBytes(ChatFile("20240101-120000.json")), other);

  // Saving again goes to the session's own file, suffix and all.
  ASSERT_TRUE(SaveSession(second, {User("second"), Assistant("more")}));
  EXPECT_EQ(second.id, "20240101-120000-2");

  // Back-to-back new sessions from the clock.
  ChatSession a, b;
  // Neither has an id, so both are named by a clock that counts whole seconds and will usually
  // offer the same name twice.
  ASSERT_TRUE(SaveSession(a, {User("a")}));
  ASSERT_TRUE(SaveSession(b, {User("b")}));
  EXPECT_NE(a.path, b.path);
  // The file written by hand, second, third, a and b.
  EXPECT_EQ(ListSessions().size(), 5u);
}

// A file-size limit makes writes fail part-way, like a full disk would.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit drops, because its default action ends the process;
  // ignored, the write fails with an error instead. The limit holds for the whole process, so keep
  // the object's scope short: anything else that writes a regular file past it fails as well.
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    small.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    // Restored after the limit, so no write can meet the low limit with the default action back in
    // place.
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A constructor cannot return a failure, so the test has to ask; without the limit the saves
  // would succeed and prove nothing.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*previousHandler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(SessionStoreTest, FailedSaveKeepsThePreviousFileAndLeavesNoneBehind) {
  ChatSession s;
  ASSERT_TRUE(SaveSession(s, {User("first")}));
  const std::string before = ReadFileBytes(s.path);
  ChatSession fresh;
  fresh.id = "20240101-000000";
  {
    // Sixteen bytes are fewer than the hundred letters of either message, so both saves must fail,
    // one over an existing file and one for a new name.
    FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(SaveSession(s, {User(std::string(100, 'x'))}));
    EXPECT_FALSE(SaveSession(fresh, {User(std::string(100, 'y'))}));
  }
  EXPECT_EQ(ReadFileBytes(s.path), before);
  EXPECT_EQ(s.path, SessionFilePath(s.id));  // still its own file
  // The claimed name is given back, and no path names a file that was never written.
  EXPECT_EQ(fresh.id, "20240101-000000");
  EXPECT_TRUE(fresh.path.empty());
  EXPECT_FALSE(FileExists(ChatFile("20240101-000000.json")));
  // Counts everything in the folder, whatever its name, so a leftover temporary file would show as
  // well. Only the first session's file may remain.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Chats())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SessionStoreTest, DeleteNeedsAPath) {
  ChatSession unsaved;
  // Never saved, so its path is empty and there is no file to delete.
  EXPECT_FALSE(DeleteSessionFile(unsaved));
  ChatSession s;
  ASSERT_TRUE(SaveSession(s, {User("bye")}));
  EXPECT_TRUE(DeleteSessionFile(s));
  EXPECT_FALSE(FileExists(s.path));
  // Nothing is left to remove, and that is reported as a failure, not as success.
  EXPECT_FALSE(DeleteSessionFile(s));
  EXPECT_EQ(s.id.empty(), false);
}

TEST_F(SessionStoreTest, ExportThenImport) {
  test::TempDir elsewhere;
  ChatSession s;
  const std::vector<ChatMessage> messages = {User("导出 me"), Assistant("ok"), User("again"),
                                             test::FailedReply("", "请求失败：HTTP 500：x")};
  ASSERT_TRUE(SaveSession(s, messages));

  const std::string exported = elsewhere.File("conv.json");
  // An empty title asks for one derived from the messages, here the first user message.
  ASSERT_TRUE(ExportSession(Utf8ToWide(exported), messages, ""));
  const std::string text = ReadFileBytes(exported);
  // An exported file is indented by two spaces, unlike the compact one a save writes.
  EXPECT_EQ(text.rfind("{\n  \"id\": \"", 0), 0u) << text;
  EXPECT_NE(text.find("\n    {\n      \"text\": \"导出 me\""), std::string::npos) << text;
  const json doc = json::parse(text);
  EXPECT_EQ(doc["title"], "导出 me");
  EXPECT_TRUE(std::regex_match(doc["id"].get<std::string>(), std::regex(R"(\d{8}-\d{6})")));
  // The failed reply has no text of its own before the error, so the error starts at 0. That 0 has
  // to be written out, since a reply without "error_at" is an ordinary one.
  EXPECT_EQ(doc["messages"], json::parse(R"([{"text":"导出 me","user":true},{"text":"ok","user":false},)"
                                         R"({"text":"again","user":true},)"
                                         R"({"error_at":0,"text":"请求失败：HTTP 500：x","user":false}])"));
  // Exports to the same path again, which replaces the earlier file. The import below therefore
  // reads a file with the custom title.
  ASSERT_TRUE(ExportSession(Utf8ToWide(exported), messages, "自定义标题"));
  EXPECT_EQ(json::parse(ReadFileBytes(exported))["title"], "自定义标题");

  ChatSession imported;
  std::vector<ChatMessage> loaded;
  ASSERT_EQ(ImportSession(Utf8ToWide(exported), imported, loaded), ImportResult::kStored);
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[3].errorAt, std::optional<std::uint64_t>(0));
  EXPECT_TRUE(std::regex_match(imported.id, std::regex(R"(\d{8}-\d{6}-import(-\d+)?)"))) << imported.id;
  EXPECT_EQ(imported.path, SessionFilePath(imported.id));
  EXPECT_EQ(imported.title, "导出 me");  // derived, not the exported title
  EXPECT_EQ(imported.messageCount, 4);
  EXPECT_TRUE(FileExists(imported.path));

  // A second import in the same second gets its own file.
  ChatSession again;
  ASSERT_EQ(ImportSession(Utf8ToWide(exported), again, loaded), ImportResult::kStored);
  EXPECT_NE(again.path, imported.path);
  // The original and two imports. The exported file lies outside the chats folder and is not
  // listed.
  EXPECT_EQ(ListSessions().size(), 3u);
}

// A shared conversation that names this machine's secrets must not make the next request
// send them; the user's own attachments, saved by this program, still travel.
TEST_F(SessionStoreTest, ImportedAttachmentsKeepNamesAndSizesButNeverAPathToRead) {
  test::TempDir elsewhere;
  const std::string secret = elsewhere.File("config.json");
  WriteFileBytes(secret, R"({"api_key":"sk-secret-key"})");
  // The JSON library turns a braced list of name and value pairs into an object. The extra braces
  // around one make it an array with a single element, so dropping a level would change the file's
  // shape.
  const json shared = {{"messages",
                        {{{"user", true},
                          {"text", "看看这个"},
                          {"files", {{{"name", "notes.txt"}, {"path", secret}, {"size", 28}}}},
                          {"images", {{{"name", "photo.png"}, {"b64", "QUJD"}, {"path", secret}}}}}}}};
  WriteFileBytes(elsewhere.File("shared.json"), shared.dump());

  ChatSession imported;
  std::vector<ChatMessage> messages;
  ASSERT_EQ(ImportSession(Utf8ToWide(elsewhere.File("shared.json")), imported, messages),
            ImportResult::kStored);
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].files.size(), 1u);
  EXPECT_EQ(messages[0].files[0].name, "notes.txt");
  EXPECT_EQ(messages[0].files[0].size, 28u);
  // The name and size above survive because they are only shown; the path is dropped because
  // building a request would read the file it names.
  EXPECT_TRUE(messages[0].files[0].path.empty());
  ASSERT_EQ(messages[0].images.size(), 1u);
  EXPECT_EQ(messages[0].images[0].b64, "QUJD");
  EXPECT_TRUE(messages[0].images[0].path.empty());

  // Neither the conversation in memory nor its stored copy, loaded again, reaches the file.
  std::vector<ChatMessage> reloaded;
  ASSERT_TRUE(LoadSessionMessages(imported, reloaded));
  // Checks both, since clearing the path only in memory would let the stored copy bring it back at
  // the next load.
  for (const auto* conversation : {&messages, &reloaded}) {
    const std::string body = BuildChatRequestBody(*conversation, 0, "m", 0.5, "");
    EXPECT_EQ(body.find("sk-secret-key"), std::string::npos) << body;
    EXPECT_EQ(body.find(secret), std::string::npos) << body;
    // The 28 B come from the size given in the shared file, not from looking at the file. The body
    // is JSON text, so a line break appears in it as a backslash and an n.
    EXPECT_NE(body.find("【附件】notes.txt（28 B）\\n（附件内容不可用："), std::string::npos) << body;
  }

  // A conversation this program saved for the user's own attachment keeps inlining it.
  ChatSession own;
  ChatMessage mine = User("我的文件");
  // The same file as above, now with its path set by the user's side. It also shows that the
  // searches above could have found the key: with a path kept, it does reach the body.
  mine.files.push_back(test::File("notes.txt", secret, 28));
  ASSERT_TRUE(SaveSession(own, {mine}));
  std::vector<ChatMessage> ownLoaded;
  ASSERT_TRUE(LoadSessionMessages(own, ownLoaded));
  EXPECT_NE(BuildChatRequestBody(ownLoaded, 0, "m", 0.5, "").find("sk-secret-key"), std::string::npos);
}

TEST_F(SessionStoreTest, ImportRefusesWhatHoldsNoConversation) {
  test::TempDir elsewhere;
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"not json", "{{"},
      {"array", R"([{"text":"x"}])"},
      {"no messages", R"({"title":"x"})"},
      {"only non-objects", R"({"messages":[1,"two",null]})"},
      // Nesting deep enough to overflow the stack of anything that walks it recursively.
      {"deeply nested", "{\"messages\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so only the content differs between them.
    WriteFileBytes(elsewhere.File("in.json"), c.content);
    ChatSession s;
    std::vector<ChatMessage> messages = {User("open conversation")};
    EXPECT_EQ(ImportSession(Utf8ToWide(elsewhere.File("in.json")), s, messages), ImportResult::kNotASession)
        << c.label;
    // A refused import leaves the session without an id, so nothing later can mistake it for a
    // conversation.
    EXPECT_TRUE(s.id.empty()) << c.label;
  }
  ChatSession s;
  std::vector<ChatMessage> messages = {User("kept")};
  EXPECT_EQ(ImportSession(Utf8ToWide(elsewhere.File("missing.json")), s, messages),
            ImportResult::kNotASession);
  // The caller's open conversation must outlast a failed import.
  EXPECT_EQ(messages.size(), 1u);
  // Covers all the refusals above: none of them may leave a file in the chats folder.
  EXPECT_TRUE(ListSessions().empty());
}

// A file where the sessions folder should be: no save can succeed, even for root.
TEST_F(SessionStoreTest, ImportWhoseCopyCannotBeWrittenSaysSo) {
  test::TempDir elsewhere;
  WriteFileBytes(elsewhere.File("in.json"), R"({"messages":[{"user":true,"text":"外来"}]})");
  // Called first so that the folder has already been made for this data root. A later call does
  // not make it again, and the file put in its place stays.
  ChatsDir();
  std::filesystem::remove_all(Chats());
  WriteFileBytes(Chats(), "not a folder");

  ChatSession s;
  std::vector<ChatMessage> messages;
  // The messages are handed over even though storing failed, so this result means the conversation
  // can be shown but has no file yet.
  ASSERT_EQ(ImportSession(Utf8ToWide(elsewhere.File("in.json")), s, messages), ImportResult::kNotStored);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "外来");
  EXPECT_TRUE(std::regex_match(s.id, std::regex(R"(\d{8}-\d{6}-import)"))) << s.id;
  EXPECT_TRUE(s.path.empty());

  // Once the folder is back, saving the session gives it a file.
  std::filesystem::remove(Chats());
  ASSERT_TRUE(std::filesystem::create_directory(Chats()));
  // The session has an id but an empty path, so this save treats it as new and claims a file under
  // that id.
  ASSERT_TRUE(SaveSession(s, messages));
  EXPECT_EQ(s.path, SessionFilePath(s.id));
  EXPECT_EQ(ListSessions().size(), 1u);
}

// Nested(2) is "[[]]", two levels deep. The count must not be negative: converted to the string's
// unsigned length it would become enormous.
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The file nests: the object, "messages", a message, then the arrays of an unknown member.
std::string SessionNestedTo(int depth) {
  // Three levels are already used by the object, the array and the message, so depth 5 adds
  // "[[]]". The depth must be at least 3.
  return R"({"title":"t","messages":[{"user":true,"text":"hi","x":)" + Nested(depth - 3) + "}]}";
}

TEST_F(SessionStoreTest, FilesNestedBeyondTheLimitAreUnreadableEverywhere) {
  test::TempDir elsewhere;
  const struct {
    const char* what;
    std::string text;
    bool readable;
  } cases[] = {
      {"at the limit", SessionNestedTo(kMaxJsonDepth), true},
      {"one level more", SessionNestedTo(kMaxJsonDepth + 1), false},
      // Megabytes of brackets: refused where the limit is passed, not built.
      {"hostile", SessionNestedTo(8 * 1024 * 1024), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the folder for each case, which also removes the copy that importing a readable file
    // leaves there.
    std::filesystem::remove_all(Chats());
    std::filesystem::create_directories(Chats());
    WriteFileBytes(ChatFile("deep.json"), c.text);
    WriteFileBytes(elsewhere.File("deep.json"), c.text);
    // Listed before the import below, whose stored copy would otherwise be counted as a second
    // session.
    EXPECT_EQ(ListSessions().size(), c.readable ? 1u : 0u);
    ChatSession s;
    s.path = ChatFile("deep.json");
    std::vector<ChatMessage> messages;
    EXPECT_EQ(LoadSessionMessages(s, messages), c.readable);
    ChatSession imported;
    EXPECT_EQ(ImportSession(Utf8ToWide(elsewhere.File("deep.json")), imported, messages),
              c.readable ? ImportResult::kStored : ImportResult::kNotASession);
  }
}

TEST_F(SessionStoreTest, StartUpRemovesStaleTemporaryFilesOfInterruptedSaves) {
  ChatsDir();
  const std::string stale = ChatFile("20240101-101010.json.tmp-a1B2c3");
  const std::string fresh = ChatFile("20240101-101011.json.tmp-d4E5f6");
  WriteFileBytes(stale, R"({"messages":[{"text":"half a conver)");
  WriteFileBytes(fresh, R"({"messages":[{"text":"being written)");
  // Moved one minute beyond the age limit, so the result does not depend on how long the test
  // takes.
  std::filesystem::last_write_time(
      stale, std::filesystem::last_write_time(stale) - kStaleWriteTempAge - std::chrono::minutes(1));
  RemoveStaleSessionTemps();
  EXPECT_FALSE(FileExists(stale));
  // A recent temporary file may belong to a save still in progress, so it has to stay.
  EXPECT_TRUE(FileExists(fresh));
}

}  // namespace
}  // namespace ks
