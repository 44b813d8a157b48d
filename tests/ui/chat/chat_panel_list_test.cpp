// A long conversation: its bubbles are built as they come into view, and the list behaves
// as if all of them were there.
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "chat_panel_fixture.h"
#include "conversation/session_store.h"
#include "render/message_bubble.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"

namespace ks::test {
namespace {

constexpr int kLongConversation = 120;

class ChatPanelListTest : public ChatPanelTest {
 protected:
  // Stores a conversation of `count` messages whose texts (and so its title) start with
  // `prefix`.
  static void StoreConversation(int count, const std::string& prefix = "") {
    std::vector<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
      ChatMessage m;
      m.user = i % 2 == 0;
      m.text = prefix + "消息 " + std::to_string(i) + "\n\n" +
               std::string(static_cast<size_t>(80 + (i * 37) % 400), 'x');
      if (i % 10 == 5) m.text += "\n\n```cpp\nint line" + std::to_string(i) + " = 0;\nreturn line;\n```";
      messages.push_back(m);
    }
    ChatSession session;
    ASSERT_TRUE(SaveSession(session, messages));
  }
  // Chooses in the session selector a stored conversation made with `prefix`.
  void Choose(const std::string& prefix) {
    int row = -1;
    for (int i = 1; i < SessionSelector()->count(); ++i) {
      if (SessionSelector()->itemText(i).startsWith(QString::fromStdString(prefix + "消息 0"))) row = i;
    }
    ASSERT_GT(row, 0) << prefix;
    SessionSelector()->setCurrentIndex(row);
    emit SessionSelector()->activated(row);
  }
  // Stores a conversation of `count` messages and opens it in a fresh panel.
  void OpenStored(int count) {
    StoreConversation(count);
    ShowFreshPanel();
    Settle();
    if (beforeOpening) beforeOpening();
    Choose("");
    Settle();
    ASSERT_EQ(static_cast<int>(panel->Messages().size()), count);
  }
  // Waits until the bubbles far from the view have been given back.
  void SettleAndRelease() {
    QTest::qWait(LazyMessageList::kReleaseDelayMs + 100);
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTest::qWait(5);
    }
  }
  std::function<void()> beforeOpening;  // runs in the fresh panel right before the choice
  QScrollBar* Bar() const { return panel->findChild<QScrollArea*>()->verticalScrollBar(); }
  int ViewHeight() const { return panel->findChild<QScrollArea*>()->viewport()->height(); }
  // The bubbles that exist, top to bottom.
  std::vector<MessageBubble*> Bubbles() const {
    auto found = panel->findChildren<MessageBubble*>();
    std::vector<MessageBubble*> bubbles(found.begin(), found.end());
    std::sort(bubbles.begin(), bubbles.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return bubbles;
  }
  // Which message a bubble shows (each stored message starts with its own number).
  int IndexOf(const MessageBubble& bubble) const {
    for (size_t i = 0; i < panel->Messages().size(); ++i) {
      if (panel->Messages()[i].text == bubble.Message().text) return static_cast<int>(i);
    }
    return -1;
  }
  // Selects all text of the first view of kind View in `bubble`.
  template <typename View>
  static bool SelectAllIn(MessageBubble* bubble) {
    View* view = bubble->findChild<View*>();
    if (view == nullptr) return false;
    QTextCursor cursor = view->textCursor();
    cursor.select(QTextCursor::Document);
    view->setTextCursor(cursor);
    return cursor.hasSelection();
  }
  MessageBubble* FirstInView() const {
    for (MessageBubble* b : Bubbles()) {
      if (b->y() + b->height() > Bar()->value()) return b;
    }
    return nullptr;
  }
};

TEST_F(ChatPanelListTest, ALongConversationOpensWithTheNewestBubblesAtTheBottom) {
  OpenStored(kLongConversation);
  const auto bubbles = Bubbles();
  EXPECT_LT(bubbles.size(), static_cast<size_t>(kLongConversation) / 2)
      << "older bubbles wait until they are needed";
  ASSERT_GE(bubbles.size(), 8u);
  EXPECT_EQ(bubbles.back()->Message().text, panel->Messages().back().text);
  EXPECT_EQ(Bar()->value(), Bar()->maximum());
  // What is in view is built: the bubbles reach from the bottom past the top of the view.
  EXPECT_LE(bubbles.front()->y(), Bar()->value());
}

// Opening goes straight to the end of the conversation, also when the first-start hint
// lay over the empty list: a list that passed by the beginning on the way would build
// every bubble it passed (a bubble built a moment ago has no place in the list yet and
// must not be what the view is held on).
// What the list shows in one painted frame of the opening.
struct OpeningFrame {
  int fromBottom = 0;     // how far the view is from the end of the list
  int lastBubbleOut = 0;  // how far the newest bubble reaches past the view's bottom
  int uncovered = 0;      // pixels of the view no bubble covers (placeholders, gaps)
  int builtOutside = 0;   // bubbles built that lie wholly outside the view
  size_t built = 0;       // bubbles built in all
  int foreign = 0;        // bubbles shown of messages the open conversation does not hold
};

// Watches every paint of the list while a conversation opens and settles.
class OpeningFrames : public QObject {
 public:
  OpeningFrames(QScrollArea* area, std::function<std::vector<MessageBubble*>()> bubbles,
                std::function<bool(const MessageBubble&)> belongs = nullptr)
      : area_(area), bubbles_(std::move(bubbles)), belongs_(std::move(belongs)) {
    QApplication::instance()->installEventFilter(this);
  }
  std::vector<OpeningFrame> frames;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget != nullptr && area_->viewport()->isAncestorOf(widget) &&
        (frames.empty() || lastPaintStamp_ != paintStamp_)) {
      Record();
    }
    if (event->type() == QEvent::UpdateRequest) ++paintStamp_;
    return false;
  }

 private:
  // Once per frame: the first paint of the list in that frame.
  void Record() {
    lastPaintStamp_ = paintStamp_;
    const QScrollBar* bar = area_->verticalScrollBar();
    const int top = bar->value();
    const int bottom = top + area_->viewport()->height();
    OpeningFrame frame;
    frame.fromBottom = bar->maximum() - top;
    const auto bubbles = bubbles_();
    frame.built = bubbles.size();
    // The newest shown bubble (those of a conversation closed a moment ago are hidden).
    const auto last = std::find_if(bubbles.rbegin(), bubbles.rend(), [](auto* b) { return b->isVisible(); });
    if (last != bubbles.rend()) frame.lastBubbleOut = std::max(0, (*last)->y() + (*last)->height() - bottom);
    int covered = top;  // the view is covered from its top down to here
    for (MessageBubble* bubble : bubbles) {
      if (!bubble->isVisible()) continue;
      const int y = bubble->y();
      const int end = y + bubble->height();
      if (end <= top || y >= bottom) {
        ++frame.builtOutside;
        continue;
      }
      if (belongs_ && !belongs_(*bubble)) ++frame.foreign;
      // The list's spacing between two bubbles is not a missing bubble.
      if (y > covered + 10) frame.uncovered += y - covered;
      covered = std::max(covered, end);
    }
    frame.uncovered += std::max(0, bottom - std::max(covered, top) - 10);
    frames.push_back(frame);
  }

  QScrollArea* area_;
  std::function<std::vector<MessageBubble*>()> bubbles_;
  std::function<bool(const MessageBubble&)> belongs_;
  int paintStamp_ = 0;
  int lastPaintStamp_ = -1;
};

