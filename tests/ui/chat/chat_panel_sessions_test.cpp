// Conversation management of the chat panel: new, switch, delete, export, import.
#include <QAbstractItemView>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "chat_panel_fixture.h"
#include "conversation/session_store.h"
#include "ui/chat/session_selector_model.h"
#include "util/text.h"

namespace ks::test {
namespace {

class ChatPanelSessionsTest : public ChatPanelTest {
 protected:
  // Completes one exchange in the open conversation.
  void Exchange(const std::string& question, const std::string& answer) {
    server.SetResponse(ScriptedResponse::Sse({DeltaChunk(answer)}));
    SendText(QString::fromStdString(question));
    ASSERT_TRUE(WaitIdle());
  }
  // One saved conversation per question, each started anew.
  void SaveConversations(std::initializer_list<const char*> questions) {
    for (const char* q : questions) {
      Exchange(q, "a");
      Button("新对话")->click();
    }
  }
  std::vector<QString> SelectorRows() const {
    std::vector<QString> texts;
    for (int i = 0; i < SessionSelector()->count(); ++i) texts.push_back(SessionSelector()->itemText(i));
    return texts;
  }
  // A panel started afresh on the same folder, shown and done with its first listing.
  void StartAfresh() {
    panel = std::make_unique<ChatPanel>(&config);
    panel->SetDialogs(dialogs.Make());
    panel->show();
    ASSERT_TRUE(PumpUntil([&] { return panel->SessionsListed(); }));
  }
  void Choose(int row) {
    SessionSelector()->setCurrentIndex(row);
    emit SessionSelector()->activated(row);
  }
  // A file where the sessions folder should be: every save fails, even for root.
  void BreakChatsFolder() const {
    std::filesystem::remove_all(home.AppDir() + "/chats");
    WriteFileBytes(home.AppDir() + "/chats", "");
  }
  // Puts an empty sessions folder back.
  void RepairChatsFolder() const {
    std::filesystem::remove_all(home.AppDir() + "/chats");
    std::filesystem::create_directory(home.AppDir() + "/chats");
  }
};

const QString kNotSavedNotice = "会话未能保存（无法写入会话文件），下次操作时会再试。";

TEST_F(ChatPanelSessionsTest, SelectorListsSavedConversationsNewestFirst) {
  EXPECT_EQ(SessionSelector()->count(), 1);
  EXPECT_EQ(SessionSelector()->itemText(0), "＋ 新对话");
  EXPECT_EQ(panel->StatusText(), "新对话已就绪");

  Exchange("第一个对话的问题，标题会被截断到十六个字符", "a1");
  Button("新对话")->click();
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_EQ(SessionSelector()->currentIndex(), 0);
  // Ids have a one-second resolution; the store keeps same-second sessions apart.
  Exchange("second", "a2");
  ASSERT_EQ(SessionSelector()->count(), 3);
  EXPECT_EQ(SessionSelector()->itemText(1), "second  (2)");
  EXPECT_EQ(SessionSelector()->itemText(2), "第一个对话的问题，标题会被截断到…  (2)");
  EXPECT_EQ(SessionSelector()->currentIndex(), 1);
}

// Listing every saved conversation takes longer than bringing the window up: the panel is
// built and shown without waiting for it, and the selector gets its rows when it is done,
// also when a conversation was saved in the meantime (its own listing is the newer one).
TEST_F(ChatPanelSessionsTest, SavedConversationsAreListedAfterThePanelComesUp) {
  Exchange("older", "a1");
  Button("新对话")->click();
  for (const bool saveFirst : {false, true}) {
    SCOPED_TRACE(saveFirst ? "a conversation saved before the listing arrives" : "nothing else happens");
    panel = std::make_unique<ChatPanel>(&config);
    panel->SetDialogs(dialogs.Make());
    panel->show();
    ASSERT_EQ(SessionSelector()->count(), 1) << "the panel waited for the listing";
    EXPECT_EQ(SessionSelector()->itemText(0), "＋ 新对话");
    EXPECT_FALSE(panel->SessionsListed());
    const int saved = saveFirst ? 2 : 1;
    if (saveFirst) Exchange("newer", "a2");
    ASSERT_TRUE(
        PumpUntil([&] { return panel->SessionsListed() && SessionSelector()->count() == saved + 1; }));
    QTest::qWait(20);  // a listing still posted would arrive now
    ASSERT_EQ(SessionSelector()->count(), saved + 1);
    EXPECT_EQ(SessionSelector()->itemText(saved), "older  (2)");
    EXPECT_EQ(SessionSelector()->currentIndex(), saveFirst ? 1 : 0);
    if (saveFirst) {
      EXPECT_EQ(SessionSelector()->itemText(1), "newer  (2)");
    }
  }
}

// Reading every session file would compete with building and painting the window: the
// listing starts once the window has painted its first frame.
TEST_F(ChatPanelSessionsTest, TheFirstListingWaitsForTheWindowsFirstFrame) {
  Exchange("older", "a1");
  Button("新对话")->click();
  panel = std::make_unique<ChatPanel>(&config);
  panel->SetDialogs(dialogs.Make());
  QTest::qWait(100);
  EXPECT_FALSE(panel->SessionsListed()) << "the listing ran while the window was being built";
  panel->show();
  ASSERT_TRUE(PumpUntil([&] { return panel->SessionsListed(); }));
  EXPECT_EQ(SessionSelector()->count(), 2);
}

// A save moves the saved conversation's row to the top and leaves the others alone; the
// selector then reads exactly as a fresh listing of the folder would show it.
TEST_F(ChatPanelSessionsTest, ASaveMovesItsRowToTheTopAsAFreshListingWouldShowIt) {
  SaveConversations({"oldest", "middle", "newest"});
  const auto rows = [this] { return SelectorRows(); };
  struct Case {
    const char* what;
    int choose;  // 0: the new conversation
    std::vector<QString> after;
  };
  const Case cases[] = {
      {"a listed conversation from the bottom",
       3,
       {"＋ 新对话", "oldest  (4)", "newest  (2)", "middle  (2)"}},
      {"the top one stays on top", 1, {"＋ 新对话", "oldest  (6)", "newest  (2)", "middle  (2)"}},
      {"a new conversation", 0, {"＋ 新对话", "fresh  (2)", "oldest  (6)", "newest  (2)", "middle  (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.choose == 0) {
      Button("新对话")->click();
      Exchange("fresh", "a");
    } else {
      Choose(c.choose);
      Exchange("again", "a");
    }
    EXPECT_EQ(rows(), c.after);
    EXPECT_EQ(SessionSelector()->currentIndex(), 1);
  }
  const std::vector<QString> shown = rows();
  StartAfresh();
  EXPECT_EQ(rows(), shown);
}

// The selector reads its rows from the list of saved conversations, which listings replace,
// saves reorder and deletions shrink, also behind the program's back; with the popup open
// its view asks for the rows it shows at any time.
TEST_F(ChatPanelSessionsTest, TheSelectorFollowsTheListWithThePopupOpen) {
  SaveConversations({"one", "two", "three", "four"});
  const auto rows = [this] { return SelectorRows(); };
  const auto listed = [] {
    std::vector<QString> texts = {"＋ 新对话"};
    for (const ChatSession& s : ListSessions()) texts.push_back(SelectorLabel(s));
    return texts;
  };
  Choose(2);  // "three"
  SessionSelector()->showPopup();
  ASSERT_TRUE(PumpUntil([&] { return SessionSelector()->view()->isVisible(); }));

  // Two files go behind the program's back; the listing after the next save finds out.
  const std::vector<ChatSession> before = ListSessions();
  std::filesystem::remove(before.at(3).path);
  std::filesystem::remove(before.at(0).path);
  Exchange("again", "a");
  ASSERT_TRUE(PumpUntil([&] { return SessionSelector()->count() == 3; }));
  EXPECT_EQ(rows(), listed());
  EXPECT_EQ(rows(), (std::vector<QString>{"＋ 新对话", "three  (4)", "two  (2)"}));
  EXPECT_EQ(SessionSelector()->currentIndex(), 1);

  Button("删除")->click();
  EXPECT_EQ(rows(), listed());
  EXPECT_EQ(SessionSelector()->currentIndex(), 0);
  QTest::qWait(50);  // the views paint what they now hold
  EXPECT_TRUE(SessionSelector()->view()->isVisible());
  SessionSelector()->hidePopup();

  const std::vector<QString> shown = rows();
  StartAfresh();
  EXPECT_EQ(rows(), shown);
}

TEST_F(ChatPanelSessionsTest, ATitleHoldingPlaceMarkersShowsAsTyped) {
  Exchange("batch 里 %1 是什么意思", "a1");
  EXPECT_EQ(SessionSelector()->itemText(1), "batch 里 %1 是什么意思  (2)");
}

TEST_F(ChatPanelSessionsTest, SwitchingLoadsAConversationAndKeepsPendingInput) {
  Exchange("one", "first answer");
  Button("新对话")->click();
  Exchange("two", "second answer");
  Type("draft text");

  Choose(2);  // the older conversation
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(panel->Messages()[1].text, "first answer");
  EXPECT_EQ(panel->StatusText(), "已载入 2 条消息");
  EXPECT_EQ(Input()->toPlainText(), "draft text");

  // A later answer rewrites the loaded conversation's own file.
  Exchange("again", "third answer");
  const auto stored = ListSessions();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].messageCount, 4);
  EXPECT_EQ(SessionSelector()->currentIndex(), 1);

