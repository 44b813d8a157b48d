/*
 * Turns a search hit into the pieces of a result row and paints them. TextsOfHit cuts the UTF-8
 * snippet around its match, SetHitItemTexts stores the pieces in the list item under private
 * roles, and SearchHitDelegate reads them by the same roles, so painting does not need the hit
 * itself. paint and sizeHint share the bold line height and the spacing constants; a layout change
 * in one must be matched in the other.
 */
#include "ui/search/search_hit_view.h"

#include <QApplication>
#include <QDateTime>
#include <QListWidgetItem>
#include <QPainter>
#include <algorithm>
#include <string>

#include "theme/palette.h"

namespace ks {

namespace {

// Starts above Qt::UserRole so that these keys cannot collide with Qt's own item roles.
enum Role {
  kTitleRole = Qt::UserRole + 1,
  kDateRole,
  kBeforeRole,
  kMatchRole,
  kAfterRole,
  kTitleHitRole,
};

constexpr int kPaddingX = 10;
constexpr int kPaddingY = 7;
constexpr int kLineGap = 3;
constexpr int kDateGap = 12;

const QColor kDateColour(0x8A, 0x92, 0x9C);
const QColor kSnippetColour(0xB8, 0xBE, 0xC6);
const QColor kTitleColour(0xE6, 0xE9, 0xED);

// Offsets and lengths count bytes, so the cut must come before the conversion to UTF-16. The range
// check comes first because text.size() - from would wrap around otherwise. A length past the end
// is clamped: 10 bytes, from 7, length 5 gives the last 3, and npos means the rest.
QString Utf8Piece(const std::string& text, std::size_t from, std::size_t length) {
  if (from > text.size()) return QString();
  return QString::fromUtf8(text.data() + from, static_cast<qsizetype>(std::min(length, text.size() - from)));
}

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

// One line of text with a marked piece: what comes before it gives way on its left so the
// mark stays in view, what follows is cut on the right.
void DrawMarkedLine(QPainter* painter, const QRect& rect, const QString& before, const QString& match,
                    const QString& after, const QFont& font, const QColor& colour) {
  const QFont matchFont = Bold(font);
  const QFontMetrics metrics(font);
  const QFontMetrics matchMetrics(matchFont);
  // The match is served first and may take the whole line; the surroundings share what it leaves.
  const QString shownMatch = matchMetrics.elidedText(match, Qt::ElideRight, rect.width());
  const int matchWidth = matchMetrics.horizontalAdvance(shownMatch);
  // Holds back the width of the dots so that a long lead-in still leaves some space after the
  // match. With a width of 200, a match of 50 and dots of 20, the lead-in gets 130.
  const int roomBefore = std::max(0, rect.width() - matchWidth - metrics.horizontalAdvance("……"));
  const QString shownBefore = metrics.horizontalAdvance(before) <= roomBefore
                                  ? before
                                  : metrics.elidedText(before, Qt::ElideLeft, roomBefore);
  int x = rect.left();
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  painter->setFont(font);
  painter->setPen(colour);
  painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), flags, shownBefore);
  // Advances by the width of the text as shown, measured in the font it was drawn with, so the
  // pieces join without gap or overlap.
  x += metrics.horizontalAdvance(shownBefore);
  painter->setFont(matchFont);
  painter->setPen(palette::Colour(palette::kSearchMatch));
  painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), flags, shownMatch);
  x += matchWidth;
  painter->setFont(font);
  painter->setPen(colour);
  const QString shownAfter = metrics.elidedText(after, Qt::ElideRight, std::max(0, rect.right() - x));
  painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), flags, shownAfter);
}

}  // namespace

HitTexts TextsOfHit(const SessionSearchHit& hit) {
  HitTexts texts;
  texts.title = hit.title.empty() ? QString("未命名") : QString::fromStdString(hit.title);
  texts.date = HitDateText(hit.updated);
  // A negative message index marks a hit in the title rather than in a message.
  texts.titleHit = hit.messageIndex < 0;
  texts.before = Utf8Piece(hit.snippet, 0, hit.matchOffset);
  texts.match = Utf8Piece(hit.snippet, hit.matchOffset, hit.matchLength);
  texts.after = Utf8Piece(hit.snippet, hit.matchOffset + hit.matchLength, std::string::npos);
  return texts;
}

