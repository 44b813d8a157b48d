// The open conversation's own operations on its messages: deleting one, and replacing a
// question with everything after it.
#include "ui/chat/session_binding.h"

#include <gtest/gtest.h>

#include "conversation/session_store.h"
#include "test_env.h"
#include "util/text.h"

namespace ks::test {
namespace {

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

std::vector<std::string> Texts(const std::vector<ChatMessage>& messages) {
  std::vector<std::string> texts;
  for (const ChatMessage& m : messages) texts.push_back(m.text);
  return texts;
}

class SessionBindingTest : public ::testing::Test {
 protected:
  // A stored conversation of `texts`, opened from its file.
  void OpenStored(const std::vector<std::string>& texts) {
    ChatSession session;
    ASSERT_TRUE(SaveSession(session, Conversation(texts)));
    ASSERT_TRUE(binding.Open(session));
  }
  std::vector<std::string> OnDisk() const {
    std::vector<ChatMessage> messages;
    EXPECT_TRUE(LoadSessionMessages(binding.Current(), messages));
    return Texts(messages);
  }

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
  const std::wstring path = binding.Current().path;
  EXPECT_EQ(binding.DeleteMessage(0).count, 2u);
  EXPECT_TRUE(binding.Messages().empty());
  EXPECT_FALSE(binding.IsStored());
  EXPECT_FALSE(FileExists(WideToUtf8(path)));
  EXPECT_EQ(binding.Save(true), SessionBinding::SaveOutcome::kNothingToSave);
}

TEST_F(SessionBindingTest, ReplacingAQuestionDropsEverythingAfterIt) {
  OpenStored({"q1", "a1", "q2", "a2", "q3", "a3"});
  EXPECT_EQ(binding.CountAfter(2), 3u);
  ChatMessage edited = Turn("q2 edited");
  edited.files.push_back(FileAttachment{"n.txt", L"/tmp/n.txt", 3});
  ASSERT_TRUE(binding.ReplaceQuestion(2, edited));
  EXPECT_EQ(Texts(binding.Messages()), (std::vector<std::string>{"q1", "a1", "q2 edited"}));
  EXPECT_EQ(binding.Messages().back().files.size(), 1u);
  EXPECT_TRUE(binding.IsChanged());
  ASSERT_EQ(binding.Save(false), SessionBinding::SaveOutcome::kWritten);
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"q1", "a1", "q2 edited"}));
}

TEST_F(SessionBindingTest, NothingChangesForAMessageThatIsNotThereOrNotAQuestion) {
  OpenStored({"q1", "a1"});
  EXPECT_EQ(binding.DeleteMessage(2).count, 0u);
  EXPECT_FALSE(binding.ReplaceQuestion(1, Turn("q edited")));
  EXPECT_FALSE(binding.ReplaceQuestion(5, Turn("q edited")));
  EXPECT_EQ(binding.CountAfter(7), 0u);
  EXPECT_EQ(Texts(binding.Messages()), (std::vector<std::string>{"q1", "a1"}));
  EXPECT_FALSE(binding.IsChanged());
}

}  // namespace
}  // namespace ks::test