  Choose(0);
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_EQ(panel->StatusText(), "新对话已就绪");
}

TEST_F(ChatPanelSessionsTest, AnUnreadableSessionFileLeavesTheConversationAsItWas) {
  Exchange("keep", "me");
  Button("新对话")->click();
  Exchange("broken", "soon");
  const auto stored = ListSessions();
  Button("新对话")->click();
  Exchange("open", "conversation");
  WriteFileBytes(stored[0].path, "[1,2,3]");  // listed earlier, unreadable now

  // The selector still has the row from the last refresh.
  const int row = SessionSelector()->findText("broken  (2)");
  ASSERT_GT(row, 0);
  Choose(row);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.back(), "读取失败|会话文件无法读取。");
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(panel->Messages()[0].text, "open");
}

TEST_F(ChatPanelSessionsTest, SwitchingWhileAReplyStreamsStopsAndSavesItFirst) {
  Exchange("old", "old answer");
  Button("新对话")->click();
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("partial"), DeltaChunk(" rest")}, std::chrono::milliseconds(20000)));
  SendText("streaming");
  ASSERT_TRUE(PumpUntil([&] { return LastReply() == "partial"; }));
  Choose(1);
  EXPECT_FALSE(panel->IsBusy());
  EXPECT_EQ(panel->Messages()[1].text, "old answer");
  bool found = false;
  for (const auto& s : ListSessions()) {
    std::vector<ChatMessage> msgs;
    ASSERT_TRUE(LoadSessionMessages(s, msgs));
    if (msgs[0].text == "streaming") {
      found = true;
      EXPECT_EQ(msgs[1].text, "partial");
    }
  }
  EXPECT_TRUE(found) << "the stopped reply is saved with its conversation";
}

