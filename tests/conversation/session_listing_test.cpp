// The listing's memory of files it has read: what it lists must always be what reading
// every file would give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "conversation/session_listing.h"
#include "conversation/session_store.h"
#include "message_builders.h"
#include "test_env.h"

namespace ks {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

std::string SessionText(const std::string& title, double updated, int messages) {
  nlohmann::json doc = {{"title", title}, {"updated", updated}, {"messages", nlohmann::json::array()}};
  for (int i = 0; i < messages; ++i) doc["messages"].push_back({{"user", i % 2 == 0}, {"text", "m"}});
  return doc.dump();
}

// Everything a listing says, in a fixed order (sessions with equal times have none).
std::vector<std::string> Described(std::vector<ChatSession> sessions) {
  std::vector<std::string> out;
  for (const ChatSession& s : sessions) {
    out.push_back(s.id + "|" + s.title + "|" + std::to_string(s.updated) + "|" +
                  std::to_string(s.messageCount) + "|" + s.path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SetTimes(const std::string& path, const timespec& modified) {
  const timespec times[2] = {modified, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ModifiedTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

class SessionListingTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return home_.AppDir() + "/chats/" + name; }
  // Files written now, made to look long untouched, as a folder is at start-up.
  void WriteOld(const std::string& name, const std::string& text) {
    WriteFileBytes(File(name), text);
    SetTimes(File(name), timespec{1600000000, 0});
  }
  void ExpectSameAsFullRead(const std::vector<ChatSession>& listed) {
    SessionListing fresh;
    EXPECT_EQ(Described(listed), Described(fresh.List(ChatsDir())));
  }

  test::ScopedDataHome home_;
};

TEST_F(SessionListingTest, ChangedDeletedAndNewFilesAreListedAsAFullReadListsThem) {
  ChatsDir();
  WriteOld("changed.json", SessionText("before", 100, 2));
  WriteOld("same-size.json", SessionText("aaaaaa", 200, 2));
  WriteOld("deleted.json", SessionText("gone", 300, 2));
  WriteOld("spoiled.json", SessionText("fine", 400, 2));
  WriteOld("emptied.json", SessionText("emptied", 500, 3));
  WriteOld("kept.json", SessionText("kept", 600, 1));
  WriteOld("noise.json", "not json");

  // Trusts files at once, so the rewrites below are told apart by their state alone.
  SessionListing listing(std::chrono::seconds(0));
  const auto first = listing.List(ChatsDir());
  ASSERT_EQ(first.size(), 6u);
  ExpectSameAsFullRead(first);
  // Past the file system's time granularity, so each rewrite gets a change time of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  WriteOld("changed.json", SessionText("after, and longer", 101, 4));
  // Same size, and its modification time put back: only the change time and inode tell.
  const timespec old = ModifiedTime(File("same-size.json"));
  WriteFileBytes(File("same-size.json"), SessionText("bbbbbb", 200, 2));
  SetTimes(File("same-size.json"), old);
  ASSERT_EQ(::unlink(File("deleted.json").c_str()), 0);
  WriteOld("spoiled.json", "{\"title\":\"fine\",");
  WriteOld("emptied.json", SessionText("emptied", 500, 0));
  WriteOld("new.json", SessionText("new", 700, 5));
  WriteOld("noise.json", SessionText("was noise", 50, 1));

  const auto second = listing.List(ChatsDir());
  ExpectSameAsFullRead(second);
  const std::vector<std::string> expected = {
      "changed|after, and longer|101.000000|4|" + File("changed.json"),
      "kept|kept|600.000000|1|" + File("kept.json"),
      "new|new|700.000000|5|" + File("new.json"),
      "noise|was noise|50.000000|1|" + File("noise.json"),
      "same-size|bbbbbb|200.000000|2|" + File("same-size.json"),
  };
  EXPECT_EQ(Described(second), expected);
  EXPECT_EQ(second.front().id, "new");  // still newest first
}

TEST_F(SessionListingTest, AQuickSecondWriteOfTheSameSizeIsNotMissed) {
  ChatsDir();
  // Written in place twice within the file system's time granularity: size, times and
  // inode can all stay the same.
  WriteFileBytes(File("quick.json"), SessionText("first", 1, 1));
  SessionListing listing;
  ASSERT_EQ(listing.List(ChatsDir()).at(0).title, "first");
  WriteFileBytes(File("quick.json"), SessionText("secnd", 1, 1));
  EXPECT_EQ(listing.List(ChatsDir()).at(0).title, "secnd");
}

TEST_F(SessionListingTest, ListSessionsFollowsSavesAndDeletions) {
  ChatSession a, b;
  ASSERT_TRUE(SaveSession(a, {test::User("first conversation")}));
  ASSERT_TRUE(SaveSession(b, {test::User("second"), test::Assistant("answer")}));
  ExpectSameAsFullRead(ListSessions());

  ASSERT_TRUE(SaveSession(a, {test::User("first conversation"), test::Assistant("more")}));
  ASSERT_TRUE(DeleteSessionFile(b));
  const auto listed = ListSessions();
  ExpectSameAsFullRead(listed);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].messageCount, 2);
}

TEST_F(SessionListingTest, AFolderOfManyFilesReadOnSeveralThreadsListsEveryOne) {
  ChatsDir();
  for (int i = 0; i < 300; ++i) {
    WriteFileBytes(File("s" + std::to_string(i) + ".json"),
                   SessionText("t" + std::to_string(i), i, 1 + i % 3));
  }
  WriteFileBytes(File("broken.json"), "{");
  SessionListing listing;
  const auto listed = listing.List(ChatsDir());
  ASSERT_EQ(listed.size(), 300u);
  EXPECT_EQ(listed.front().id, "s299");
  EXPECT_EQ(listed.back().id, "s0");
  EXPECT_EQ(listed[10].messageCount, 1 + 289 % 3);
}

// Each reading thread reads its files into one buffer in turn: a small file read after a
// large one, or after one that is not a session, is still listed as itself alone.
TEST_F(SessionListingTest, FilesOfVeryDifferentSizesReadOneAfterAnotherListAsThemselves) {
  for (const int count : {6, 300}) {
    SCOPED_TRACE(count);
    test::ScopedDataHome home;
    ChatsDir();
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      const std::string id = "s" + std::to_string(i);
      nlohmann::json doc = nlohmann::json::parse(SessionText("t" + std::to_string(i), i, 1 + i % 3));
      if (i % 3 == 0) doc["picture"] = std::string(200 * 1024, 'x');  // an attachment's size
      const std::string text = (i % 3 == 1 ? "\xEF\xBB\xBF" : "") + doc.dump();
      WriteFileBytes(home.AppDir() + "/chats/" + id + ".json", text);
      expected.push_back(id + "|t" + std::to_string(i) + "|" + std::to_string(static_cast<double>(i)) + "|" +
                         std::to_string(1 + i % 3) + "|" + home.AppDir() + "/chats/" + id + ".json");
    }
    WriteFileBytes(home.AppDir() + "/chats/broken.json", "{\"title\":\"half");
    std::sort(expected.begin(), expected.end());
    SessionListing listing;
    EXPECT_EQ(Described(listing.List(ChatsDir())), expected);
  }
}

TEST_F(SessionListingTest, AMissingFolderListsNothingAndForgetsWhatItKnew) {
  ChatsDir();
  WriteOld("a.json", SessionText("a", 1, 1));
  SessionListing listing;
  ASSERT_EQ(listing.List(ChatsDir()).size(), 1u);
  ASSERT_EQ(::unlink(File("a.json").c_str()), 0);
  ASSERT_EQ(::rmdir((home_.AppDir() + "/chats").c_str()), 0);
  EXPECT_TRUE(listing.List(ChatsDir()).empty());
}

}  // namespace
}  // namespace ks
