// The Tab order through the message list. Bubbles are built long after the controls around
// the list, and older ones after newer ones as the list scrolls up, so Qt's own order (the
// order of creation) would put them last in the window, out of order. Inside the list the
// panel decides: the list itself, then each message with its actions and whatever else in
// it takes the keyboard, oldest first, then on to the input area.
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "render/message_bubble.h"
#include "ui/chat/chat_panel.h"
#include "ui/chat/empty_chat_hint.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"

namespace ks {

namespace {

bool TakesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr && w->isVisible() && w->isEnabled();
}

}  // namespace

std::vector<QWidget*> ChatPanel::ListTabStops() const {
  std::vector<QWidget*> stops{scrollArea};
  // The first-start hint stands in the empty list.
  if (emptyHint->isVisible()) {
    for (QWidget* w : emptyHint->findChildren<QWidget*>()) {
      if (TakesTab(w)) stops.push_back(w);
    }
  }
  for (MessageBubble* bubble : list->BuiltBubbles()) {
    if (!bubble->isVisible()) continue;
    stops.push_back(bubble);
    const QWidget* actions = bubble->Actions();
    if (actions) {
      for (QWidget* w : actions->findChildren<QWidget*>()) {
        if (TakesTab(w)) stops.push_back(w);
      }
    }
    for (QWidget* w : bubble->findChildren<QWidget*>()) {
      if (TakesTab(w) && !(actions && actions->isAncestorOf(w))) stops.push_back(w);
    }
  }
  return stops;
}

QWidget* ChatPanel::FirstStopBelowList() const {
  if (cancelEditButton->isVisible()) return cancelEditButton;
  return input;
}

bool ChatPanel::focusNextPrevChild(bool next) {
  QWidget* focus = QApplication::focusWidget();
  const std::vector<QWidget*> stops = ListTabStops();
  const auto at = std::find(stops.begin(), stops.end(), focus);
  QWidget* target = nullptr;
  if (at != stops.end()) {
    if (next) {
      target = at + 1 != stops.end() ? *(at + 1) : FirstStopBelowList();
    } else if (at != stops.begin()) {
      target = *(at - 1);
    }
  } else if (!next && focus == FirstStopBelowList()) {
    target = stops.back();
  }
  // Everywhere else Qt's own order holds: the panel's controls were made in the order they
  // are read.
  if (target == nullptr) return QWidget::focusNextPrevChild(next);
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace ks
