// What a closed conversation leaves behind: the fonts only its replies used are let go, and
// letting them go changes nothing on screen.
#include <QImage>
#include <algorithm>
#include <set>
#include <string>

#include "chat_panel_fixture.h"
#include "mapped_font_files.h"
#include "ui/common/release_memory_later.h"

namespace ks::test {
namespace {

class ChatPanelMemoryTest : public ChatPanelTest {
 protected:
  QImage Shot() const { return panel->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void WaitForRelease() { QTest::qWait(kMemoryReleaseDelayMs + 400); }
};

TEST_F(ChatPanelMemoryTest, ANewConversationLetsGoOfTheFontsOnlyTheOldOneUsed) {
  const int flashTime = QApplication::cursorFlashTime();
  QTest::qWait(50);
  const std::set<std::string> atStart = MappedFontFiles();
  // Headings and bold text, inline code and a code block: fonts the empty panel does not use.
  server.SetResponse(ScriptedResponse::Sse(
      {DeltaChunk(R"(# 标题\n\n**粗体** 和 *斜体*，`code`\n\n```cpp\nint main() { return 0; }\n```\n)")}));
  SendText("显示一些格式");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(LastReply(), "# 标题\n\n**粗体** 和 *斜体*，`code`\n\n```cpp\nint main() { return 0; }\n```\n");
  QTest::qWait(50);
  std::set<std::string> forTheReply;
  for (const std::string& file : MappedFontFiles()) {
    if (atStart.count(file) == 0) forTheReply.insert(file);
  }
  if (forTheReply.empty()) GTEST_SKIP() << "the reply needed no font file of its own on this machine";

  Button("新对话")->click();
  QApplication::setCursorFlashTime(0);  // the input box's caret stays still between the shots
  QTest::qWait(50);
  const QImage before = Shot();
  WaitForRelease();
  const std::set<std::string> after = MappedFontFiles();
  for (const std::string& file : forTheReply) EXPECT_EQ(after.count(file), 0u) << file << " is still open";
  EXPECT_EQ(Shot(), before) << "the panel looks different once the fonts were let go";
  QApplication::setCursorFlashTime(flashTime);

  // And the fonts come back for the next reply.
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk(R"(## 又一个标题\n\n**粗体**\n)")}));
  SendText("再来");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(), "## 又一个标题\n\n**粗体**\n");
}

// Letting go of fonts and walking the heap while a reply is drawn would make it load its fonts
// again and stall: a question sent soon after a new conversation holds the waiting release until
// the reply has ended, and the fonts stay.
TEST_F(ChatPanelMemoryTest, AReplyStartingSoonAfterANewConversationKeepsTheFontsAndHoldsTheRelease) {
  QTest::qWait(50);
  const std::set<std::string> atStart = MappedFontFiles();
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk(R"(# 标题\n\n**粗体**，`code`\n\n```cpp\nint x;\n```\n)")}));
  SendText("显示一些格式");
  ASSERT_TRUE(WaitIdle());
  QTest::qWait(50);
  std::set<std::string> forTheReply;
  for (const std::string& file : MappedFontFiles()) {
    if (atStart.count(file) == 0) forTheReply.insert(file);
  }

  Button("新对话")->click();
  QTest::qWait(50);
  ASSERT_TRUE(MemoryReleasePending());
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("好的")}));
  SendText("你好");
  EXPECT_FALSE(MemoryReleasePending()) << "the release still waits to run while the reply starts";
  ASSERT_TRUE(WaitIdle());
  QTest::qWait(50);
  EXPECT_TRUE(MemoryReleasePending()) << "the reply's end did not ask for the release again";
  WaitForRelease();
  const std::set<std::string> after = MappedFontFiles();
  for (const std::string& file : forTheReply) EXPECT_EQ(after.count(file), 1u) << file << " was let go";
}

}  // namespace
}  // namespace ks::test
