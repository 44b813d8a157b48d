/*
 * Serves the selector's rows straight from a session list it only refers to: row 0 starts a new
 * conversation and row n stands for list entry n - 1. rows_ is the count Qt has been told of, so
 * it lags behind the list until Refill or MoveRow announces the difference. NoteShown remembers
 * the visible row and its text, which lets Refill leave that row out of its change signals.
 */
#include "ui/chat/session_selector_model.h"

#include <QComboBox>
#include <algorithm>

namespace ks {

namespace {

constexpr int kTitleUnits = 26;

const char kNewSessionRow[] = "＋ 新对话";

}  // namespace

QString SelectorLabel(const ChatSession& session) {
  QString title = session.title.empty() ? QString("未命名") : QString::fromStdString(session.title);
  // The size counts UTF-16 units: 26 stay whole, 30 become the first 26 and the ellipsis.
  if (title.size() > kTitleUnits) title = title.left(kTitleUnits) + "…";
  // One arg() call: a title holding "%1" must not take the count's place.
  return QString("%1  (%2)").arg(title, QString::number(session.messageCount));
}

SessionSelectorModel::SessionSelectorModel(const std::vector<ChatSession>& saved, QObject* parent)
    : QAbstractListModel(parent), saved_(saved) {}

int SessionSelectorModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant SessionSelectorModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
  if (!index.isValid() || index.row() >= rows_) return QVariant();
  // If the list shrank from 5 entries to 3 and Refill has not run yet, rows 4 and 5 answer with
  // nothing instead of reading past its end.
  if (index.row() > 0 && static_cast<size_t>(index.row()) > saved_.size()) return QVariant();
  return Label(index.row());
}

QString SessionSelectorModel::Label(int row) const {
  if (row == 0) return QString(kNewSessionRow);
  return SelectorLabel(saved_[static_cast<size_t>(row - 1)]);
}

void SessionSelectorModel::TellChanged(int first, int last) {
  if (first <= last) emit dataChanged(index(first), index(last), {Qt::DisplayRole, Qt::EditRole});
}

void SessionSelectorModel::Refill(int shown) {
  const int fresh = 1 + static_cast<int>(saved_.size());
  if (rows_ > fresh) {
    beginRemoveRows(QModelIndex(), fresh, rows_ - 1);
    rows_ = fresh;
    endRemoveRows();
  }
  const bool keepsText = shown > 0 && shown < rows_ && shown == shownRow_ && Label(shown) == shownLabel_;
  if (keepsText) {
    TellChanged(1, shown - 1);
    TellChanged(shown + 1, rows_ - 1);
  } else {
    TellChanged(1, rows_ - 1);
  }
  if (rows_ < fresh) {
    beginInsertRows(QModelIndex(), rows_, fresh - 1);
    rows_ = fresh;
    endInsertRows();
  }
  NoteShown(shown);
}

// Rows count the new-conversation entry, so list position n is row n + 1.
void SessionSelectorModel::MoveRow(int from, int to) {
  shownRow_ = -1;  // the rows in between shift; the owner says which one shows next
  if (from > 0 && from < rows_) {
    beginRemoveRows(QModelIndex(), from, from);
    --rows_;
    endRemoveRows();
  }
  // The lower bound keeps row 0 on top; the upper one, taken after the removal, still allows
  // appending at the end.
  to = std::min(std::max(to, 1), rows_);
  beginInsertRows(QModelIndex(), to, to);
  ++rows_;
  endInsertRows();
}

void SessionSelectorModel::NoteShown(int row) {
  if (row < 0 || row >= rows_ || (row > 0 && static_cast<size_t>(row) > saved_.size())) {
    shownRow_ = -1;
    shownLabel_.clear();
    return;
  }
  shownRow_ = row;
  shownLabel_ = Label(row);
}

void RefillSessionSelector(QComboBox& selector, SessionSelectorModel& rows, int selectRow) {
  const int count = 1 + static_cast<int>(rows.ListedCount());
  const int row = selectRow >= 0 && selectRow < count ? selectRow : 0;
  // The earlier blocking state is put back at the end, so a caller that had already blocked the
  // signals keeps them blocked.
  const bool wasBlocked = selector.blockSignals(true);
  rows.Refill(selector.currentIndex() == row ? row : -1);
  selector.setCurrentIndex(row);
  selector.blockSignals(wasBlocked);
  rows.NoteShown(row);
}

}  // namespace ks