// A conversation opens at its end: every frame from the first shows the newest message
// whole at the bottom of the view, covered by real bubbles, also while the bubbles above
// are built and settle. The first frame waits only for the bubbles it shows.
TEST_F(ChatPanelListTest, ALongConversationOpensAtTheBottomAndStaysThereWhileItSettles) {
  std::unique_ptr<OpeningFrames> watch;
  beforeOpening = [&] {
    watch = std::make_unique<OpeningFrames>(panel->findChild<QScrollArea*>(), [this] { return Bubbles(); });
  };
  OpenStored(kLongConversation);
  QTest::qWait(200);
  Settle();
  ASSERT_TRUE(watch != nullptr);
  ASSERT_FALSE(watch->frames.empty());
  EXPECT_EQ(watch->frames.front().builtOutside, 0) << "the first frame waited for bubbles it does not show";
  for (size_t i = 0; i < watch->frames.size(); ++i) {
    const OpeningFrame& frame = watch->frames[i];
    EXPECT_EQ(frame.fromBottom, 0) << "frame " << i;
    EXPECT_EQ(frame.lastBubbleOut, 0) << "frame " << i;
    EXPECT_EQ(frame.uncovered, 0) << "frame " << i;
  }
  EXPECT_GT(Bubbles().size(), watch->frames.front().built)
      << "the bubbles above are built after the first frame";
}