TEST_F(ChatPanelSessionsTest, DeleteAsksOnceAndRemovesOnlyOnYes) {
  Button("删除")->click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "删除|当前还没有已保存的会话。");

  Exchange("to delete", "answer");
  dialogs.answer = QMessageBox::No;
  Button("删除")->click();
  EXPECT_EQ(dialogs.shown.back(), "删除会话|确定删除当前会话「to delete」？该操作会移除磁盘上的会话文件。");
  EXPECT_EQ(ListSessions().size(), 1u);
  EXPECT_EQ(panel->Messages().size(), 2u);

  dialogs.answer = QMessageBox::Yes;
  Button("删除")->click();
  EXPECT_TRUE(ListSessions().empty());
  EXPECT_TRUE(panel->Messages().empty());
  EXPECT_EQ(SessionSelector()->count(), 1);
  EXPECT_EQ(panel->StatusText(), "新对话已就绪");
}

TEST_F(ChatPanelSessionsTest, DeletingWhileAReplyStreamsEndsTheRequest) {
  Exchange("saved", "first");
  server.SetResponse(
      ScriptedResponse::Sse({DeltaChunk("partial"), DeltaChunk(" rest")}, std::chrono::milliseconds(20000)));
  SendText("more");
  ASSERT_TRUE(PumpUntil([&] { return LastReply() == "partial"; }));
  Button("删除")->click();
  EXPECT_FALSE(panel->IsBusy());
  EXPECT_TRUE(Button("发送")->isEnabled());
  EXPECT_TRUE(ListSessions().empty());
}

