// Searching every stored conversation: what is found, in which order, and that the memory
// of files already read never hides a change.
#include "conversation/session_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "conversation/message_json.h"
#include "conversation/session_store.h"
#include "message_builders.h"
#include "test_env.h"
#include "util/text.h"

namespace ks {
namespace {

using test::Assistant;
using test::User;

// The messages go through MessagesToJson, so these files hold the program's own message format.
// Malformed files are passed to WriteOld as raw text instead.
std::string SessionText(const std::string& title, double updated, const std::vector<ChatMessage>& messages) {
  return nlohmann::json{{"title", title}, {"updated", updated}, {"messages", MessagesToJson(messages)}}
      .dump();
}

// "<file>#<message>:<snippet>" with the match in [brackets].
std::vector<std::string> Described(const std::vector<SessionSearchHit>& hits) {
  std::vector<std::string> out;
  for (const SessionSearchHit& h : hits) {
    std::string name = h.path;
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    name = name.substr(name.rfind('/') + 1);
    std::string snippet = h.snippet;
    // The closing bracket goes in first, since inserting the opening one would shift the match's
    // end by a byte. For "x hello" with offset 2 and length 5, "]" lands at 7 and "[" at 2, giving
    // "x [hello]". Offsets are in bytes, so 你好 has length 6.
    snippet.insert(h.matchOffset + h.matchLength, "]");
    snippet.insert(h.matchOffset, "[");
    out.push_back(name + "#" + std::to_string(h.messageIndex) + ":" + snippet);
  }
  // Hits keep the order Search gave them, so comparing lists checks the ranking too.
  return out;
}

class SessionSearchTest : public ::testing::Test {
 protected:
  // home_ is constructed before this body runs, so the folder is created inside the temporary data
  // home.
  SessionSearchTest() { ChatsDir(); }
  std::string File(const std::string& name) const { return home_.AppDir() + "/chats/" + name; }
  // Files written now, made to look long untouched, as a folder is at start-up.
  void WriteOld(const std::string& name, const std::string& text) {
    test::WriteFileBytes(File(name), text);
    // Access and modification time. The change time cannot be set this way: the call itself moves
    // it to the present.
    const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, File(name).c_str(), old, 0), 0);
  }
  // Takes the search by reference, so that repeated calls in a test share one memory of files
  // already read.
  std::vector<std::string> Find(SessionSearch& search, const std::string& query, std::size_t limit = 100) {
    return Described(search.Search(ChatsDir(), query, limit));
  }

  test::ScopedDataHome home_;
};

TEST_F(SessionSearchTest, FindsTitlesAndMessagesNewestFirst) {
  // Both attachment names and the file's path contain "hello", but the title and text do not, so
  // picture.json must be missing from every expected list.
  ChatMessage withPicture = User("看这张图");
  withPicture.images.push_back(test::Image("Hello.png", "SGVsbG8gd29ybGQ="));
  withPicture.files.push_back(test::File("hello.txt", "/tmp/hello.txt", 5));
  WriteOld("old.json", SessionText("Hello 旧对话", 100, {User("say hello"), Assistant("HELLO back")}));
  WriteOld("new.json", SessionText("新对话", 300, {User("你好"), Assistant("你好！有什么可以帮你？hello")}));
  WriteOld("picture.json", SessionText("图片", 200, {withPicture}));
  // The newest title here and a match for "hello", yet without messages it must not appear;
  // otherwise it would lead the list.
  WriteOld("empty.json", SessionText("hello but empty", 400, {}));
  WriteOld("broken.json", "{\"title\":\"hello\",");
  // A stray element before the messages: indices count messages as loading does.
  WriteOld("stray.json", R"({"title":"s","updated":50,"messages":[7,{"text":"x hello"}]})");

  SessionSearch search;
  const struct {
    const char* what;
    std::string query;
    std::size_t limit;
    // Index -1 marks a match in the title; messages count from 0.
    std::vector<std::string> hits;
  } cases[] = {
      {"Latin letters in any case; newest first, title before messages, attachments never",
       "HeLLo",
       100,
       {"new.json#1:你好！有什么可以帮你？[hello]", "old.json#-1:[Hello] 旧对话", "old.json#0:say [hello]",
        "old.json#1:[HELLO] back", "stray.json#0:x [hello]"}},
      {"Chinese as a plain substring",
       "你好",
       100,
       {"new.json#0:[你好]", "new.json#1:[你好]！有什么可以帮你？hello"}},
      {"a title only", "旧对话", 100, {"old.json#-1:Hello [旧对话]"}},
      {"the limit caps the hits in order",
       "hello",
       3,
       {"new.json#1:你好！有什么可以帮你？[hello]", "old.json#-1:[Hello] 旧对话", "old.json#0:say [hello]"}},
      {"one hit per message", "l", 1, {"new.json#1:你好！有什么可以帮你？he[l]lo"}},
      {"nothing", "goodbye", 100, {}},
      {"an empty query finds nothing", "", 100, {}},
      {"a limit of zero", "hello", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Find(search, c.query, c.limit), c.hits);
  }
}