// Switching from one long conversation to another: from the first frame on, the view
// shows the chosen conversation's newest messages, and none of the one before.
TEST_F(ChatPanelListTest, SwitchingLongConversationsShowsOnlyTheChosenOne) {
  StoreConversation(kLongConversation, "另一段");
  OpenStored(kLongConversation);
  QTest::qWait(100);
  Settle();
  Bar()->setValue(Bar()->maximum() / 3);  // the first conversation was read back a little
  Settle();
  const auto belongs = [this](const MessageBubble& bubble) {
    return bubble.Message().text.rfind("另一段", 0) == 0;
  };
  OpeningFrames watch(
      panel->findChild<QScrollArea*>(), [this] { return Bubbles(); }, belongs);
  Choose("另一段");
  QTest::qWait(200);
  Settle();
  ASSERT_EQ(panel->Messages().size(), static_cast<size_t>(kLongConversation));
  ASSERT_TRUE(belongs(*Bubbles().back()));
  ASSERT_FALSE(watch.frames.empty());
  for (size_t i = 0; i < watch.frames.size(); ++i) {
    const OpeningFrame& frame = watch.frames[i];
    EXPECT_EQ(frame.foreign, 0) << "frame " << i;
    EXPECT_EQ(frame.fromBottom, 0) << "frame " << i;
    EXPECT_EQ(frame.lastBubbleOut, 0) << "frame " << i;
    EXPECT_EQ(frame.uncovered, 0) << "frame " << i;
  }
  for (MessageBubble* bubble : Bubbles()) EXPECT_TRUE(belongs(*bubble)) << bubble->Message().text;
}

TEST_F(ChatPanelListTest, OpeningALongConversationNeverPassesItsBeginning) {
  constexpr int kVeryLong = 400;
  for (const bool hintShown : {false, true}) {
    SCOPED_TRACE(hintShown ? "the first-start hint was shown" : "a configured profile");
    if (hintShown) config.base_url.clear();
    int lowest = -1;
    beforeOpening = [&] {
      QObject::connect(Bar(), &QScrollBar::valueChanged, [&](int value) {
        if (lowest < 0 || value < lowest) lowest = value;
      });
    };
    OpenStored(kVeryLong);
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_GT(lowest, Bar()->maximum() / 2) << "the list passed by the beginning at " << lowest;
    EXPECT_LT(Bubbles().size(), static_cast<size_t>(kVeryLong) / 10);
  }
}