TEST_F(ChatPanelSessionsTest, ExportAndImportRoundTrip) {
  Button("导出")->click();
  EXPECT_EQ(dialogs.shown.back(), "导出|当前会话为空。");

  Exchange("exported question", "exported answer");
  TempDir out;
  dialogs.saveFile = QString::fromStdString(out.File("chat.json"));
  QSignalSpy notices(panel.get(), &ChatPanel::Notice);
  Button("导出")->click();
  EXPECT_EQ(dialogs.proposedSave, QDir::homePath() + "/exported questio….json") << "named after its title";
  EXPECT_EQ(dialogs.offeredFirst, "JSON 文件 (*.json)");
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices[0][0].toString(), "已导出：" + dialogs.saveFile);
  EXPECT_EQ(panel->StatusText(), "已导出会话");
  const auto exported = nlohmann::json::parse(ReadFileBytes(out.File("chat.json")));
  EXPECT_EQ(exported["messages"].size(), 2u);

  dialogs.saveFile = QString::fromStdString(out.File("no/such/folder/chat.json"));
  Button("导出")->click();
  EXPECT_EQ(dialogs.shown.back(), "导出失败|写入文件失败。");

  // Import: the panel continues on the copy the store wrote; no second copy appears.
  Button("新对话")->click();
  dialogs.openFile = QString::fromStdString(out.File("chat.json"));
  Button("导入")->click();
  EXPECT_EQ(panel->StatusText(), "已导入 2 条消息");
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_EQ(panel->Messages()[1].text, "exported answer");
  EXPECT_FALSE(panel->IsDirty());
  const auto stored = ListSessions();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(SessionSelector()->currentIndex(), 1);
  EXPECT_EQ(panel->CurrentSession().path, stored[0].path);

  WriteFileBytes(out.File("bad.json"), "{\"title\":\"x\"}");
  dialogs.openFile = QString::fromStdString(out.File("bad.json"));
  Button("导入")->click();
  EXPECT_EQ(dialogs.shown.back(), "导入失败|文件格式不是 Kestrane 会话 JSON。");
  EXPECT_EQ(panel->Messages().size(), 2u);
}

TEST_F(ChatPanelSessionsTest, ExportWritesMarkdownByTypedSuffixOrChosenType) {
  const QString json = "JSON 文件 (*.json)";
  const QString markdown = "Markdown 文件 (*.md)";
  Exchange("问题", "**答**");
  const std::string kMarkdownText = "# 问题\n\n### 用户\n\n问题\n\n### AI\n\n**答**\n";
  TempDir out;
  const struct {
    const char* typed;
    QString chosenType;
    const char* written;  // the file that appears
    bool asMarkdown;
  } cases[] = {
      {"a.md", json, "a.md", true},  // the typed suffix wins over the type left chosen
      {"b", markdown, "b.md", true},         {"c", json, "c.json", false},
      {"d.json", markdown, "d.json", false}, {"e.MARKDOWN", json, "e.MARKDOWN", true},
      {"f.txt", markdown, "f.txt", true},  // a suffix of the user's own keeps the chosen type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs.saveFile = QString::fromStdString(out.File(c.typed));
    dialogs.chosenType = c.chosenType;
    QSignalSpy notices(panel.get(), &ChatPanel::Notice);
    Button("导出")->click();
    EXPECT_EQ(dialogs.offeredTypes, json + ";;" + markdown);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), "已导出：" + QString::fromStdString(out.File(c.written)));
    const std::string written = ReadFileBytes(out.File(c.written));
    if (c.asMarkdown) {
      EXPECT_EQ(written, kMarkdownText);
    } else {
      EXPECT_EQ(nlohmann::json::parse(written)["messages"].size(), 2u);
    }
  }

  // The next export offers the type used last, with a name to match.
  dialogs.saveFile.clear();
  Button("导出")->click();
  EXPECT_EQ(dialogs.offeredFirst, markdown);
  EXPECT_EQ(dialogs.proposedSave, QDir::homePath() + "/问题.md");

  dialogs.saveFile = QString::fromStdString(out.File("no/such/folder/chat.md"));
  Button("导出")->click();
  EXPECT_EQ(dialogs.shown.back(), "导出失败|写入文件失败。");
}

