/*
 * Turns typing into background searches and shows the answers as a list the keyboard can walk.
 * Each edit that leaves text in the field restarts a short pause; when it ends, the text goes to
 * the worker and a second timer starts asking for the answer. An answer is shown only while its
 * query still equals the field's text. Keys from the field and the list pass through one event
 * filter, which moves the current row, opens a hit or closes the search.
 */
#include "ui/search/session_search_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/search/search_hit_view.h"
#include "ui/search/search_worker.h"
#include "util/data_paths.h"

namespace ks {

namespace {

// Long enough that a word typed at speed is searched once, short enough to feel immediate.
constexpr int kTypingPauseMs = 120;
constexpr int kPollMs = 16;
// Also the step of PageUp and PageDown, so a page key moves by one full list height.
constexpr int kVisibleRows = 6;

// Left, Right, Home and End are absent, so they keep moving the cursor in the field.
bool IsListKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
  }
}

}  // namespace

SessionSearchBox::SessionSearchBox(QWidget* parent)
    : QFrame(parent), worker_(std::make_unique<SearchWorker>(kMaxHits)) {
  setObjectName("SessionSearch");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  field_ = new QLineEdit(this);
  field_->setPlaceholderText("搜索所有对话的标题和内容");
  field_->setClearButtonEnabled(true);
  // The list gets the same filter below, so the keys act alike whichever of the two has the focus.
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::textChanged, this, &SessionSearchBox::TextEdited);
  column->addWidget(field_);

  results_ = new QListWidget(this);
  results_->setItemDelegate(new SearchHitDelegate(results_));
  results_->setUniformItemSizes(true);
  results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  results_->setSelectionMode(QAbstractItemView::SingleSelection);
  results_->installEventFilter(this);
  results_->hide();
  connect(results_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Choose(results_->row(item)); });
  column->addWidget(results_);

  nothingFound_ = new QLabel(this);
  nothingFound_->setObjectName("ModuleHint");
  nothingFound_->hide();
  column->addWidget(nothingFound_);

  pause_ = new QTimer(this);
  pause_->setSingleShot(true);
  pause_->setInterval(kTypingPauseMs);
  connect(pause_, &QTimer::timeout, this, &SessionSearchBox::StartSearch);
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &SessionSearchBox::TakeAnswer);
}

SessionSearchBox::~SessionSearchBox() = default;

void SessionSearchBox::Open() {
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
  if (!field_->text().isEmpty()) StartSearch();
}

// poll_ is not stopped here: a late answer may still fill the hidden list, but with the flag
// cleared it cannot open a hit.
void SessionSearchBox::Close() {
  pause_->stop();
  chooseWhenAnswered_ = false;
  hide();
  emit Closed();
}

// isVisible() is also false while the whole box is hidden, so a closed search reports an empty
// text.
QString SessionSearchBox::NothingFoundText() const {
  return nothingFound_->isVisible() ? nothingFound_->text() : QString();
}

void SessionSearchBox::TextEdited() {
  // An Enter still waiting was meant for the text before this edit.
  chooseWhenAnswered_ = false;
  if (field_->text().trimmed().isEmpty()) {
    pause_->stop();
    ShowHits({});
    nothingFound_->hide();
    return;
  }
  // Restarts a running pause: keys at 0, 80 and 160 ms give one search, at 280 ms.
  pause_->start();
}

void SessionSearchBox::StartSearch() {
  // Open and Enter come here without waiting for the pause; left running, it would search the same
  // text again.
  pause_->stop();
  if (field_->text().trimmed().isEmpty()) return;
  worker_->Request(ChatsDir(), field_->text().toStdString());
  poll_->start();
}

void SessionSearchBox::TakeAnswer() {
  std::string query;
  std::vector<SessionSearchHit> hits;
  if (!worker_->Take(query, hits)) {
    if (!worker_->Busy()) poll_->stop();
    return;
  }
  if (!worker_->Busy()) poll_->stop();
  // An answer to what the field said a moment ago is dropped: the one to its text follows.
  if (query != field_->text().toStdString()) return;
  // Read before the move below, which leaves `hits` without a dependable content.
  const bool none = hits.empty();
  ShowHits(std::move(hits));
  nothingFound_->setText(QString("没有找到“%1”").arg(field_->text()));
  nothingFound_->setVisible(none);
  if (chooseWhenAnswered_) {
    // Without hits the current row is -1, which Choose ignores, so the box stays open with its
    // message.
    chooseWhenAnswered_ = false;
    Choose(results_->currentRow());
  }
}

// Rows are added in the order of hits_, so row i shows hits_[i]; Choose relies on that.
void SessionSearchBox::ShowHits(std::vector<SessionSearchHit> hits) {
  hits_ = std::move(hits);
  results_->clear();
  for (const SessionSearchHit& hit : hits_) {
    auto* item = new QListWidgetItem(results_);
    SetHitItemTexts(item, TextsOfHit(hit));
  }
  if (!hits_.empty()) results_->setCurrentRow(0);
  results_->setVisible(!hits_.empty());
  FitListHeight();
}

void SessionSearchBox::FitListHeight() {
  // An empty list is hidden and has no row 0 to measure.
  if (hits_.empty()) return;
  const int rows = std::min(static_cast<int>(hits_.size()), kVisibleRows);
  const int rowHeight = results_->sizeHintForRow(0);
  results_->setFixedHeight(rows * rowHeight + 2 * results_->frameWidth() + 2);
}

void SessionSearchBox::MoveCurrent(int step) {
  const int count = results_->count();
  if (count == 0) return;
  // Stops at the ends instead of wrapping: PageDown on row 57 of 60 asks for 63 and gets 59.
  const int row = std::clamp(results_->currentRow() + step, 0, count - 1);
  results_->setCurrentRow(row);
  results_->scrollToItem(results_->item(row));
}

void SessionSearchBox::Choose(int row) {
  if (row < 0 || row >= static_cast<int>(hits_.size())) return;
  // A copy, because slots run by Closed or HitChosen may lead to new hits replacing hits_.
  const SessionSearchHit hit = hits_[static_cast<size_t>(row)];
  Close();
  emit HitChosen(hit);
}

bool SessionSearchBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_ && watched != results_) return QFrame::eventFilter(watched, event);
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
    return QFrame::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // Keypad Enter carries KeypadModifier and must still count; with Shift, Ctrl or Alt the key
  // stays with the widget.
  if (!IsListKey(key->key()) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    return QFrame::eventFilter(watched, event);
  }
  // Escape is taken before the panel's shortcut sees it: here it closes the search and
  // leaves a streaming reply alone.
  if (event->type() == QEvent::ShortcutOverride) {
    // Once accepted, the key comes back as a normal KeyPress, and only then does the switch below
    // act on it.
    event->accept();
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Escape: Close(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (pause_->isActive() || worker_->Busy()) {
        // Typed and sent at once: the first hit of what the field says now is opened.
        chooseWhenAnswered_ = true;
        if (pause_->isActive()) StartSearch();
      } else {
        Choose(results_->currentRow());
      }
      break;
    case Qt::Key_Up: MoveCurrent(-1); break;
    case Qt::Key_Down: MoveCurrent(1); break;
    case Qt::Key_PageUp: MoveCurrent(-kVisibleRows); break;
    case Qt::Key_PageDown: MoveCurrent(kVisibleRows); break;
    default: break;
  }
  return true;
}

}  // namespace ks
