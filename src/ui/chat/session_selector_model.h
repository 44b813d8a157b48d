#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

class QComboBox;

#include "conversation/chat_message.h"

namespace ks {

// The text the session selector shows for a saved conversation: its title, cut to fit,
// and how many messages it holds.
QString SelectorLabel(const ChatSession& session);

// The session selector's rows: "＋ 新对话", then one per saved conversation, labelled from
// the list when the selector asks. With thousands of conversations a row per item would
// hold a copy of every label for the whole run, although the selector shows only one row
// (and, with its popup open, a screenful).
//
// The list changes under the model (a listing replaces it, a save moves a row): the owner
// tells the model in the same turn, before the selector can ask again. Until then the model
// answers only for rows the list still has.
class SessionSelectorModel : public QAbstractListModel {
 public:
  SessionSelectorModel(const std::vector<ChatSession>& saved, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // How many conversations the list holds now (the rows may not show them yet).
  size_t ListedCount() const { return saved_.size(); }
  // The list was replaced. The rows both lists have change in place and the rest are
  // removed or added at the end, so the selector repaints only when the row it shows
  // changed: `shown` is the row it shows and goes on showing (-1: none).
  void Refill(int shown);
  // A save moved one conversation from row `from` (-1: it was not listed) to row `to`.
  void MoveRow(int from, int to);
  // The selector shows `row` now.
  void NoteShown(int row);

 private:
  QString Label(int row) const;
  void TellChanged(int first, int last);

  const std::vector<ChatSession>& saved_;
  int rows_ = 1;  // the rows the selector has been told of
  // The row the selector showed when the list last changed, and its text then: a refill
  // that gives it the same text leaves it alone.
  int shownRow_ = -1;
  QString shownLabel_;
};

// Shows the replaced list in `selector` with `selectRow` selected (row 0 when the list has
// no such row); `rows` is the selector's model. The selector repaints only when the row it
// shows changes, or its text.
void RefillSessionSelector(QComboBox& selector, SessionSelectorModel& rows, int selectRow);

}  // namespace ks