TEST_F(ChatPanelSessionsTest, AFailedSaveIsShownAndRetriedByTheNextAction) {
  const struct {
    const char* what;
    bool savedBefore;    // the conversation already has its file
    bool retryByAnswer;  // else by starting a new conversation
  } cases[] = {
      {"new conversation, next answer", false, true},
      {"new conversation, new conversation", false, false},
      {"stored conversation, next answer", true, true},
      {"stored conversation, new conversation", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RepairChatsFolder();
    Button("新对话")->click();
    if (c.savedBefore) Exchange("first", "stored");

    BreakChatsFolder();
    QSignalSpy notices(panel.get(), &ChatPanel::Notice);
    Exchange("lost?", "not yet");
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), kNotSavedNotice);
    EXPECT_EQ(panel->StatusText(), "完成，但会话未能保存");
    EXPECT_TRUE(panel->IsDirty());
    EXPECT_TRUE(panel->CurrentSession().path.empty() || c.savedBefore);

    RepairChatsFolder();
    if (c.retryByAnswer) {
      Exchange("again", "saved now");
    } else {
      Button("新对话")->click();
    }
    const auto stored = ListSessions();
    ASSERT_EQ(stored.size(), 1u);
    std::vector<ChatMessage> onDisk;
    ASSERT_TRUE(LoadSessionMessages(stored[0], onDisk));
    EXPECT_TRUE(
        std::any_of(onDisk.begin(), onDisk.end(), [](const ChatMessage& m) { return m.text == "not yet"; }));
    EXPECT_EQ(notices.count(), 1);
  }
}

TEST_F(ChatPanelSessionsTest, StoppingWithAFailedSaveSaysSo) {
  BreakChatsFolder();
  auto slow = ScriptedResponse::Sse({DeltaChunk("late")});
  slow.delayBeforeHeaders = std::chrono::milliseconds(20000);
  server.SetResponse(slow);
  SendText("stop me");
  ASSERT_TRUE(server.WaitForRequests(1));
  QSignalSpy notices(panel.get(), &ChatPanel::Notice);
  Button("停止")->click();
  EXPECT_EQ(panel->StatusText(), "已停止，但会话未能保存");
  EXPECT_EQ(notices.count(), 1);
  EXPECT_TRUE(panel->IsDirty());
}

TEST_F(ChatPanelSessionsTest, AnImportWhoseCopyFailsIsKeptAndSavedLater) {
  TempDir out;
  WriteFileBytes(out.File("in.json"),
                 R"({"messages":[{"user":true,"text":"外来问题"},{"text":"外来回答"}]})");
  BreakChatsFolder();
  dialogs.openFile = QString::fromStdString(out.File("in.json"));
  QSignalSpy notices(panel.get(), &ChatPanel::Notice);
  Button("导入")->click();
  EXPECT_EQ(panel->StatusText(), "已导入 2 条消息，但未能保存");
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices[0][0].toString(), kNotSavedNotice);
  ASSERT_EQ(panel->Messages().size(), 2u);
  EXPECT_TRUE(panel->CurrentSession().path.empty());
  EXPECT_TRUE(panel->IsDirty());

  // Leaving the conversation saves it.
  RepairChatsFolder();
  Button("新对话")->click();
  const auto stored = ListSessions();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, "外来问题");
  EXPECT_NE(stored[0].id.find("-import"), std::string::npos);
}

TEST_F(ChatPanelSessionsTest, AStoredEmptyReplyDoesNotLockThePanel) {
  ChatSession s;
  s.id = "20260101-000000";
  s.path = SessionFilePath(s.id);
  std::vector<ChatMessage> msgs(2);
  msgs[0].user = true;
  msgs[0].text = "q";
  ASSERT_TRUE(SaveSession(s, msgs));
  Exchange("fresh", "answer");  // the list read again after its save finds the file
  ASSERT_TRUE(PumpUntil([&] { return SessionSelector()->findText("q  (2)") > 0; }));
  const int row = SessionSelector()->findText("q  (2)");
  Choose(row);
  EXPECT_FALSE(panel->IsBusy());
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("now answered")}));
  SendText("follow-up");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LastReply(), "now answered");
}

}  // namespace
}  // namespace ks::test
