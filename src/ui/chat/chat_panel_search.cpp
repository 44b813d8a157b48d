// The search over every stored conversation, and opening what it found.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "render/message_bubble.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/lazy_message_list.h"
#include "ui/chat/list_follower.h"
#include "ui/chat/session_binding.h"
#include "ui/search/search_hit_view.h"
#include "ui/search/session_search_box.h"

namespace ks {

namespace {

// Long enough to find the mark after the jump, short enough not to linger as noise.
constexpr int kMarkShownMs = 8000;
// Space kept above a message brought into view, so it does not stick to the edge.
constexpr int kRevealMarginPx = 12;
// A bubble built for the jump is shown, and gets its place, a few turns of the loop later.
constexpr int kRevealTries = 50;
constexpr int kRevealRetryMs = 10;
// Text blocks settle their heights once more after they were shown.
constexpr int kSettleAgainMs = 120;

// The last widget inside `row` that Tab stops at, in the window's Tab order.
QWidget* LastTabStopIn(QWidget* row) {
  QWidget* last = nullptr;
  for (QWidget* w = row->nextInFocusChain(); w != row && row->isAncestorOf(w); w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) last = w;
  }
  return last;
}

}  // namespace

// Most starts never search, and the box with its field, list and worker costs start-up a
// noticeable part of building the panel.
void ChatPanel::BuildSearch(QVBoxLayout* layout) {
  searchLayout = layout;
  searchSlot = layout->count();
  markTimer = new QTimer(this);
  markTimer->setSingleShot(true);
  markTimer->setInterval(kMarkShownMs);
  connect(markTimer, &QTimer::timeout, this, &ChatPanel::ClearSearchMark);
}

SessionSearchBox* ChatPanel::SearchBox() {
  if (searchBox) return searchBox;
  searchBox = new SessionSearchBox(this);
  searchBox->hide();
  connect(searchBox, &SessionSearchBox::HitChosen, this, &ChatPanel::OpenSearchHit);
  connect(searchBox, &SessionSearchBox::Closed, this, &ChatPanel::FocusInput);
  searchLayout->insertWidget(searchSlot, searchBox);
  // Tab reaches it right after the row above it, as if it had been built with the panel.
  QWidget* above = searchSlot > 0 ? searchLayout->itemAt(searchSlot - 1)->widget() : nullptr;
  if (QWidget* last = above ? LastTabStopIn(above) : nullptr) {
    QWidget::setTabOrder(last, searchBox->Field());
    QWidget::setTabOrder(searchBox->Field(), searchBox->Results());
  }
  return searchBox;
}

void ChatPanel::OpenSearch() { SearchBox()->Open(); }

int ChatPanel::SavedRowOf(const std::string& path) const {
  const std::vector<ChatSession>& saved = session->Saved();
  const auto it =
      std::find_if(saved.begin(), saved.end(), [&](const ChatSession& s) { return s.path == path; });
  return it == saved.end() ? -1 : static_cast<int>(it - saved.begin()) + 1;
}

void ChatPanel::OpenSearchHit(const SessionSearchHit& hit) {
  ClearSearchMark();
  int row = SavedRowOf(hit.path);
  if (row < 0) {
    // Saved after the list was last read.
    RefreshSessionList(RowOfCurrent());
    row = SavedRowOf(hit.path);
  }
  if (row < 0) {
    statusLabel->setText("这个对话已经不在了");
    return;
  }
  SwitchSession(row);
  if (!session->IsStored() || session->Current().path != hit.path) return;  // the user was told why
  if (hit.messageIndex < 0 || static_cast<size_t>(hit.messageIndex) >= Messages().size()) return;
  MessageBubble* bubble = list->BubbleAt(static_cast<size_t>(hit.messageIndex));
  if (!bubble) return;
  bubble->MarkText(TextsOfHit(hit).match);
  markedBubble = bubble;
  markTimer->start();
  follower->ShowInView(bubble, kRevealMarginPx);
  RevealSearchMark(kRevealTries, true);
}

void ChatPanel::RevealSearchMark(int triesLeft, bool settleAgain) {
  MessageBubble* bubble = markedBubble;
  if (!bubble) return;
  if (!bubble->isVisible()) {
    if (triesLeft > 0) {
      QTimer::singleShot(kRevealRetryMs, this,
                         [this, triesLeft, settleAgain] { RevealSearchMark(triesLeft - 1, settleAgain); });
    }
    return;
  }
  // A message taller than the view is held so that its mark, not its top, is in view.
  const int view = scrollArea->viewport()->height();
  const QRect mark = bubble->FirstMarkRect();
  int offset = kRevealMarginPx;
  if (!mark.isNull() && mark.bottom() + kRevealMarginPx > view) offset = view / 3 - mark.top();
  follower->ShowInView(bubble, offset);
  if (settleAgain) {
    QTimer::singleShot(kSettleAgainMs, this, [this] { RevealSearchMark(0, false); });
  }
}

void ChatPanel::ClearSearchMark() {
  markTimer->stop();
  if (markedBubble) markedBubble->MarkText(QString());
  markedBubble = nullptr;
}

}  // namespace ks
