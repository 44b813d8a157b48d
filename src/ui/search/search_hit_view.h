#pragma once

#include <QString>
#include <QStyledItemDelegate>

#include "conversation/session_search.h"

class QListWidgetItem;

namespace ks {

// What a result row shows of one hit: the snippet cut around its match (UTF-16 pieces of
// the UTF-8 snippet), the title and the date.
struct HitTexts {
  QString title;
  QString date;
  QString before;  // the snippet up to the match
  QString match;
  QString after;
  bool titleHit = false;
};

HitTexts TextsOfHit(const SessionSearchHit& hit);
// The local date and time of a session's last save, as a result row shows it.
QString HitDateText(double updated);

// Fills a result row's data from `texts`; the delegate paints it.
void SetHitItemTexts(QListWidgetItem* item, const HitTexts& texts);
// The row's texts back (the match and its surroundings as shown).
HitTexts HitItemTexts(const QListWidgetItem* item);

// Paints a result row in two lines: the title with the date at the right, then the snippet
// with the match in bold in the search-match colour. A title hit marks the match in the
// title and says so on the second line.
class SearchHitDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace ks
