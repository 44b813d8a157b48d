// The search field over the stored conversations: what it lists as the user types, how the
// match is shown, and the keys that move through the hits, open one and close the search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "conversation/session_store.h"
#include "test_env.h"
#include "theme/palette.h"
#include "ui/search/search_hit_view.h"
#include "ui/search/session_search_box.h"

namespace ks {
namespace {

bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// Key by key; Chinese comes in through the input method, a committed piece at a time.
void TypeInto(QLineEdit* field, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(field, c.toLatin1());
    else field->insert(c);
  }
}

ChatMessage Message(bool user, const std::string& text) {
  ChatMessage m;
  m.user = user;
  m.text = text;
  return m;
}

class SessionSearchBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Store({Message(true, "怎么煮鸡蛋"), Message(false, "先把水烧开，再放Egg煮七分钟。")});
    Store({Message(true, "Hiking ideas"), Message(false, "The hills turn 红叶 red; go early.")});
    box.resize(600, 400);
    box.show();
    box.Open();
  }
  void Store(const std::vector<ChatMessage>& messages) {
    ChatSession session;
    ASSERT_TRUE(SaveSession(session, messages));
    paths.push_back(session.path);
  }
  // Types as a user does, one key at a time, and waits for the search to answer.
  bool TypeAndWait(const QString& text) {
    box.Field()->clear();
    TypeInto(box.Field(), text);
    return PumpUntil([&] { return box.Results()->isVisible() || !box.NothingFoundText().isEmpty(); });
  }
  HitTexts Row(int row) const { return HitItemTexts(box.Results()->item(row)); }

  test::ScopedDataHome home;
  std::vector<std::string> paths;  // the stored sessions, oldest first
  SessionSearchBox box;
};

TEST_F(SessionSearchBoxTest, TypingListsTheHitsWithTheMatchCutOutOfTheSnippet) {
  const struct {
    const char* query;
    int session;       // index into `paths`
    int messageIndex;  // -1: the title
    const char* before;
    const char* match;
    const char* after;
  } cases[] = {
      // Latin letters in either case, after Chinese text: the match's UTF-8 offsets become
      // the right characters.
      {"egg", 0, 1, "先把水烧开，再放", "Egg", "煮七分钟。"},
      {"红叶", 1, 1, "The hills turn ", "红叶", " red; go early."},
      {"HIKING", 1, -1, "", "Hiking", " ideas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_TRUE(TypeAndWait(QString::fromUtf8(c.query)));
    ASSERT_FALSE(box.Hits().empty());
    EXPECT_EQ(box.Hits()[0].path, paths[static_cast<size_t>(c.session)]);
    EXPECT_EQ(box.Hits()[0].messageIndex, c.messageIndex);
    const HitTexts shown = Row(0);
    EXPECT_EQ(shown.before, QString::fromUtf8(c.before));
    EXPECT_EQ(shown.match, QString::fromUtf8(c.match));
    EXPECT_EQ(shown.after, QString::fromUtf8(c.after));
    EXPECT_EQ(shown.titleHit, c.messageIndex < 0);
    EXPECT_FALSE(shown.date.isEmpty());
    EXPECT_TRUE(box.NothingFoundText().isEmpty());
  }
}

TEST_F(SessionSearchBoxTest, ANewSearchReplacesTheHitsAndSaysWhenNothingIsFound) {
  ASSERT_TRUE(TypeAndWait("e"));
  EXPECT_GE(box.Hits().size(), 2u);
  ASSERT_TRUE(TypeAndWait("早餐吃什么"));
  EXPECT_TRUE(box.Hits().empty());
  EXPECT_FALSE(box.Results()->isVisible());
  EXPECT_EQ(box.NothingFoundText(), "没有找到“早餐吃什么”");

  // Emptied, the field shows neither hits nor the message.
  box.Field()->clear();
  EXPECT_FALSE(box.Results()->isVisible());
  EXPECT_TRUE(box.NothingFoundText().isEmpty());
}

TEST_F(SessionSearchBoxTest, TheHitsAnswerTheWholeTypedTextNotAPrefix) {
  // "e" alone finds both conversations; only the first has "egg".
  ASSERT_TRUE(TypeAndWait("egg"));
  QTest::qWait(400);  // answers to older text would have arrived by now
  ASSERT_EQ(box.Hits().size(), 1u);
  EXPECT_EQ(box.Results()->count(), 1);
  EXPECT_EQ(Row(0).match, "Egg");
}

TEST_F(SessionSearchBoxTest, TheMatchIsPaintedInTheSearchColour) {
  ASSERT_TRUE(TypeAndWait("early"));
  const QImage shot = box.Results()->viewport()->grab().toImage();
  const QColor amber = palette::Colour(palette::kSearchMatch);
  int marked = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) marked += shot.pixelColor(x, y) == amber ? 1 : 0;
  }
  EXPECT_GT(marked, 10);
}

TEST_F(SessionSearchBoxTest, ArrowsMoveThroughTheHitsAndEnterChoosesOne) {
  ASSERT_TRUE(TypeAndWait("e"));
  const int count = box.Results()->count();
  ASSERT_GE(count, 3);
  EXPECT_EQ(box.Results()->currentRow(), 0);
  QTest::keyClick(box.Field(), Qt::Key_Up);
  EXPECT_EQ(box.Results()->currentRow(), 0) << "the first hit stays chosen";
  QTest::keyClick(box.Field(), Qt::Key_Down);
  QTest::keyClick(box.Field(), Qt::Key_Down);
  EXPECT_EQ(box.Results()->currentRow(), 2);
  EXPECT_EQ(box.Field()->text(), "e") << "the arrows typed nothing";

  QSignalSpy chosen(&box, &SessionSearchBox::HitChosen);
  QSignalSpy closed(&box, &SessionSearchBox::Closed);
  QTest::keyClick(box.Field(), Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 1);
  const auto hit = chosen[0][0].value<SessionSearchHit>();
  EXPECT_EQ(hit.path, box.Hits()[2].path);
  EXPECT_EQ(hit.messageIndex, box.Hits()[2].messageIndex);
  EXPECT_EQ(closed.size(), 1);
  EXPECT_FALSE(box.isVisible());
}

TEST_F(SessionSearchBoxTest, EnterRightAfterTypingOpensTheFirstHitOfTheWholeText) {
  ASSERT_TRUE(TypeAndWait("e"));  // hits of an older text are listed
  QSignalSpy chosen(&box, &SessionSearchBox::HitChosen);
  TypeInto(box.Field(), "arly");
  QTest::keyClick(box.Field(), Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return !chosen.isEmpty(); }));
  const auto hit = chosen[0][0].value<SessionSearchHit>();
  EXPECT_EQ(hit.path, paths[1]);
  EXPECT_EQ(hit.messageIndex, 1);
  EXPECT_FALSE(box.isVisible());
}

TEST_F(SessionSearchBoxTest, EscapeClosesWithoutChoosing) {
  ASSERT_TRUE(TypeAndWait("egg"));
  QSignalSpy chosen(&box, &SessionSearchBox::HitChosen);
  QSignalSpy closed(&box, &SessionSearchBox::Closed);
  QTest::keyClick(box.Field(), Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(closed.size(), 1);
  EXPECT_TRUE(chosen.isEmpty());

  // Opened again, it shows what it had, with the text ready to be typed over.
  box.Open();
  EXPECT_TRUE(box.Field()->hasSelectedText());
  EXPECT_EQ(box.Field()->text(), "egg");
}

}  // namespace
}  // namespace ks
