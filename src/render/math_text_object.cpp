/*
 * Carries formulas through a Markdown import and shows them as inline objects. CutMathSpans swaps
 * each formula for a numbered placeholder before the import; PutMathObjects then finds the
 * placeholders in the finished document and turns each into one object character whose format
 * holds the source, the TeX and the display flag. MathObjectHandler sizes and draws those
 * characters, and both go through Measure, so the room reserved matches what is painted. The last
 * two functions read the stored source back for a selection. Layouts and font measurements are
 * cached for the whole process.
 */
#include "render/math_text_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <string_view>

#include "math/math_box.h"
#include "math/math_spans.h"
#include "render/math_font_set.h"
#include "render/math_painter.h"
#include "theme/palette.h"

namespace ks {
namespace {

constexpr QChar kPlaceholderOpen(0xE000);
constexpr QChar kPlaceholderClose(0xE001);
constexpr double kDisplayPadding = 0.3;  // em above and below a display formula
constexpr double kScrollStrip = 5;       // px below a display formula wider than its line

// Formulas repeat while a reply streams (every tick lays the same lines out again), so their
// layouts are kept; the cache is emptied when it grows large.
std::shared_ptr<const MathLayout> LayoutOf(const QString& tex, bool display) {
  static QHash<QString, std::shared_ptr<const MathLayout>> cache;
  // The same TeX is laid out differently as display and as text, so the mode is part of the key.
  const QString key = (display ? QLatin1Char('D') : QLatin1Char('T')) + tex;
  auto it = cache.find(key);
  if (it != cache.end()) return it.value();
  // Clearing is harmless to a caller still holding a layout, because the shared pointer keeps it
  // alive.
  if (cache.size() >= 4096) cache.clear();
  auto layout = std::make_shared<const MathLayout>(ParseMath(tex.toStdString(), display));
  cache.insert(key, layout);
  return layout;
}

// Where a formula goes on its line, in pixels. Qt's layout reserves room for an object with
// the vertical alignment "middle" as if half its height and a lift that depends on the font
// lay above the baseline; padding the formula above or below makes the line tall enough for
// the formula's own height above and depth below the baseline.
struct Geometry {
  QFont font;
  double em = 0;
  bool typeset = false;
  std::shared_ptr<const MathLayout> layout;
  double formulaWidth = 0;
  // Equals formulaWidth for inline formulas; a display formula takes the whole line instead, when
  // the line's width is known.
  double width = 0;  // of the object
  double ascent = 0;
  double descent = 0;
  // These two add up to the height reported to Qt and are at least as large as ascent and descent.
  double objectAscent = 0;  // after the padding
  double objectDescent = 0;
  bool overflows = false;
};

double LineWidth(QTextDocument* document, int position) {
  const double textWidth = document->textWidth();
  // Without a text width there is no line to fill. Measure takes 0 as unknown and leaves a display
  // formula at its natural width.
  if (textWidth <= 0) return 0;
  const QTextBlock block = document->findBlock(position);
  const QTextBlockFormat f = block.blockFormat();
  return textWidth - 2 * document->documentMargin() - f.leftMargin() - f.rightMargin() - f.textIndent() -
         f.indent() * document->indentWidth();
}

// Marks the probe object's format, so that intrinsicSize can tell it from a real formula.
constexpr int kProbeProperty = QTextFormat::UserProperty + 213;
constexpr double kProbeHeight = 1000;

// How far above the baseline Qt puts the middle of an object aligned "middle" in `format`:
// it places an object of height h with h / 2 plus this above the baseline. How Qt works the
// amount out from the font differs between its versions, so it is measured once per font
// with a tall probe object in a scratch document.
double MiddleLift(QTextDocument* document, const QTextCharFormat& format) {
  static QHash<QString, double> cache;
  // The object's font and the document's default font can both affect the line, so the key holds
  // both.
  const QString key = format.font().key() + QLatin1Char('|') + document->defaultFont().key();
  const auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  QTextDocument probe;
  probe.setDefaultFont(document->defaultFont());
  // The handler must be registered before the object is laid out, or Qt would have no size for it.
  // The probe document owns it, and its null font set is never used, since the probe has a fixed
  // size.
  probe.documentLayout()->registerHandler(kMathObjectType, new MathObjectHandler(nullptr, &probe));
  QTextCharFormat tall = format;
  tall.setProperty(kProbeProperty, true);
  QTextCursor(&probe).insertText(QString(QChar::ObjectReplacementCharacter), tall);
  probe.documentLayout()->documentSize();  // lays it out
  const QTextLayout* layout = probe.begin().layout();
  // The line's ascent is half the probe plus the lift, so an ascent of 504 px means a lift of 4. A
  // document that produced no line counts as no lift.
  const double lift =
      layout != nullptr && layout->lineCount() > 0 ? layout->lineAt(0).ascent() - kProbeHeight / 2 : 0;
  cache.insert(key, lift);
  return lift;
}

// Works out all the pixel sizes of one object from its format and place. It is run again for each
// layout, paint and scroll, so a changed font or text width takes effect without any stored state
// to update.
Geometry Measure(QTextDocument* document, int position, const QTextFormat& format, MathFontSet& fonts) {
  Geometry g;
  const QTextCharFormat cf = format.toCharFormat();
  // Attributes the format leaves unset come from the document's default font.
  g.font = cf.font().resolve(document->defaultFont());
  g.em = QFontInfo(g.font).pixelSize() * kMathScale;
  const bool display = cf.boolProperty(kMathDisplayProperty);
  g.typeset = fonts.Loaded();
  if (g.typeset) {
    g.layout = LayoutOf(cf.stringProperty(kMathTexProperty), display);
    // The layout's box is measured in em; multiplying by the em size gives pixels.
    g.formulaWidth = g.layout->box.width * g.em;
    g.ascent = g.layout->box.height * g.em;
    g.descent = g.layout->box.depth * g.em;
  } else {
    // Without the formula fonts the source is shown as plain text, so the text font's own metrics
    // give the size.
    const QFontMetricsF metrics(g.font);
    g.formulaWidth = metrics.horizontalAdvance(cf.stringProperty(kMathSourceProperty));
    g.ascent = metrics.ascent();
    g.descent = metrics.descent();
  }
  g.width = g.formulaWidth;
  if (display) {
    g.ascent += kDisplayPadding * g.em;
    g.descent += kDisplayPadding * g.em;
    const double line = LineWidth(document, position) - 1;  // rounding must not wrap it
    if (line > 0) {
      g.overflows = g.formulaWidth > line;
      g.width = line;
      // Added before the object's height is worked out below, so that the line has room for the
      // scroll bar too.
      if (g.overflows) g.descent += kScrollStrip;
    }
  }
  // Qt puts h / 2 plus the middle lift above the baseline. With ascent 20, descent 6 and a middle
  // lift of 4, lift is 8, objectAscent is max(20, 14) = 20 and objectDescent is 12. The height is
  // then 32, and Qt puts 16 + 4 = 20 above the baseline, just what the formula needs.
  const double lift = 2 * MiddleLift(document, cf);
  g.objectAscent = std::max(g.ascent, g.descent + lift);
  g.objectDescent = g.objectAscent - lift;
  return g;
}

// Index 12 becomes the opening mark, the digits 12 and the closing mark. PutMathObjects parses
// this form, so the two must change together.
QString Placeholder(std::size_t index) {
  return kPlaceholderOpen + QString::number(index) + kPlaceholderClose;
}

}  // namespace

MathObjectHandler::MathObjectHandler(MathFontSet* fonts, QObject* parent) : QObject(parent), fonts_(fonts) {}

// The shared set is asked for only when a formula is measured or drawn, so registering a handler
// does not load any fonts.
MathFontSet& MathObjectHandler::Fonts() { return fonts_ != nullptr ? *fonts_ : MathFontSet::Shared(); }

QSizeF MathObjectHandler::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) {
  // This must come before Measure, which calls MiddleLift, which lays out the probe and so comes
  // back here; otherwise the calls would recurse.
  if (format.hasProperty(kProbeProperty)) return {1, kProbeHeight};
  const Geometry g = Measure(document, position, format, Fonts());
  return {g.width, g.objectAscent + g.objectDescent};
}

void MathObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
                                   int position, const QTextFormat& format) {
  const Geometry g = Measure(document, position, format, Fonts());
  const QTextCharFormat cf = format.toCharFormat();
  // Qt draws an object aligned "middle" centred on its line, not where its ascent puts it;
  // the line itself knows where its baseline is.
  double baseline = rect.top() + g.objectAscent;
  const QTextBlock block = document->findBlock(position);
  if (const QTextLayout* layout = block.layout()) {
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (line.isValid()) baseline = rect.top() + line.ascent() - (line.height() - rect.height()) / 2;
  }
  const QRectF area(rect.left(), baseline - g.ascent, rect.width(), g.ascent + g.descent);
  // A colour set on the text itself, such as a link's, wins over the painter's current pen.
  const QColor colour =
      cf.hasProperty(QTextFormat::ForegroundBrush) ? cf.foreground().color() : painter->pen().color();
  const QColor warning = palette::Colour(palette::kMathWarning);
  double left = rect.left();
  if (cf.boolProperty(kMathDisplayProperty)) {
    // A formula that is too wide starts at the left edge, moved back by its scroll offset; one
    // that fits is centred in the line.
    left += g.overflows ? -ScrollOffset(position) : (area.width() - g.formulaWidth) / 2;
  }
  painter->save();
  // The scrolled formula reaches past its object, and would otherwise paint over the margins. The
  // bar drawn later lies inside this area, as descent includes its strip.
  if (g.overflows) painter->setClipRect(area);
  if (g.typeset) {
    MathInk ink;
    ink.pixelSize = g.em;
    ink.fonts = &Fonts();
    ink.textFont = g.font;
    ink.colour = colour;
    ink.warning = warning;
    PaintMath(*painter, g.layout->box, QPointF(left, baseline), ink);
  } else {
    painter->setFont(g.font);
    painter->setPen(warning);
    painter->drawText(QPointF(left, baseline), cf.stringProperty(kMathSourceProperty));
  }
  if (g.overflows) {
    // A thin bar under the formula shows which part of it is in view.
    const QRectF track(area.left(), area.bottom() - kScrollStrip + 1, area.width(), kScrollStrip - 2);
    // With 300 px in view of a 600 px formula scrolled by 150, share is 0.5 and start 0.25, so the
    // handle covers the track from 75 to 225 px.
    const double share = area.width() / g.formulaWidth;
    const double start = ScrollOffset(position) / g.formulaWidth;
    painter->fillRect(track, palette::Colour(palette::kCodeScrollTrack));
    painter->fillRect(
        QRectF(track.left() + start * track.width(), track.top(), share * track.width(), track.height()),
        palette::Colour(palette::kCodeScrollHandle));
  }
  painter->restore();
}

