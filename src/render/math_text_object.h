#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTextObjectInterface>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace ks {

class MathFontSet;

// Formulas in a text document are single object characters whose format carries the TeX as
// written, delimiters included; a handler registered on the document sizes and draws them.
inline constexpr int kMathObjectType = QTextFormat::UserObject + 21;
inline constexpr int kMathSourceProperty = QTextFormat::UserProperty + 210;  // "$x^2$"
inline constexpr int kMathTexProperty = QTextFormat::UserProperty + 211;     // "x^2"
inline constexpr int kMathDisplayProperty = QTextFormat::UserProperty + 212;

// Formulas are set a little larger than the text around them: the formula fonts' letters are
// smaller than the reply's font at the same size.
inline constexpr double kMathScale = 1.15;

// Sizes and draws the formulas of one document: inline ones on the text's baseline, display
// ones across the whole line and centred on it, scrolled sideways when wider than the line.
class MathObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  MathObjectHandler(MathFontSet* fonts, QObject* parent);

  QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                  const QTextFormat& format) override;

  // Scrolls the display formula at `position` sideways by `pixels`; false when there is none
  // or it fits its line.
  bool ScrollBy(QTextDocument* document, int position, double pixels);
  double ScrollOffset(int position) const { return scroll_.value(position, 0); }

 private:
  MathFontSet& Fonts();

  MathFontSet* fonts_;         // null: the system's, loaded when the first formula is measured
  QHash<int, double> scroll_;  // by the formula's position, in pixels
};

// Registers the formula handler on `document` once; `fonts` defaults to the system's.
void EnableMathObjects(QTextDocument& document, MathFontSet* fonts = nullptr);
MathObjectHandler* MathHandlerOf(QTextDocument& document);

// A Markdown text with every formula replaced by a placeholder that Markdown leaves as it
// is, so the TeX's underscores, asterisks and backslashes never become formatting.
struct MathCut {
  QString markdown;
  std::vector<QString> sources;  // each formula as written, delimiters included
  std::vector<bool> display;
};
MathCut CutMathSpans(const QString& markdown);

// Turns the placeholders of an imported document into formula objects.
void PutMathObjects(QTextDocument& document, const MathCut& cut);

// The selected text as plain text, each formula as its TeX with delimiters.
QString PlainTextWithMath(const QTextCursor& selection);
bool SelectionHasMath(const QTextCursor& selection);

}  // namespace ks
