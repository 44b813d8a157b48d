/*
 * Compares the Markdown export of a conversation with whole expected documents, so blank lines
 * count as much as words. Small helpers add attachments or thinking to a message, and each table
 * row passes its messages to the formatter in one call. Each expected document ends in a single
 * newline, even where the last reply is empty or ends in blank lines.
 */
#include "conversation/conversation_markdown.h"

#include <gtest/gtest.h>

#include "message_builders.h"

namespace ks {
namespace {

using test::Assistant;
using test::File;
using test::Image;
using test::User;

// Takes the message by value and returns it, so calls nest inside an initializer and the innermost
// one adds its attachment first. The path is filled in although no expected document contains it.
ChatMessage WithFile(ChatMessage m, const std::string& name, std::uint64_t size) {
  m.files.push_back(File(name, "/home/u/" + name, size));
  return m;
}

ChatMessage Thought(ChatMessage m, const std::string& thinking) {
  m.thinking = thinking;
  return m;
}

ChatMessage WithImage(ChatMessage m, const std::string& name) {
  m.images.push_back(Image(name, "aGVsbG8=", "/home/u/" + name));
  return m;
}

TEST(ConversationMarkdown, WritesTheDocumentByteForByte) {
  const struct {
    const char* what;
    std::string title;
    std::vector<ChatMessage> messages;
    // Sizes are derived from the byte counts: 1536 / 1024 gives 1.5 KB, and 1610612736 /
    // 1073741824 gives 1.50 GB.
    std::string expected;
  } cases[] = {
      {"a question with a file and a reply",
       "T",
       {WithFile(User("hello\nworld"), "a.txt", 5), Assistant("**hi**")},
       "# T\n\n### 用户\n\nhello\nworld\n\n附件：a.txt（5 B）\n\n### AI\n\n**hi**\n"},
      {"no messages", "空", {}, "# 空\n"},
      {"pictures by name only, before files, sizes as on the chips",
       "图文",
       {WithFile(WithFile(WithImage(WithImage(User("看图"), "a.png"), "b.jpg"), "big.bin", 1536), "huge.iso",
                 3ull * 1073741824 / 2)},
       "# 图文\n\n### 用户\n\n看图\n\n图片：a.png\n图片：b.jpg\n附件：big.bin（1.5 KB）\n附件：huge.iso（1.50 GB）\n"},
      {"attachments without text",
       "T",
       {WithImage(User(""), "x.png")},
       "# T\n\n### 用户\n\n\n\n图片：x.png\n"},
      {"text is kept verbatim, Markdown and blank lines included",
       "T",
       {User("# not a title\n\n\n```\ncode\n```"), Assistant("a\n\n")},
       "# T\n\n### 用户\n\n# not a title\n\n\n```\ncode\n```\n\n### AI\n\na\n"},
      {"an empty reply still has its heading",
       "T",
       {User("q"), Assistant("")},
       "# T\n\n### 用户\n\nq\n\n### AI\n"},
      {"a reply's thinking folded before its answer",
       "T",
       {User("q"), Thought(Assistant("答案"), "想一想\n\n再想")},
       "# T\n\n### 用户\n\nq\n\n### AI\n\n<details><summary>思考过程</summary>\n\n想一想\n\n再想\n\n</details>\n\n答案\n"},
      {"a reply that failed keeps its note",
       "T",
       {test::FailedReply("部分", "\n\n> 出错了")},
       "# T\n\n### AI\n\n部分\n\n> 出错了\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormatConversationMarkdown(c.title, c.messages), c.expected);
  }
}

}  // namespace
}  // namespace ks