TEST_F(ChatPanelListTest, ScrollingUpBuildsTheBubblesAboveWithoutMovingWhatIsInView) {
  OpenStored(kLongConversation);
  const size_t builtAtFirst = Bubbles().size();
  for (int step = 0; step < 6; ++step) {
    // A wheel step or two up, as a user reads back.
    QWidget* viewport = panel->findChild<QScrollArea*>()->viewport();
    QWheelEvent up(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    Bar()->setValue(Bar()->value() - ViewHeight() / 2);
    MessageBubble* held = FirstInView();
    ASSERT_NE(held, nullptr);
    const int offset = held->y() - Bar()->value();
    const QString text = QString::fromStdString(held->Message().text);
    Settle();
    ASSERT_EQ(QString::fromStdString(held->Message().text), text);
    EXPECT_EQ(held->y() - Bar()->value(), offset) << "step " << step;
  }
  EXPECT_GT(Bubbles().size(), builtAtFirst);
}

// Reading back should find the bubbles already there: while the loop has nothing else to do,
// the list builds those a few screens above the view, one a turn, and what is in view
// stays exactly where it was.
TEST_F(ChatPanelListTest, BubblesAboveTheViewAreBuiltWhileTheListWaits) {
  // Tall enough that the newest bubbles, always built at once, fill less than those screens.
  beforeOpening = [&] {
    panel->resize(700, 1000);
    Settle();
  };
  OpenStored(kLongConversation);
  ASSERT_TRUE(PumpUntil([&] { return Bar()->value() == Bar()->maximum(); }, 3000));
  QTest::qWait(60);  // the easing has stopped at the bottom
  MessageBubble* held = FirstInView();
  ASSERT_NE(held, nullptr);
  const int offset = held->y() - Bar()->value();
  const int wanted = Bar()->value() - 3 * ViewHeight();
  ASSERT_TRUE(PumpUntil([&] { return Bubbles().front()->y() <= wanted; }, 3000))
      << "built down to " << Bubbles().front()->y() << ", wanted " << wanted;
  Settle();
  EXPECT_EQ(held->y() - Bar()->value(), offset);
  EXPECT_EQ(Bar()->value(), Bar()->maximum());
  EXPECT_LT(Bubbles().size(), static_cast<size_t>(kLongConversation)) << "far-off bubbles still wait";
}

TEST_F(ChatPanelListTest, PagingUpIsNotPulledBackToTheBottom) {
  OpenStored(kLongConversation);
  ASSERT_TRUE(PumpUntil([&] { return Bar()->value() == Bar()->maximum(); }, 3000));
  QTest::qWait(60);  // the easing has stopped at the bottom
  // Clicks on the scroll bar's track above the handle (or Page Up): no wheel, no drag.
  for (int page = 0; page < 8; ++page) {
    Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int value = Bar()->value();
    MessageBubble* held = FirstInView();
    ASSERT_NE(held, nullptr);
    const int offset = held->y() - value;
    Settle();
    EXPECT_EQ(held->y() - Bar()->value(), offset) << "page " << page;
    EXPECT_GE(Bar()->maximum() - Bar()->value(), ViewHeight()) << "page " << page;
  }
}

TEST_F(ChatPanelListTest, AListPagedUpStaysWhereItIsWhenItsSizeChanges) {
  TempDir dir;
  const std::string attachment = dir.File("notes.txt");
  WriteFileBytes(attachment, "x");
  const struct {
    const char* name;
    std::function<void()> pageUp;
    std::function<void()> change;
  } cases[] = {
      {"scroll bar, attachment row", [&] { Bar()->triggerAction(QAbstractSlider::SliderPageStepSub); },
       [&] { panel->AddAttachmentPaths({QString::fromStdString(attachment)}); }},
      {"Page Up, attachment row", [&] { QTest::keyClick(panel->findChild<QScrollArea*>(), Qt::Key_PageUp); },
       [&] { panel->AddAttachmentPaths({QString::fromStdString(attachment)}); }},
      {"scroll bar, lower panel", [&] { Bar()->triggerAction(QAbstractSlider::SliderPageStepSub); },
       [&] { panel->resize(panel->width(), panel->height() - 120); }},
      {"Page Up, taller panel", [&] { QTest::keyClick(panel->findChild<QScrollArea*>(), Qt::Key_PageUp); },
       [&] { panel->resize(panel->width(), panel->height() + 120); }},
  };
  for (const auto& c : cases) {
    OpenStored(8);
    ASSERT_EQ(Bubbles().size(), panel->Messages().size()) << "every bubble built, nothing moves on its own";
    ASSERT_TRUE(PumpUntil([&] { return Bar()->value() == Bar()->maximum(); }, 3000));
    QTest::qWait(60);  // the easing has stopped at the bottom
    c.pageUp();
    c.pageUp();
    const int value = Bar()->value();
    ASSERT_GT(Bar()->maximum() - value, ViewHeight()) << c.name;
    c.change();
    Settle();
    QTest::qWait(60);
    EXPECT_EQ(Bar()->value(), value) << c.name;
  }
}

TEST_F(ChatPanelListTest, ScrollingToTheTopBuildsEveryBubbleInOrder) {
  OpenStored(kLongConversation);
  std::set<int> built;
  // Dragging the scroll bar's handle up to the top, a screen at a time.
  Bar()->setSliderDown(true);
  for (int i = 0; i < 200 && Bar()->value() > 0; ++i) {
    Bar()->setSliderPosition(std::max(0, Bar()->value() - ViewHeight()));
    Settle();
    int previous = -1;
    for (MessageBubble* bubble : Bubbles()) {
      const int index = IndexOf(*bubble);
      ASSERT_GT(index, previous) << "bubbles out of order";
      EXPECT_EQ(bubble->Message().user, panel->Messages()[static_cast<size_t>(index)].user) << index;
      built.insert(index);
      previous = index;
    }
  }
  Bar()->setSliderDown(false);
  EXPECT_EQ(built.size(), static_cast<size_t>(kLongConversation));
}

// A shown bubble's documents and layouts are most of what a long conversation holds: bubbles
// far from the view are given back and built again, at the same height, when they come near.
TEST_F(ChatPanelListTest, BubblesFarFromTheViewAreGivenBackAndBuiltAgainAtTheirHeight) {
  OpenStored(kLongConversation);
  std::map<int, int> heights;  // message → its bubble's height when first seen
  const auto check = [&](const char* where) {
    for (MessageBubble* bubble : Bubbles()) {
      const auto [seen, fresh] = heights.emplace(IndexOf(*bubble), bubble->height());
      if (!fresh) {
        EXPECT_EQ(bubble->height(), seen->second) << where << ", message " << seen->first;
      }
    }
  };
  check("opened");
  const auto scrollTo = [&](int target, const char* where) {
    Bar()->setSliderDown(true);
    for (int i = 0; i < 200 && Bar()->value() != target; ++i) {
      const int step = std::clamp(target - Bar()->value(), -ViewHeight(), ViewHeight());
      Bar()->setSliderPosition(Bar()->value() + step);
      if (i % 8 == 7) {
        // A pause on the way gives back what is far by then; what is in view stays put.
        Settle();
        MessageBubble* held = FirstInView();
        const int offset = held->y() - Bar()->value();
        SettleAndRelease();
        EXPECT_EQ(held->y() - Bar()->value(), offset) << where;
      } else {
        Settle();
      }
      check(where);
    }
    Bar()->setSliderDown(false);
    SettleAndRelease();
    check(where);
  };
  scrollTo(0, "going up");
  ASSERT_EQ(Bar()->value(), 0);
  const int fullHeight = Bar()->maximum();
  const auto bubbles = Bubbles();
  EXPECT_LT(bubbles.size(), static_cast<size_t>(kLongConversation) / 2);
  const auto farBelow = std::count_if(bubbles.begin(), bubbles.end() - 1,
                                      [&](MessageBubble* b) { return b->y() > 5 * ViewHeight(); });
  EXPECT_EQ(farBelow, 0) << "bubbles far below the view were kept";
  EXPECT_EQ(IndexOf(*bubbles.back()), kLongConversation - 1) << "the newest bubble stays";

  scrollTo(fullHeight, "going down");
  EXPECT_EQ(Bar()->maximum(), fullHeight) << "placeholders stand in at their bubbles' heights";
  EXPECT_EQ(Bar()->value(), fullHeight);
  EXPECT_LT(Bubbles().size(), static_cast<size_t>(kLongConversation) / 2);
}

// Rebuilding a bubble would lose what the user selected in it.
TEST_F(ChatPanelListTest, ABubbleWithSelectedTextIsKeptFarFromTheView) {
  const struct {
    const char* name;
    std::function<bool(MessageBubble*)> select;
  } cases[] = {
      {"text", [](MessageBubble* bubble) { return SelectAllIn<QTextEdit>(bubble); }},
      {"code", [](MessageBubble* bubble) { return SelectAllIn<QPlainTextEdit>(bubble); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenStored(kLongConversation);
    QPointer<MessageBubble> selected;
    for (MessageBubble* bubble : Bubbles()) {
      if (IndexOf(*bubble) < kLongConversation - 1 && c.select(bubble)) selected = bubble;
    }
    ASSERT_FALSE(selected.isNull());
    Bar()->setValue(0);
    SettleAndRelease();
    ASSERT_EQ(Bar()->value(), 0);
    ASSERT_FALSE(selected.isNull());
    EXPECT_GT(selected->y(), 5 * ViewHeight());
    EXPECT_LT(Bubbles().size(), static_cast<size_t>(kLongConversation) / 2) << "the others were given back";
  }
}

TEST_F(ChatPanelListTest, AnswersAndRegeneratingWorkInALongConversation) {
  OpenStored(kLongConversation + 1);  // ends with the user's message
  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("第一"), DeltaChunk("个回答")}));
  Button("重新生成")->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(panel->Messages().size(), static_cast<size_t>(kLongConversation + 2));
  EXPECT_EQ(LastReply(), "第一个回答");
  EXPECT_EQ(Bubbles().back()->Message().text, "第一个回答");

  server.SetResponse(ScriptedResponse::Sse({DeltaChunk("again")}));
  // The code blocks in the bubbles are text edits too: type into the input box itself.
  InputEdit* box = nullptr;
  for (QPlainTextEdit* edit : panel->findChildren<QPlainTextEdit*>()) {
    if (auto* input = dynamic_cast<InputEdit*>(edit)) box = input;
  }
  ASSERT_NE(box, nullptr);
  box->setPlainText("one more");
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(WaitIdle());
  Settle();
  const auto bubbles = Bubbles();
  ASSERT_GE(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[bubbles.size() - 2]->Message().text, "one more");
  EXPECT_EQ(bubbles.back()->Message().text, "again");
  EXPECT_TRUE(PumpUntil([&] { return Bar()->value() == Bar()->maximum(); }, 3000));
}

}  // namespace
}  // namespace ks::test
