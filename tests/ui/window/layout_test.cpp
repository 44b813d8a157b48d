/*
 * Checks what the window keeps in its layout file: splitter shares, geometry, card order and
 * hidden cards. Most tests write a file first or close one window, then build another and look at
 * what it took over, which stands for a restart within one process. The file has to be in place
 * before the window is built, because the order and the size are already settled then. Other tests
 * hide and restore cards in a running window and follow the dock's buttons, the notice and the
 * file.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include <cstdlib>

#include "ui/chat/chat_panel.h"
#include "ui/dock/dock_bar.h"
#include "ui/window/notice_toast.h"
#include "window_fixture.h"

namespace ks {
namespace {

using test::FlushDeferredDeletes;
using LayoutTest = test::WindowTest;

// Lists the restore buttons, one for each hidden card that exists. Buttons waiting for their
// deferred delete are cleared first, or a card that was just restored would still appear.
QStringList DockButtons(MainWindow& w) {
  FlushDeferredDeletes();
  QStringList titles;
  for (auto* b : w.Dock()->findChildren<QToolButton*>("DockModBtn")) titles << b->text();
  return titles;
}

// A missing key and an empty value both come back as an empty string, so comparing with "" cannot
// tell them apart.
QString Saved(const std::string& file, const char* key) {
  return QSettings(QString::fromStdString(file), QSettings::IniFormat).value(key).toString();
}

TEST_F(LayoutTest, SizesAndGeometrySurviveARestart) {
  QList<int> sizes;
  QRect geometry;
  {
    MainWindow w;
    w.show();
    w.setGeometry(120, 90, 1300, 860);
    // Lets the new geometry reach the splitter before its sizes are set, since a later resize
    // would share out the width again.
    test::RunEventsFor(20);
    w.Splitter()->setSizes({500, 760});
    // The sizes are read back because QSplitter fits the requested numbers to the width it really
    // has; 500 and 760 need not come out as such.
    sizes = w.Splitter()->sizes();
    geometry = w.geometry();
    ASSERT_GT(sizes[1], sizes[0]);
    // Closing writes the layout. The inner scope then destroys this window before the next one is
    // built.
    ASSERT_TRUE(w.close());
  }
  MainWindow again;
  again.show();
  test::RunEventsFor(20);
  EXPECT_EQ(again.geometry(), geometry);
  // The shares come back; the window's own resize may move the handle by a pixel.
  const QList<int> restored = again.Splitter()->sizes();
  ASSERT_EQ(restored.size(), 2);
  EXPECT_NEAR(restored[0], sizes[0], 1);
  EXPECT_NEAR(restored[1], sizes[1], 1);
}

TEST_F(LayoutTest, OrderAndHiddenCardsSurviveARestart) {
  WriteLayout("order=\"notepad,chat\"\n");
  {
    MainWindow w;
    w.show();
    EXPECT_EQ(Order(w), (QStringList{"notepad", "chat"}));
    w.HideCard(w.CardById("chat"));
    ASSERT_TRUE(w.close());
  }
  MainWindow again;
  again.show();
  // The order still names the hidden card, so hiding does not cost a card its place.
  EXPECT_EQ(Order(again), (QStringList{"notepad", "chat"}));
  EXPECT_TRUE(again.CardById("chat")->isHidden());
  EXPECT_FALSE(again.CardById("notepad")->isHidden());
  EXPECT_EQ(again.HiddenIds(), QStringList{"chat"});
  EXPECT_EQ(DockButtons(again), QStringList{QString::fromUtf8("对话")});
}

// An order counts only if it names both cards, each once. The cases break this with a missing id,
// a repeated one, an unknown one, a blank, an empty value and an invalid one, and each falls back
// to the default order.
TEST_F(LayoutTest, AnOrderThatDoesNotNameEveryCardOnceIsIgnored) {
  const char* const orders[] = {
      "order=chat\n",
      "order=\"notepad,chat,chat\"\n",
      "order=\"notepad, chat\"\n",  // the blank belongs to the second id
      "order=\"notepad,nobody\"\n",
      "order=\"notepad,notepad\"\n",
      "order=\"chat,chat\"\n",
      "order=\n",
      "order=@Invalid()\n",
  };
  for (const char* line : orders) {
    WriteLayout(line);
    MainWindow w;
    EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"})) << line;
  }
}

// QSettings reads a bare comma in an ini value as a separator and gives a string list, while the
// quoted form gives one string. The reader has to accept both, or this order would be lost.
TEST_F(LayoutTest, AnOrderEditedByHandWithoutQuotesIsStillRead) {
  WriteLayout("order=notepad,chat\n");
  MainWindow w;
  EXPECT_EQ(Order(w), (QStringList{"notepad", "chat"}));
}

// The unknown id gets no dock button but is written back on closing in its old position, so saving
// does not discard an id that has no card here.
TEST_F(LayoutTest, HiddenIdsWithoutACardHideNothingAndAreKept) {
  WriteLayout("hidden=\"ghost,notepad\"\n");
  MainWindow w;
  w.show();
  EXPECT_TRUE(w.CardById("notepad")->isHidden());
  EXPECT_FALSE(w.CardById("chat")->isHidden());
  EXPECT_EQ(DockButtons(w), QStringList{QString::fromUtf8("记事本")});
  ASSERT_TRUE(w.close());
  EXPECT_EQ(Saved(LayoutFile(), "layout/hidden"), "ghost,notepad");
}

TEST_F(LayoutTest, BothCardsHiddenOffersTwoRestoreButtons) {
  WriteLayout("hidden=\"chat,notepad\"\n");
  MainWindow w;
  w.show();
  EXPECT_TRUE(w.CardById("chat")->isHidden());
  EXPECT_TRUE(w.CardById("notepad")->isHidden());
  EXPECT_EQ(DockButtons(w), (QStringList{QString::fromUtf8("对话"), QString::fromUtf8("记事本")}));
}

TEST_F(LayoutTest, ASmallSavedGeometryIsReplaced) {
  {
    MainWindow w;
    w.show();
    w.resize(700, 500);
    w.SaveLayout();
  }
  // The window is never shown here: the default size already has to be set by the constructor.
  MainWindow again;
  EXPECT_EQ(again.size(), QSize(1440, 920));
}

TEST_F(LayoutTest, ABrokenOrUnreadableFileGivesTheDefaults) {
  // The first text has valid keys with useless values, and its doubled backslashes put escape
  // sequences into the file, not raw bytes. The second is no ini text at all, and its length of 9
  // keeps the zero byte and what follows it.
  const std::string broken[] = {
      "hsplit=@ByteArray(garbage)\ngeometry=@ByteArray(\\0\\x1\\xff)\norder=\"\\xff,\"\nhidden=7\n",
      std::string("\xff\xfe\0\x01[[[=\n", 9),
  };
  for (const auto& content : broken) {
    WriteLayout(content);
    MainWindow w;
    w.show();
    EXPECT_EQ(w.size(), QSize(1440, 920));
    EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"}));
    for (int size : w.Splitter()->sizes()) EXPECT_GE(size, 320);
    EXPECT_FALSE(w.CardById("chat")->isHidden());
    EXPECT_FALSE(w.CardById("notepad")->isHidden());
  }
  // A folder where the file should be: nothing can be read or written, nothing breaks.
  std::filesystem::remove(LayoutFile());
  std::filesystem::create_directories(LayoutFile());
  MainWindow w;
  w.show();
  EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"}));
  EXPECT_TRUE(w.close());
}

TEST_F(LayoutTest, HidingTheLastVisibleCardIsRefused) {
  MainWindow w;
  w.show();
  // With the notepad hidden the chat is the last visible card, so its close button must change
  // nothing and only show the notice.
  w.HideCard(w.CardById("notepad"));
  CloseButtonOf(w.CardById("chat"))->click();
  EXPECT_FALSE(w.CardById("chat")->isHidden());
  EXPECT_EQ(w.HiddenIds(), QStringList{"notepad"});
  auto* toast = w.findChild<NoticeToast*>();
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), QString::fromUtf8("至少保留一个模块"));
  EXPECT_EQ(toast->DurationMs(), 2500);
}

TEST_F(LayoutTest, AHiddenCardComesBackFromTheDockAtItsOldPlace) {
  MainWindow w;
  w.show();
  CloseButtonOf(w.CardById("chat"))->click();
  EXPECT_TRUE(w.CardById("chat")->isHidden());
  // Read while the window is still open, so the value comes from hiding the card and not from
  // closing.
  EXPECT_EQ(Saved(LayoutFile(), "layout/hidden"), "chat") << "hiding writes the file";

  // Makes sure that the size check below counts only live buttons.
  FlushDeferredDeletes();
  auto buttons = w.Dock()->findChildren<QToolButton*>("DockModBtn");
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->toolTip(), QString::fromUtf8("显示 对话"));
  buttons[0]->click();

  EXPECT_FALSE(w.CardById("chat")->isHidden());
  EXPECT_EQ(Order(w), (QStringList{"chat", "notepad"}));
  EXPECT_TRUE(w.HiddenIds().isEmpty());
  EXPECT_TRUE(DockButtons(w).isEmpty());
  EXPECT_EQ(Saved(LayoutFile(), "layout/hidden"), "") << "restoring writes the file";
}

// The saved conversations are listed after the window's first frame, also when the chat
// card starts hidden: bringing it back from the dock then shows the full selector.
TEST_F(LayoutTest, AChatCardHiddenAtStartStillGetsItsConversationsListed) {
  WriteLayout("hidden=\"chat\"\n");
  MainWindow w;
  w.show();
  auto* chat = w.findChild<ChatPanel*>();
  ASSERT_NE(chat, nullptr);
  // Confirms the starting condition: the chat is not on screen, so its own appearance cannot be
  // what triggers the listing.
  ASSERT_TRUE(chat->isHidden() || !chat->isVisible());
  EXPECT_TRUE(test::WaitUntil([&] { return chat->SessionsListed(); }));
}

TEST_F(LayoutTest, RestoringACardSqueezedBelow120PixelsResetsTheShares) {
  MainWindow w;
  w.show();
  test::RunEventsFor(20);
  // Let the splitter squeeze the chat card further than its content would allow.
  w.CardById("chat")->setMinimumWidth(1);
  const QList<int> before = w.Splitter()->sizes();
  // The sum is taken after the first layout, so the requested sizes below fill the splitter
  // exactly and need no scaling.
  const int total = before[0] + before[1];
  w.Splitter()->setSizes({40, total - 40});
  ASSERT_LT(w.Splitter()->sizes()[0], 120);
  // The card is not hidden here. The call still checks the widths, and a share below 120 resets
  // both cards.
  w.RestoreCard("chat");
  const QList<int> reset = w.Splitter()->sizes();
  // The reset gives three fifths to the chat and two fifths to the notepad: a total of 1400
  // becomes 840 and 560. The tolerance of one pixel covers the rounding.
  EXPECT_NEAR(reset[0], total * 3 / 5, 1);
  EXPECT_NEAR(reset[1], total * 2 / 5, 1);

  // Shares of 120 and more are left alone.
  w.Splitter()->setSizes({200, total - 200});
  const QList<int> wide = w.Splitter()->sizes();
  w.RestoreCard("chat");
  EXPECT_EQ(w.Splitter()->sizes(), wide);
}

}  // namespace
}  // namespace ks
