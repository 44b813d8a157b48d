// The session selector's rows, read from the list of saved conversations: what a refill
// repaints, and that the rows follow the list, also with the popup open.
#include "ui/chat/session_selector_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <memory>

#include "qt_wait.h"

namespace ks::test {
namespace {

// A conversation as the listing gives it; only the title and count are shown.
ChatSession Listed(const std::string& title, std::int64_t messages = 2) {
  ChatSession s;
  s.id = title;
  s.title = title;
  s.path = "/chats/" + title + ".json";
  s.messageCount = messages;
  return s;
}

std::vector<ChatSession> Numbered(int count, const std::string& prefix) {
  std::vector<ChatSession> list;
  for (int i = 0; i < count; ++i) list.push_back(Listed(prefix + std::to_string(i)));
  return list;
}

// Lets every layout and paint that is due happen, without delivering anything else (a
// paint waits for the next turn of the event loop, as it would in the program).
void PaintWhatIsDue() {
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// A shown selector over `saved`, as the chat panel builds it.
struct Selector {
  std::vector<ChatSession> saved;
  std::unique_ptr<QComboBox> combo = std::make_unique<QComboBox>();
  SessionSelectorModel* rows = new SessionSelectorModel(saved, combo.get());

  Selector() {
    combo->setMinimumWidth(220);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setModel(rows);
  }
  void ShowPainted() {
    combo->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(combo.get()));
    RunEventsFor(50);
    PaintWhatIsDue();
  }
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
    return texts;
  }
  // What a selector made afresh from the list shows.
  std::vector<QString> Expected() const {
    std::vector<QString> texts = {"＋ 新对话"};
    for (const ChatSession& s : saved) texts.push_back(SelectorLabel(s));
    return texts;
  }
};

TEST(SessionSelectorModelTest, ARefillRepaintsTheSelectorOnlyWhenWhatItShowsChanges) {
  const std::vector<ChatSession> five = Numbered(5, "旧");
  struct Case {
    const char* what;
    std::vector<ChatSession> before;
    int shownBefore;
    std::vector<ChatSession> after;
    int shownAfter;
    bool repaints;
  };
  const Case cases[] = {
      {"the first listing under the new-conversation row", {}, 0, Numbered(2000, "对话"), 0, false},
      {"a shorter list under the new-conversation row", five, 0, Numbered(2, "新"), 0, false},
      {"the shown conversation keeps its row and text, other rows change around it",
       {Listed("a"), Listed("b"), Listed("c")},
       2,
       {Listed("z"), Listed("b"), Listed("d"), Listed("e"), Listed("f")},
       2,
       false},
      {"the shown conversation keeps its row and text, rows below it go",
       five,
       2,
       {Listed("x"), five[1]},
       2,
       false},
      {"the shown conversation's count changed",
       {Listed("a"), Listed("b")},
       1,
       {Listed("a", 4), Listed("b")},
       1,
       true},
      {"another conversation now has the shown row",
       {Listed("a"), Listed("b")},
       2,
       {Listed("a"), Listed("c")},
       2,
       true},
      {"another row is shown", {Listed("a"), Listed("b")}, 1, {Listed("a"), Listed("b")}, 2, true},
      {"the shown row is gone", five, 4, {Listed("a")}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Selector selector;
    selector.saved = c.before;
    RefillSessionSelector(*selector.combo, *selector.rows, c.shownBefore);
    selector.ShowPainted();
    ASSERT_EQ(selector.combo->currentIndex(), c.shownBefore);

    PaintCounter counter;
    selector.combo->installEventFilter(&counter);
    selector.saved = c.after;
    RefillSessionSelector(*selector.combo, *selector.rows, c.shownAfter);
    PaintWhatIsDue();
    EXPECT_EQ(counter.paints > 0, c.repaints) << counter.paints << " paints";
    EXPECT_EQ(selector.Texts(), selector.Expected());
    const int shown = c.shownAfter < selector.combo->count() ? c.shownAfter : 0;
    EXPECT_EQ(selector.combo->currentIndex(), shown);
  }
}

// The list is replaced, moved and shrunk under the model; the popup's view asks for the
// rows it shows whenever it paints, also between a change and the model being told.
TEST(SessionSelectorModelTest, RowsFollowTheListWithThePopupOpen) {
  Selector selector;
  selector.saved = Numbered(6, "对话");
  RefillSessionSelector(*selector.combo, *selector.rows, 3);
  selector.ShowPainted();
  selector.combo->showPopup();
  QAbstractItemView* popup = selector.combo->view();
  ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }));
  PaintWhatIsDue();

  // A listing with fewer conversations arrives; the popup paints before the model hears.
  selector.saved = Numbered(2, "新");
  popup->viewport()->repaint();
  EXPECT_EQ(selector.combo->itemText(6), "") << "a row past the list has no text";
  RefillSessionSelector(*selector.combo, *selector.rows, 1);
  EXPECT_EQ(selector.Texts(), selector.Expected());
  popup->viewport()->repaint();

  // A save moves the bottom conversation to the top, and then a new one arrives on top.
  std::rotate(selector.saved.begin(), selector.saved.end() - 1, selector.saved.end());
  selector.saved[0].messageCount = 4;
  selector.rows->MoveRow(2, 1);
  EXPECT_EQ(selector.Texts(), selector.Expected());
  selector.saved.insert(selector.saved.begin(), Listed("最新"));
  selector.rows->MoveRow(-1, 1);
  EXPECT_EQ(selector.Texts(), selector.Expected());
  popup->viewport()->repaint();

  // Everything is deleted behind the program's back.
  selector.saved.clear();
  popup->viewport()->repaint();
  RefillSessionSelector(*selector.combo, *selector.rows, 1);
  EXPECT_EQ(selector.Texts(), selector.Expected());
  EXPECT_EQ(selector.combo->currentIndex(), 0);
  EXPECT_EQ(popup->model()->rowCount(), 1);
  EXPECT_TRUE(popup->isVisible());
  selector.combo->hidePopup();
}

}  // namespace
}  // namespace ks::test