// Returns true for any formula wider than its line, even when the clamped offset did not change.
// It does not repaint anything itself.
bool MathObjectHandler::ScrollBy(QTextDocument* document, int position, double pixels) {
  QTextCursor cursor(document);
  // A cursor's charFormat describes the character before it, so it has to stand just after the
  // object.
  cursor.setPosition(position + 1);
  const QTextFormat format = cursor.charFormat();
  if (format.objectType() != kMathObjectType) return false;
  const Geometry g = Measure(document, position, format, Fonts());
  if (!g.overflows) return false;
  // The offset runs from 0 to the hidden width, which stops the formula's right end at the line's
  // right edge. It is stored by document position.
  scroll_[position] = std::clamp(ScrollOffset(position) + pixels, 0.0, g.formulaWidth - g.width);
  return true;
}

void EnableMathObjects(QTextDocument& document, MathFontSet* fonts) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // A second call changes nothing: the first handler stays, along with its font set and scroll
  // offsets. The document owns the handler.
  if (layout->handlerForObject(kMathObjectType) != nullptr) return;
  layout->registerHandler(kMathObjectType, new MathObjectHandler(fonts, &document));
}

MathObjectHandler* MathHandlerOf(QTextDocument& document) {
  // Null when no handler is registered for formulas or when it is of another type.
  return dynamic_cast<MathObjectHandler*>(document.documentLayout()->handlerForObject(kMathObjectType));
}

MathCut CutMathSpans(const QString& markdown) {
  MathCut cut;
  const QByteArray utf8 = markdown.toUtf8();
  const std::vector<MathSpan> spans = FindMathSpans(std::string_view(utf8.constData(), utf8.size()));
  // With no sources recorded, PutMathObjects later returns at once.
  if (spans.empty()) {
    cut.markdown = markdown;
    return cut;
  }
  // Byte offsets to UTF-16 indexes, walking both texts once.
  qsizetype unit = 0;
  std::size_t byte = 0;
  // The position only moves forward, so targets must come in ascending order, as the loop below
  // asks for them: begin, then end, span by span.
  auto indexOf = [&](std::size_t targetByte) {
    while (byte < targetByte && unit < markdown.size()) {
      const char16_t c = markdown.at(unit).unicode();
      // A surrogate pair is two UTF-16 units but four UTF-8 bytes.
      if (QChar::isHighSurrogate(c) && unit + 1 < markdown.size()) {
        byte += 4;
        unit += 2;
      } else {
        // For a Chinese character before a formula, the span begins at byte 3 but at index 1.
        byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        unit += 1;
      }
    }
    return unit;
  };
  cut.markdown.reserve(markdown.size());
  qsizetype copied = 0;
  for (const MathSpan& span : spans) {
    const qsizetype begin = indexOf(span.begin);
    const qsizetype end = indexOf(span.end);
    cut.markdown += QStringView(markdown).mid(copied, begin - copied);
    // The number is the formula's index in sources and display, so it is taken before the source
    // is added.
    cut.markdown += Placeholder(cut.sources.size());
    cut.sources.push_back(markdown.mid(begin, end - begin));
    cut.display.push_back(span.display);
    copied = end;
  }
  cut.markdown += QStringView(markdown).mid(copied);
  return cut;
}

