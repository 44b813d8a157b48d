/*
 * Feeds replies cut into pieces to a ThinkTagSplitter and checks what its reader ends up with as
 * thinking and as answer. SplitPieces passes the pieces to Feed in order, then calls Finish, and
 * Split gathers the parts from both. Text already given out as answer can later turn out to be
 * thinking, so Split must also be able to move it. The result may not depend on where the cuts
 * fall.
 */
#include "net/think_tag_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks {
namespace {

// What a reader of the parts ends up with, moving its answer over when told to.
struct Split {
  std::string thinking;
  std::string answer;
  int answerMoves = 0;

  void Add(const ThinkTagSplitter::Parts& parts) {
    // The move comes first, because the answer in these same parts follows the closing tag. For
    // "Let me think." and then "</think>Answer", moving last would carry "Answer" into the
    // thinking too.
    if (parts.earlierAnswerIsThinking) {
      ++answerMoves;
      thinking += answer;
      answer.clear();
    }
    thinking += parts.thinking;
    answer += parts.answer;
  }
};

Split SplitPieces(const std::vector<std::string>& pieces) {
  ThinkTagSplitter splitter;
  Split split;
  for (const std::string& piece : pieces) split.Add(splitter.Feed(piece));
  // Finish gives out what is still held back: "\n<think" might have become a tag, and is answer
  // once nothing follows.
  split.Add(splitter.Finish());
  return split;
}

// White space next to a tag is dropped, but an answer without tags keeps its own, and so does the
// end of an answer after thinking.
const struct {
  const char* what;
  std::string content, thinking, answer;
} kCases[] = {
    {"thinking in tags, then the answer", "<think>plan</think>answer", "plan", "answer"},
    {"white space around the tags is no part of either", " \n<think>\n\nplan\n</think>\n\nanswer\n", "plan",
     "answer\n"},
    {"the long tag", "<thinking>plan a\nplan b</thinking>answer", "plan a\nplan b", "answer"},
    {"the short closing tag does not close the long one", "<thinking>a</think>b", "a</think>b", ""},
    {"a lone closing tag ends thinking that began with the content", "plan\n</think>\n\nanswer", "plan",
     "answer"},
    {"thinking that never closes", "<think>still thinking\n", "still thinking", ""},
    {"an empty thinking", "<think></think>answer", "", "answer"},
    {"a lone closing tag and nothing else", "</think>", "", ""},
    {"only the first closing tag counts", "<think>a</think>b</think>c", "a", "b</think>c"},
    {"an answer without tags keeps its leading white space", "  plain\nanswer", "", "  plain\nanswer"},
    {"an opening tag inside the answer makes no lone closing tag", "Write <think>x</think> around it", "",
     "Write <think>x</think> around it"},
    {"look-alike tags are text", "a < b, <thin> and <thinker>", "", "a < b, <thin> and <thinker>"},
    {"the long closing tag alone is text", "x</thinking>y", "", "x</thinking>y"},
    {"a tag that never completes is text", "\n<think", "", "\n<think"},
    {"a closing tag that never completes is thinking", "<think>a</thi", "a</thi", ""},
    {"a partial closing tag in the answer is text", "fine </thi", "", "fine </thi"},
    {"multi-byte text", "<think>想一想</think>答案：你好", "想一想", "答案：你好"},
    {"white space only", " \n ", "", " \n "},
};

TEST(ThinkTagSplitter, SplitsWhereverThePiecesAreCut) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string& content = c.content;
    for (std::size_t cut = 0; cut <= content.size(); ++cut) {
      const Split split = SplitPieces({content.substr(0, cut), content.substr(cut)});
      ASSERT_EQ(split.thinking, c.thinking) << "cut at " << cut;
      ASSERT_EQ(split.answer, c.answer) << "cut at " << cut;
    }
    // Single bytes spread each tag over many calls, which two pieces cannot do.
    std::vector<std::string> bytes;
    for (char ch : content) bytes.emplace_back(1, ch);
    const Split byByte = SplitPieces(bytes);
    EXPECT_EQ(byByte.thinking, c.thinking) << "byte by byte";
    EXPECT_EQ(byByte.answer, c.answer) << "byte by byte";
  }
}

// The answer a reader has already shown may have to move over; that must happen only for
// a lone closing tag, and once.
TEST(ThinkTagSplitter, OnlyALoneClosingTagMovesTheEarlierAnswer) {
  EXPECT_EQ(SplitPieces({"Let me", " think.", "</think>", "Answer"}).answerMoves, 1);
  // A second "</think>" after the move must not cause another.
  EXPECT_EQ(SplitPieces({"Let me", " think.</think>Answer", "</think>"}).answerMoves, 1);
  EXPECT_EQ(SplitPieces({"<think>a", "</think>", "b"}).answerMoves, 0);
  EXPECT_EQ(SplitPieces({"plain ", "answer"}).answerMoves, 0);

  const Split split = SplitPieces({"Let me", " think.", "</think>", "Answer"});
  EXPECT_EQ(split.thinking, "Let me think.");
  EXPECT_EQ(split.answer, "Answer");
}

TEST(ThinkTagSplitter, AnAnswerStreamsWithoutWaiting) {
  ThinkTagSplitter splitter;
  EXPECT_EQ(splitter.Feed("Hello").answer, "Hello");
  EXPECT_EQ(splitter.Feed(", world").answer, ", world");
  // Held back only while it may still be a tag, or the white space before one.
  EXPECT_EQ(splitter.Feed(" a <").answer, " a");
  // The "<" was held together with the space before it, since white space before a tag is dropped;
  // "b" rules a tag out and frees both. The new "\n" waits in its turn.
  EXPECT_EQ(splitter.Feed("b\n").answer, " <b");
  EXPECT_EQ(splitter.Feed("c").answer, "\nc");
  EXPECT_EQ(splitter.Feed("\n").answer, "");
  EXPECT_EQ(splitter.Finish().answer, "\n");
}

}  // namespace
}  // namespace ks