TEST_F(SessionSearchTest, ChangedAndDeletedFilesAreNeverAnsweredFromMemory) {
  WriteOld("a.json", SessionText("a", 1, {User("apple pie")}));
  WriteOld("b.json", SessionText("b", 2, {User("banana")}));
  WriteOld("c.json", SessionText("c", 3, {User("cherry")}));
  SessionSearch search(std::chrono::seconds(0));
  // These first queries make the search read the files, so the later ones could be answered
  // wrongly from memory.
  ASSERT_EQ(Find(search, "apple").size(), 1u);
  ASSERT_EQ(Find(search, "banana").size(), 1u);
  // Past the file system's time granularity, so each rewrite gets a change time of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // WriteOld sets the same modification time again, so that time never reveals a rewrite. Here the
  // size differs as well.
  WriteOld("a.json", SessionText("a", 1, {User("apple pie"), Assistant("an apple a day")}));
  ASSERT_EQ(::unlink(File("b.json").c_str()), 0);
  // Same size, and its modification time put back: only the change time tells.
  WriteOld("c.json", SessionText("c", 3, {User("cherri")}));

  EXPECT_EQ(Find(search, "apple"),
            (std::vector<std::string>{"a.json#0:[apple] pie", "a.json#1:an [apple] a day"}));
  EXPECT_TRUE(Find(search, "banana").empty());
  EXPECT_TRUE(Find(search, "cherry").empty());
  EXPECT_EQ(Find(search, "cherri"), std::vector<std::string>{"c.json#0:[cherri]"});
}

TEST_F(SessionSearchTest, AQuickSecondWriteOfTheSameSizeIsNotMissed) {
  // "first" and "secnd" have five letters each, and no pause separates the writes, so the file's
  // size and times may not show the second one.
  test::WriteFileBytes(File("quick.json"), SessionText("t", 1, {User("first")}));
  SessionSearch search;
  ASSERT_EQ(Find(search, "first").size(), 1u);
  test::WriteFileBytes(File("quick.json"), SessionText("t", 1, {User("secnd")}));
  EXPECT_EQ(Find(search, "secnd").size(), 1u);
}

TEST_F(SessionSearchTest, ManyFilesAreReadOnSeveralThreadsAndHitsPointAtLoadedMessages) {
  for (int i = 0; i < 300; ++i) {
    WriteOld("s" + std::to_string(i) + ".json",
             SessionText("t", i, {User("q" + std::to_string(i)), Assistant("needle " + std::to_string(i))}));
  }
  const auto hits = SearchSessions(ChatsDir(), "NEEDLE", 1000);
  ASSERT_EQ(hits.size(), 300u);
  EXPECT_EQ(hits.front().snippet, "needle 299");
  EXPECT_EQ(hits.back().snippet, "needle 0");
  // What a result opens: the loaded conversation's message at the hit's index.
  ChatSession session;
  // The path alone is enough for loading; the session's other fields stay at their defaults.
  session.path = hits[5].path;
  std::vector<ChatMessage> messages;
  ASSERT_TRUE(LoadSessionMessages(session, messages));
  // Files are dated by their number, so hits run from 299 downwards and hits[5] is 299 - 5 = 294.
  EXPECT_EQ(messages.at(static_cast<std::size_t>(hits[5].messageIndex)).text, "needle 294");
  // Matches 29 itself and 290 to 299: 1 + 10 = 11.
  EXPECT_EQ(SearchSessions("needle 29", 1000).size(), 11u);  // the program's own folder
}

TEST_F(SessionSearchTest, AMissingFolderFindsNothing) {
  WriteOld("a.json", SessionText("a", 1, {User("here")}));
  SessionSearch search;
  ASSERT_EQ(Find(search, "here").size(), 1u);
  ASSERT_EQ(::unlink(File("a.json").c_str()), 0);
  // rmdir only removes an empty folder, so the file has to go first.
  ASSERT_EQ(::rmdir((home_.AppDir() + "/chats").c_str()), 0);
  EXPECT_TRUE(search.Search(Utf8ToWide(home_.AppDir() + "/chats"), "here", 10).empty());
}

}  // namespace
}  // namespace ks