namespace {

// The TeX between the delimiters.
QString TexOf(const QString& source, bool display) {
  // Two characters each side for $$…$$, \[…\] and \(…\), one for $…$. For \(x\), length 5, this
  // takes 5 - 4 = 1 character from index 2.
  const qsizetype delimiter = display || source.startsWith(QLatin1Char('\\')) ? 2 : 1;
  return source.mid(delimiter, source.size() - 2 * delimiter);
}

}  // namespace

void PutMathObjects(QTextDocument& document, const MathCut& cut) {
  if (cut.sources.empty()) return;
  struct Found {
    int position;
    int length;
    std::size_t index;
  };
  // Positions are gathered first, because replacing text while walking the blocks would change
  // what is being walked.
  std::vector<Found> found;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    for (qsizetype at = text.indexOf(kPlaceholderOpen); at >= 0;
         at = text.indexOf(kPlaceholderOpen, at + 1)) {
      const qsizetype close = text.indexOf(kPlaceholderClose, at + 1);
      if (close < 0) break;
      bool ok = false;
      const qsizetype index = QStringView(text).mid(at + 1, close - at - 1).toLongLong(&ok);
      // Marks around something that is not a known index are left as text, and the search goes on
      // after the opening mark.
      if (!ok || index < 0 || static_cast<std::size_t>(index) >= cut.sources.size()) continue;
      found.push_back({b.position() + static_cast<int>(at), static_cast<int>(close - at + 1),
                       static_cast<std::size_t>(index)});
    }
  }
  if (found.empty()) return;
  EnableMathObjects(document);
  const bool undo = document.isUndoRedoEnabled();
  // The replacements are part of the import and should not become undo steps; the former setting
  // is put back at the end.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  // Going from the last to the first keeps the positions still to be handled valid: each
  // replacement shrinks three or more characters to one and shifts only what follows it.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    // One past the opening mark, so that charFormat describes that mark.
    cursor.setPosition(it->position + 1);
    QTextCharFormat format = cursor.charFormat();  // of the placeholder: bold, a link…
    const QString& source = cut.sources[it->index];
    const bool display = cut.display[it->index];
    format.setObjectType(kMathObjectType);
    format.setProperty(kMathSourceProperty, source);
    format.setProperty(kMathTexProperty, TexOf(source, display));
    format.setProperty(kMathDisplayProperty, display);
    // The padding worked out in Measure holds only for this alignment.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.setPosition(it->position);
    cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

// Gives the selection as text in which each formula is its original source, delimiters included,
// with blocks joined by newlines. An empty selection gives an empty string.
QString PlainTextWithMath(const QTextCursor& selection) {
  QTextDocument* document = selection.document();
  const int start = selection.selectionStart();
  const int end = selection.selectionEnd();
  QString out;
  if (document == nullptr || start >= end) return out;
  bool first = true;
  for (QTextBlock b = document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
    if (!first) out += QLatin1Char('\n');
    first = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Clips the fragment to the selection, which may begin or end in the middle of it.
      const int from = std::max(fragment.position(), start);
      const int to = std::min(fragment.position() + fragment.length(), end);
      if (from >= to) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.objectType() == kMathObjectType) {
        // Neighbouring objects with equal formats can share a fragment, so the source is written
        // once per object character.
        for (int i = from; i < to; ++i) out += format.stringProperty(kMathSourceProperty);
      } else {
        out += fragment.text().mid(from - fragment.position(), to - from);
      }
    }
  }
  // Qt keeps a line break within a block as a line separator; plain text gets an ordinary newline,
  // and a normal space for each non-breaking one.
  out.replace(QChar::LineSeparator, QLatin1Char('\n'));
  out.replace(QChar::Nbsp, QLatin1Char(' '));
  return out;
}

bool SelectionHasMath(const QTextCursor& selection) {
  QTextDocument* document = selection.document();
  const int start = selection.selectionStart();
  const int end = selection.selectionEnd();
  if (document == nullptr || start >= end) return false;
  for (QTextBlock b = document->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Both ranges exclude their end, so a formula that only touches the selection's edge does
      // not count.
      if (fragment.charFormat().objectType() == kMathObjectType && fragment.position() < end &&
          fragment.position() + fragment.length() > start) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace ks