// Takes seconds since the Unix epoch, with fractions: 1.5 becomes 1500 ms. Zero or less means no
// date and gives an empty text.
QString HitDateText(double updated) {
  if (updated <= 0) return QString();
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(updated * 1000.0)).toLocalTime();
  return when.toString("yyyy-MM-dd HH:mm");
}

void SetHitItemTexts(QListWidgetItem* item, const HitTexts& texts) {
  item->setData(kTitleRole, texts.title);
  item->setData(kDateRole, texts.date);
  item->setData(kBeforeRole, texts.before);
  item->setData(kMatchRole, texts.match);
  item->setData(kAfterRole, texts.after);
  item->setData(kTitleHitRole, texts.titleHit);
  // What a screen reader says, and what a search in the list finds.
  item->setText(texts.title + " " + texts.before + texts.match + texts.after);
}

// A role that was never set reads back as an empty string or false.
HitTexts HitItemTexts(const QListWidgetItem* item) {
  HitTexts texts;
  texts.title = item->data(kTitleRole).toString();
  texts.date = item->data(kDateRole).toString();
  texts.before = item->data(kBeforeRole).toString();
  texts.match = item->data(kMatchRole).toString();
  texts.after = item->data(kAfterRole).toString();
  texts.titleHit = item->data(kTitleHitRole).toBool();
  return texts;
}

void SearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem panel = option;
  // Copies the item's display text into the option as well, which is why the text is cleared next.
  initStyleOption(&panel, index);
  panel.text.clear();  // the background only; the texts are drawn below
  const QWidget* view = option.widget;
  QStyle* style = view ? view->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, view);

  // Paired with restore() below, so the fonts and pens set here do not leak into whatever is
  // painted next.
  painter->save();
  const QRect inner = option.rect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
  const QFont font = option.font;
  const QFont titleFont = Bold(font);
  const int lineHeight = QFontMetrics(titleFont).height();
  const QRect titleLine(inner.left(), inner.top(), inner.width(), lineHeight);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a line height of 16
  // and inner.top() at 7, the title covers 7 to 22 and the snippet starts at 26.
  const QRect snippetLine(inner.left(), titleLine.bottom() + 1 + kLineGap, inner.width(), lineHeight);

  const QString date = index.data(kDateRole).toString();
  const int dateWidth = QFontMetrics(font).horizontalAdvance(date);
  painter->setFont(font);
  painter->setPen(kDateColour);
  painter->drawText(titleLine, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, date);
  // The date keeps its full width and the title yields; an empty date still costs the gap.
  const QRect titleRoom = titleLine.adjusted(0, 0, -(dateWidth + kDateGap), 0);

  const QString title = index.data(kTitleRole).toString();
  const QString match = index.data(kMatchRole).toString();
  if (index.data(kTitleHitRole).toBool()) {
    // The snippet of a title hit is the title itself; the mark goes into the title line.
    const QString before = index.data(kBeforeRole).toString();
    const QString after = index.data(kAfterRole).toString();
    // The title font is already bold, so here the match stands out by its colour alone.
    DrawMarkedLine(painter, titleRoom, before, match, after, titleFont, kTitleColour);
    painter->setFont(font);
    painter->setPen(kDateColour);
    painter->drawText(snippetLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, "标题");
  } else {
    painter->setFont(titleFont);
    painter->setPen(kTitleColour);
    painter->drawText(titleRoom, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRoom.width()));
    DrawMarkedLine(painter, snippetLine, index.data(kBeforeRole).toString(), match,
                   index.data(kAfterRole).toString(), font, kSnippetColour);
  }
  painter->restore();
}

// Height is two bold lines, the gap and the padding: a line height of 16 gives 14 + 32 + 3 = 49.
// The width is a fixed hint; paint uses the width of the rectangle it is given.
QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const int lineHeight = QFontMetrics(Bold(option.font)).height();
  return QSize(200, 2 * kPaddingY + 2 * lineHeight + kLineGap);
}

}  // namespace ks
