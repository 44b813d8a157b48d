/*
 * Checks the main window as a whole: how it is built, what it tells the user at start, how it
 * repaints under the pointer and what closing it asks and writes. The start-up tests put a
 * configuration into the temporary home before they build the window, then run the event loop
 * until the notice appears. The closing tests script the notepad's dialogs, so that close()
 * returns without a user. The last test needs no window and checks the texts about the program
 * itself.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <filesystem>

#include "ui/dock/dock_bar.h"
#include "ui/notepad/notepad_panel.h"
#include "ui/window/about_text.h"
#include "ui/window/notice_toast.h"
#include "window_fixture.h"

namespace ks {
namespace {

using MainWindowTest = test::WindowTest;

TEST_F(MainWindowTest, BuildsTheDarkRootWithItsTitleRow) {
  MainWindow w;
  EXPECT_EQ(w.windowTitle(), "Kestrane");
  EXPECT_TRUE(w.acceptDrops());
  ASSERT_NE(w.centralWidget(), nullptr);
  EXPECT_EQ(w.centralWidget()->objectName(), "Root");
  EXPECT_TRUE(w.centralWidget()->testAttribute(Qt::WA_StyledBackground));
  bool titleFound = false;
  for (auto* label : w.findChildren<QLabel*>()) titleFound |= label->text() == "Kestrane";
  EXPECT_TRUE(titleFound);
  w.show();
  // Checked after show(), because a child of a window that is not shown is never visible and the
  // check would pass without meaning.
  EXPECT_FALSE(w.statusBar()->isVisible());
}

// Counts the paints one widget receives.
class PaintCount : public QObject {
 public:
  // Only watches the widget and does not own it. Paints of child widgets go to the children and
  // are not counted here.
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so the widget still paints and behaves as it would
    // without the counter.
    return false;
  }
};

// The cards look the same with the pointer over them; only the handle between them lights
// up. At start-up the pointer often rests where the window appears, and a repaint of every
// card then would wait on the display for the first frame.
TEST_F(MainWindowTest, ThePointerComingOverTheCardsRepaintsOnlyTheHandle) {
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The first paints have to be over before the counters are attached, or they would be counted as
  // a reaction to the pointer.
  QTest::qWait(50);
  QWidget* left = w.Splitter()->widget(0);
  QWidget* right = w.Splitter()->widget(1);
  // Handle 1 lies between the two cards. QSplitter also has a handle 0 before the first widget,
  // which is always hidden.
  QWidget* handle = w.Splitter()->handle(1);
  PaintCount leftPaints(left), rightPaints(right), handlePaints(handle);
  QWidget* notepadText = right->findChild<QPlainTextEdit*>()->viewport();
  // The pointer first enters the right card and then goes on to the handle, so both entering and
  // leaving a card are covered before the counts are read.
  QTest::mouseMove(notepadText, notepadText->rect().center());
  QTest::qWait(50);
  QTest::mouseMove(handle, handle->rect().center());
  QTest::qWait(50);
  EXPECT_TRUE(handle->underMouse());
  // At least one paint, not exactly one: the number of repaints needed to light up the handle is
  // not fixed, whereas the cards must get none.
  EXPECT_GE(handlePaints.paints, 1) << "the handle did not light up";
  EXPECT_EQ(leftPaints.paints, 0);
  EXPECT_EQ(rightPaints.paints, 0);
}

// A config.json that cannot be read has been moved aside by the time the window is built;
// the user is told once where it is.
TEST_F(MainWindowTest, TellsOnceWhereTheUnreadableConfigurationWasKept) {
  std::filesystem::create_directories(home.AppDir());
  // The comma after the last profile makes this invalid JSON.
  test::WriteFileBytes(home.AppDir() + "/config.json", R"({"profiles":[{"api_key":"sk-mine"},]})");
  const auto noticeOf = [](const MainWindow& w) { return w.findChild<QMessageBox*>("KeptConfigNotice"); };
  {
    MainWindow w;
    w.show();
    ASSERT_TRUE(test::WaitUntil([&] { return noticeOf(w) && noticeOf(w)->isVisible(); }));
    const QString text = noticeOf(w)->text();
    // Only the start of the name is compared, because something that this test does not know
    // follows the last hyphen.
    EXPECT_TRUE(text.contains(QString::fromStdString(home.AppDir() + "/config.json.unreadable-")))
        << text.toStdString();
    EXPECT_EQ(noticeOf(w)->windowTitle(), "配置文件无法读取");
    EXPECT_TRUE(w.isEnabled());  // window-modal, no nested event loop: the test goes on
  }
  MainWindow again;
  again.show();
  // An absent notice cannot be waited for, so events run for a while to give a late one the chance
  // to appear. The broken file was moved aside at the first start, so the second start has nothing
  // to report.
  test::RunEventsFor(50);
  EXPECT_EQ(noticeOf(again), nullptr);
}

// Keys kept in the keyring while no keyring answers: the user is told, the file is left as
// it is and the keys stay in the keyring for the next start.
TEST_F(MainWindowTest, SaysSoWhenTheKeyringDoesNotAnswerAtStart) {
  test::ScopedEnv env;
  // The path lies in the temporary home and nothing listens there, so a connection to the session
  // bus fails whatever the desktop offers. The variable has to be set before the window is built.
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.Root() + "/no-bus-here");
  std::filesystem::create_directories(home.AppDir());
  // The profile has an empty key but an id for the keyring, so its key can only come from there.
  const std::string file = R"({"active_profile":0,"api_key":"","keys_in_keyring":true,)"
                           R"("profiles":[{"name":"工作","api_key":"","keyring_id":"abc"}]})";
  test::WriteFileBytes(home.AppDir() + "/config.json", file);
  MainWindow w;
  w.show();
  const QString said = "系统钥匙串没有响应，API Key 这次读不到；钥匙串里的密钥不会被改动";
  EXPECT_TRUE(test::WaitUntil([&] {
    // Looks through all notices, as the window may hold more than one, and accepts only the
    // visible one with this text.
    for (auto* toast : w.findChildren<NoticeToast*>()) {
      if (toast->isVisible() && toast->text() == said) return true;
    }
    return false;
  }));
  // Compared byte by byte: even writing the same settings in another layout would fail here.
  EXPECT_EQ(test::ReadFileBytes(home.AppDir() + "/config.json"), file);
}

TEST_F(MainWindowTest, WithoutALayoutFileOpensWithTheDefaults) {
  MainWindow w;
  w.show();
  EXPECT_EQ(w.size(), QSize(1440, 920));
  EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"}));
  const QList<int> sizes = w.Splitter()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_GE(sizes[0], 320);
  EXPECT_GE(sizes[1], 320);
  EXPECT_GT(sizes[0], sizes[1]) << "the chat card gets the larger share";
  for (QWidget* card : w.Cards()) EXPECT_TRUE(card->isVisible());
  EXPECT_TRUE(w.HiddenIds().isEmpty());
  ASSERT_NE(w.Dock(), nullptr);
  EXPECT_EQ(w.Dock()->parentWidget(), &w);
  EXPECT_EQ(MainWindow::LayoutIniPath().toStdString(), LayoutFile());
}

TEST_F(MainWindowTest, CardsAreBuiltForTheStyleSheetAndTheDrag) {
  MainWindow w;
  // The titles follow the default order of the cards, so the index below serves both the cards and
  // their titles.
  const char* const titles[] = {"对话", "记事本"};
  ASSERT_EQ(w.Cards().size(), 2);
  ASSERT_EQ(w.Heads().size(), 2);
  for (int i = 0; i < 2; ++i) {
    QWidget* card = w.Cards()[i];
    QWidget* head = w.Heads()[i];
    EXPECT_EQ(card->objectName(), "ModuleCard");
    EXPECT_EQ(head->objectName(), "ModuleHead");
    EXPECT_EQ(head->parentWidget(), card);
    // The head carries its card as a property, stored as a QWidget pointer. Reading it with
    // another type would give null.
    EXPECT_EQ(head->property("card").value<QWidget*>(), card);
    EXPECT_EQ(card->findChild<QLabel*>("ModuleTitle")->text(), QString::fromUtf8(titles[i]));
    EXPECT_EQ(CloseButtonOf(card)->text(), QString::fromUtf8("×"));
    EXPECT_EQ(CloseButtonOf(card)->toolTip(), QString::fromUtf8("隐藏此模块"));
  }
  EXPECT_EQ(w.CardById("notepad"), w.Cards()[1]);
  // Ids are compared with their case, and an unknown id gives null instead of a card.
  EXPECT_EQ(w.CardById("Notepad"), nullptr);
  EXPECT_EQ(w.Notepad()->parentWidget(), w.Cards()[1]);
  EXPECT_EQ(w.Splitter()->handleWidth(), 9);
  EXPECT_FALSE(w.Splitter()->childrenCollapsible());
}

// Plays the user at the notepad's question when the window closes.
void ScriptCloseAnswer(NotepadPanel* notepad, QMessageBox::StandardButton answer) {
  Dialogs d;
  d.question = [answer](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
    return answer;
  };
  d.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
  d.warning = [](QWidget*, const QString&, const QString&) {};
  notepad->SetDialogs(d);
}

// Only the answer No lets the window close. In the other two cases the closing stops at the
// notepad, and no layout file may appear, because the layout is written only after the question is
// settled.
TEST_F(MainWindowTest, ClosingAsksAboutUnsavedNotepadTextBeforeWritingTheLayout) {
  struct Case {
    const char* what;
    QMessageBox::StandardButton answer;
    bool closes;
  } cases[] = {
      {"cancel keeps the window", QMessageBox::Cancel, false},
      {"yes with the save dialog cancelled keeps the window", QMessageBox::Yes, false},
      {"no closes without saving the text", QMessageBox::No, true},
  };
  for (const auto& c : cases) {
    // Without this a file from an earlier case could hide that the present close wrote none, or
    // wrote one too early.
    std::filesystem::remove(LayoutFile());
    MainWindow w;
    w.show();
    ScriptCloseAnswer(w.Notepad(), c.answer);
    w.Notepad()->Editor()->setPlainText("unsaved");
    EXPECT_EQ(w.close(), c.closes) << c.what;
    EXPECT_EQ(w.isVisible(), !c.closes) << c.what;
    EXPECT_EQ(test::FileExists(LayoutFile()), c.closes) << c.what;
  }
}

TEST_F(MainWindowTest, ClosingWithCleanNotepadWritesAllFourKeys) {
  {
    MainWindow w;
    w.show();
    ASSERT_TRUE(w.close());
  }
  QSettings ini(QString::fromStdString(LayoutFile()), QSettings::IniFormat);
  EXPECT_FALSE(ini.value("layout/hsplit").toByteArray().isEmpty());
  EXPECT_EQ(ini.value("layout/order").toString(), "chat,notepad");
  // An empty value and a missing key would look alike in the next line, so the key's presence is
  // checked separately.
  EXPECT_TRUE(ini.contains("layout/hidden"));
  EXPECT_EQ(ini.value("layout/hidden").toString(), "");
  EXPECT_FALSE(ini.value("layout/geometry").toByteArray().isEmpty());
}

TEST(AboutText, ShowsTheVersionAndTheRealDataFolderInUsersWords) {
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+(\\.\\d+)?$").match(ProgramVersion()).hasMatch())
      << ProgramVersion().toStdString();
  // The path holds two traps. The ampersand has to become &amp; because the result is rich text,
  // and the %1 has to survive, though QString::arg() would take it for a place marker if it were
  // applied after the path was inserted.
  const QString text = AboutRichText("/home/a&b/%1/Kestrane");
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("<b>Kestrane</b>　版本 ") + ProgramVersion() + "<br>"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("「设置」"))) << "tells a new user where to begin";
  EXPECT_TRUE(
      text.endsWith(QString::fromUtf8("配置：/home/a&amp;b/%1/Kestrane/config.json<br>"
                                      "对话：/home/a&amp;b/%1/Kestrane/chats/")));
  for (const char* developerWord : {"Qt", "ImGui", "GLFW", "SSE", "移植"}) {
    EXPECT_FALSE(text.contains(developerWord)) << developerWord;
  }
  // This test has no fixture, so it sets up its own temporary data home before asking for the
  // folder.
  test::ScopedDataHome home;
  EXPECT_EQ(DisplayedDataFolder(), QString::fromStdString(home.AppDir()));
}

}  // namespace
}  // namespace ks
