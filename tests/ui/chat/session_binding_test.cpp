// The open conversation's own operations on its messages: deleting one, and replacing a
// question with everything after it; where a save puts it in the list of saved ones.
#include "ui/chat/session_binding.h"

#include <gtest/gtest.h>

#include "conversation/session_store.h"
#include "test_env.h"
#include "util/text.h"

namespace ks::test {
namespace {

// The first letter decides the role: "q2 edited" becomes a question, "a1" a reply. An empty text
// reads as '\0' here and so gives a reply.
ChatMessage Turn(const std::string& text) {
  ChatMessage m;
  m.user = text[0] == 'q';
  m.text = text;
  return m;
}

std::vector<ChatMessage> Conversation(const std::vector<std::string>& texts) {
  std::vector<ChatMessage> messages;
  for (const std::string& t : texts) messages.push_back(Turn(t));
  return messages;
}

// Only the texts are compared, so a question and a reply must differ in their text for a test to
// tell them apart.
std::vector<std::string> Texts(const std::vector<ChatMessage>& messages) {
  std::vector<std::string> texts;
  for (const ChatMessage& m : messages) texts.push_back(m.text);
  return texts;
}

class SessionBindingTest : public ::testing::Test {
 protected:
  // A stored conversation of `texts`, opened from its file.
  void OpenStored(const std::vector<std::string>& texts) {
    // The session starts blank and goes from the save straight to Open, so the save has to fill in
    // whatever Open needs to find the file.
    ChatSession session;
    ASSERT_TRUE(SaveSession(session, Conversation(texts)));
    ASSERT_TRUE(binding.Open(session));
  }
  // Reads the file again instead of asking the binding for its messages, so a test sees what a
  // save really wrote. It returns a value, and ASSERT_ works only in void functions, hence
  // EXPECT_.
  std::vector<std::string> OnDisk() const {
    std::vector<ChatMessage> messages;
    EXPECT_TRUE(LoadSessionMessages(binding.Current(), messages));
    return Texts(messages);
  }

  // Declared before the binding, so it is set up first and is still there when the binding is
  // destroyed.
  ScopedDataHome home;
  SessionBinding binding;
};

TEST_F(SessionBindingTest, DeletingTakesAQuestionWithItsReplyAndAReplyAlone) {
  const struct {
    std::vector<std::string> before;
    size_t index;
    std::vector<std::string> after;
  } cases[] = {
      {{"q1", "a1", "q2", "a2"}, 0, {"q2", "a2"}},
      {{"q1", "a1", "q2", "a2"}, 1, {"q1", "q2", "a2"}},
      {{"q1", "a1", "q2", "a2"}, 3, {"q1", "a1", "q2"}},
      {{"q1", "q2", "a2"}, 0, {"q2", "a2"}},  // an unanswered question goes alone
      {{"q1", "a1", "q2"}, 2, {"q1", "a1"}},
  };
  for (const auto& c : cases) {
    OpenStored(c.before);
    const SessionBinding::Span span = binding.DeleteMessage(c.index);
    EXPECT_EQ(span.first, c.index);
    // The size of the span follows from the two lists: deleting q1 at index 0 takes a1 along, 4 -
    // 2 = 2, while deleting a1 at index 1 gives 4 - 3 = 1.
    EXPECT_EQ(span.count, c.before.size() - c.after.size());
    EXPECT_EQ(Texts(binding.Messages()), c.after);
    EXPECT_TRUE(binding.IsChanged());
    ASSERT_EQ(binding.Save(false), SessionBinding::SaveOutcome::kWritten)
        << c.index << " of " << c.before.size();
    EXPECT_EQ(OnDisk(), c.after);
  }
}

TEST_F(SessionBindingTest, DeletingTheLastMessageDeletesTheFile) {
  OpenStored({"q1", "a1"});
  // Copied before the delete, because afterwards the binding no longer has a stored conversation
  // to ask for its path.
  const std::string path = binding.Current().path;
  EXPECT_EQ(binding.DeleteMessage(0).count, 2u);
  EXPECT_TRUE(binding.Messages().empty());
  EXPECT_FALSE(binding.IsStored());
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(binding.Save(true), SessionBinding::SaveOutcome::kNothingToSave);
}

TEST_F(SessionBindingTest, ReplacingAQuestionDropsEverythingAfterIt) {
  OpenStored({"q1", "a1", "q2", "a2", "q3", "a3"});
  // Index 2 is q2; a2, q3 and a3 follow it at 3 to 5.
  EXPECT_EQ(binding.CountAfter(2), 3u);
  ChatMessage edited = Turn("q2 edited");
  // The attachment shows that the whole message is put in place, not just its text.
  edited.files.push_back(FileAttachment{"n.txt", L"/tmp/n.txt", 3});
  ASSERT_TRUE(binding.ReplaceQuestion(2, edited));
  EXPECT_EQ(Texts(binding.Messages()), (std::vector<std::string>{"q1", "a1", "q2 edited"}));
  EXPECT_EQ(binding.Messages().back().files.size(), 1u);
  EXPECT_TRUE(binding.IsChanged());
  ASSERT_EQ(binding.Save(false), SessionBinding::SaveOutcome::kWritten);
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"q1", "a1", "q2 edited"}));
}

// With two messages, index 2 is the first one past the end, and index 1 is there but holds a
// reply. A refused call reports zero or false and must not mark the conversation as changed.
TEST_F(SessionBindingTest, NothingChangesForAMessageThatIsNotThereOrNotAQuestion) {
  OpenStored({"q1", "a1"});
  EXPECT_EQ(binding.DeleteMessage(2).count, 0u);
  EXPECT_FALSE(binding.ReplaceQuestion(1, Turn("q edited")));
  EXPECT_FALSE(binding.ReplaceQuestion(5, Turn("q edited")));
  EXPECT_EQ(binding.CountAfter(7), 0u);
  EXPECT_EQ(Texts(binding.Messages()), (std::vector<std::string>{"q1", "a1"}));
  EXPECT_FALSE(binding.IsChanged());
}

// Keeps the order of the list, so comparing two results checks the position of each conversation
// as well as which ones are there.
std::vector<std::string> Paths(const std::vector<ChatSession>& sessions) {
  std::vector<std::string> paths;
  for (const ChatSession& s : sessions) paths.push_back(s.path);
  return paths;
}

// A save puts the conversation where a listing of the folder would: the list it leaves is
// the one a fresh listing reads, so the list read after it changes nothing.
TEST_F(SessionBindingTest, ASaveLeavesTheListAFreshListingWouldRead) {
  std::vector<ChatSession> stored(3);
  for (ChatSession& s : stored) ASSERT_TRUE(SaveSession(s, Conversation({"q", "a"})));
  binding.ReadSavedList();
  ASSERT_EQ(binding.Saved().size(), 3u);
  struct Case {
    const char* what;
    int open;  // index in the list; -1: a new conversation
    SessionBinding::Move move;
  };
  // Each move is {from, to}. Of three rows the oldest goes from 2 to 0, the newest stays at 0, and
  // a new conversation had no row, so it comes from -1. The cases share one list, so each starts
  // from the order the previous save left.
  const Case cases[] = {{"the oldest", 2, {2, 0}}, {"the newest", 0, {0, 0}}, {"a new one", -1, {-1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.open < 0) {
      binding.StartNew();
      binding.Messages() = Conversation({"q", "a"});
    } else {
      ASSERT_TRUE(binding.Open(binding.Saved()[static_cast<size_t>(c.open)]));
      binding.Messages().push_back(Turn("q more"));
    }
    // Messages() hands out the vector itself, and edits made through it are reported by hand.
    binding.MarkChanged();
    const std::uint64_t before = binding.SavedVersion();
    ASSERT_EQ(binding.Save(false), SessionBinding::SaveOutcome::kWritten);
    EXPECT_EQ(binding.LastSaveMove().from, c.move.from);
    EXPECT_EQ(binding.LastSaveMove().to, c.move.to);
    EXPECT_EQ(binding.IndexInSaved(), 0);
    EXPECT_EQ(Paths(binding.Saved()), Paths(ListSessions()));
    // The same listing is offered twice: with the current version it matches the list already
    // held, and with the version from before the save it is refused, since the list has moved on
    // since.
    EXPECT_EQ(binding.TakeRelisted(binding.SavedVersion(), ListSessions()), SessionBinding::Relisted::kSame);
    EXPECT_EQ(binding.TakeRelisted(before, ListSessions()), SessionBinding::Relisted::kOutdated);
  }
}

// A file put in the folder behind the program's back shows once the list is read again.
TEST_F(SessionBindingTest, AListReadAgainTakesWhatChangedBehindTheProgramsBack) {
  OpenStored({"q1", "a1"});
  binding.ReadSavedList();
  ChatSession other;
  // Saved without the binding, so its version stays current and the new listing is taken rather
  // than refused as outdated.
  ASSERT_TRUE(SaveSession(other, Conversation({"q", "a"})));
  EXPECT_EQ(binding.TakeRelisted(binding.SavedVersion(), ListSessions()), SessionBinding::Relisted::kTaken);
  EXPECT_EQ(binding.Saved().size(), 2u);
}

}  // namespace
}  // namespace ks::test
