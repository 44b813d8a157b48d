// Formulas in a reply's text: objects in the document where the TeX was, drawn on the text's
// baseline with the formula fonts, copied as their source, and made from a streamed formula
// once it closes.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "math/math_box.h"
#include "math/math_fonts.h"
#include "render/auto_height_browser.h"
#include "render/markdown_import.h"
#include "render/math_font_set.h"
#include "render/math_painter.h"
#include "render/math_text_object.h"
#include "render/message_bubble.h"
#include "render/text_block.h"
#include "theme/palette.h"
#include "theme/theme.h"

namespace ks {
namespace {

// One formula object as the document holds it. The position is a character position in the whole
// document, not within its block, and the source includes the delimiters the user typed.
struct Formula {
  int position;
  QString source;
  bool display;
};

// Lists formulas in text order by walking every block's fragments and keeping those whose format
// has the math object type. Qt joins neighbouring characters of equal format into one fragment, so
// two identical formulas side by side can share a fragment of length 2. The inner loop therefore
// reports one entry per character, not per fragment.
std::vector<Formula> FormulasOf(QTextDocument& document) {
  std::vector<Formula> out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.objectType() != kMathObjectType) continue;
      for (int i = 0; i < it.fragment().length(); ++i) {
        out.push_back({it.fragment().position() + i, f.stringProperty(kMathSourceProperty),
                       f.boolProperty(kMathDisplayProperty)});
      }
    }
  }
  return out;
}

QString CopiedText(QTextDocument& document) {
  QTextCursor all(&document);
  all.select(QTextCursor::Document);
  return PlainTextWithMath(all);
}

// One row of the import table. The expected copy is kept apart from the Markdown because ordinary
// markup is lost on import: "**粗体 $x_1$**" copies without its asterisks, while the TeX between the
// dollars must come back unchanged.
struct ImportCase {
  const char* name;
  const char* markdown;
  std::vector<const char*> formulas;  // as written, in text order
  const char* copied;                 // the whole document copied
};

class MathImportTable : public ::testing::TestWithParam<ImportCase> {};

TEST_P(MathImportTable, FormulasBecomeObjectsThatCopyAsTheirSource) {
  const ImportCase& c = GetParam();
  QTextDocument document;
  ImportMarkdown(document, QString::fromUtf8(c.markdown));
  const std::vector<Formula> found = FormulasOf(document);
  // Stops the test on a wrong count, since the loop below indexes both lists with the same i. The
  // plain text is printed to show which formulas stayed text.
  ASSERT_EQ(found.size(), c.formulas.size()) << document.toPlainText().toStdString();
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].source, QString::fromUtf8(c.formulas[i]));
    // A formula takes up exactly one character, U+FFFC, however long its TeX is. Positions after
    // it are therefore counted from that single character, not from the source's length.
    EXPECT_EQ(document.characterAt(found[i].position), QChar::ObjectReplacementCharacter);
  }
  // Paragraphs are joined by a single newline in the copy, so the blank lines around a display
  // formula in the Markdown do not return. The newlines inside "\[ ... \]" belong to the source
  // and do.
  EXPECT_EQ(CopiedText(document), QString::fromUtf8(c.copied));
}

const ImportCase kImportCases[] = {
    {"inline_dollars_and_parens",
     "设 $a_1$ 与 \\(b^2\\) 之和",
     {"$a_1$", "\\(b^2\\)"},
     "设 $a_1$ 与 \\(b^2\\) 之和"},
    // Markdown would make emphasis of the asterisks and underscores and eat the backslashes.
    {"markup_inside_tex_is_kept",
     "比较 $a_*b*_c$ 与 $\\{x\\}$",
     {"$a_*b*_c$", "$\\{x\\}$"},
     "比较 $a_*b*_c$ 与 $\\{x\\}$"},
    {"inside_emphasis", "**粗体 $x_1$** 之后", {"$x_1$"}, "粗体 $x_1$ 之后"},
    {"code_span_keeps_dollars", "代码 `$x$` 与 $y$", {"$y$"}, "代码 $x$ 与 $y$"},
    {"money_stays_text", "价格 $5 和 $10", {}, "价格 $5 和 $10"},
    {"display_on_its_own_line",
     "前文\n\n$$\\sum_{i=1}^n i$$\n\n后文",
     {"$$\\sum_{i=1}^n i$$"},
     "前文\n$$\\sum_{i=1}^n i$$\n后文"},
    {"display_brackets_over_lines", "\\[\na+b\n\\]", {"\\[\na+b\n\\]"}, "\\[\na+b\n\\]"},
    {"in_list_items", "- 一 $x$\n- 二 $y$", {"$x$", "$y$"}, "一 $x$\n二 $y$"},
    {"unclosed_stays_text", "还没写完 $x^2", {}, "还没写完 $x^2"},
};

// The row's name becomes part of the test's name, so each must be unique and made of letters,
// digits and underscores only; GoogleTest rejects anything else.
INSTANTIATE_TEST_SUITE_P(Cases, MathImportTable, ::testing::ValuesIn(kImportCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MathObjects, DisplayFormulasAreMarkedAsSuch) {
  QTextDocument document;
  ImportMarkdown(document, "行内 $x$\n\n$$y$$");
  const std::vector<Formula> found = FormulasOf(document);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[0].display);
  EXPECT_TRUE(found[1].display);
}

// A copy from the shown reply puts the TeX on the clipboard; the message keeps its text.
TEST(MathObjects, CopyingASelectionGivesTheTexWithItsDelimiters) {
  ChatMessage message;
  message.text = "所以 $E=mc^2$ 成立。";
  MessageBubble bubble(message);
  bubble.resize(600, 300);
  bubble.show();
  // A reply of plain prose with a formula in it makes a text block first. The cast checks that
  // kind before the browser's own copy() is used, so the clipboard path itself is tested and not
  // just the helper that turns a selection into text.
  auto* text = dynamic_cast<TextBlock*>(bubble.BlockWidgets().front());
  ASSERT_NE(text, nullptr);
  text->Browser()->selectAll();
  text->Browser()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("所以 $E=mc^2$ 成立。"));
  EXPECT_EQ(bubble.Message().text, message.text);
}

// The document a formula is drawn in, laid out at a width, and where its object sits.
struct Laid {
  // Held by pointer because a QTextDocument can be neither copied nor moved, while this struct is
  // returned by value. The document also keeps its address, which its layout and objects refer to.
  std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();
  // Stays -1 when the import made no formula, and the geometry below then stays 0. Callers assert
  // on it before they use the rest.
  int position = -1;
  double x = 0;
  double baseline = 0;
  double width = 0;
};

// Imports the Markdown and measures its first formula in document coordinates. The order matters:
// font and formula fonts are set before the import, the width before the layout, and the line is
// looked up only once the layout has run. Without a font set the import alone has to provide the
// formula handling.
Laid LayOut(const QString& markdown, int pixelSize, double width = 600, MathFontSet* fonts = nullptr) {
  Laid laid;
  QFont font = QApplication::font();
  font.setPixelSize(pixelSize);
  laid.document->setDefaultFont(font);
  if (fonts != nullptr) EnableMathObjects(*laid.document, fonts);
  ImportMarkdown(*laid.document, markdown);
  laid.document->setTextWidth(width);
  laid.document->documentLayout()->documentSize();  // lays it out
  const std::vector<Formula> found = FormulasOf(*laid.document);
  if (found.empty()) return laid;
  laid.position = found.front().position;
  const QTextBlock block = laid.document->findBlock(laid.position);
  // The text layout counts characters from the start of its block, so the document position has to
  // be made relative before the line is asked for.
  const int inBlock = laid.position - block.position();
  const QTextLine line = block.layout()->lineForTextPosition(inBlock);
  const QRectF blockRect = laid.document->documentLayout()->blockBoundingRect(block);
  // Line coordinates are relative to the block, so the block's corner is added to each. The object
  // is one character wide, so the distance between the cursor positions before and after it is its
  // drawn width.
  laid.x = blockRect.left() + line.cursorToX(inBlock);
  laid.width = blockRect.left() + line.cursorToX(inBlock + 1) - laid.x;
  // The baseline lies the line's ascent below the line's top: a block at 4, a line at 0 and an
  // ascent of 18 give 22.
  laid.baseline = blockRect.top() + line.y() + line.ascent();
  return laid;
}

// Draws the whole document on white at one pixel per unit, so coordinates from LayOut can be used
// as pixel coordinates. The extra pixel each way keeps a fractional last column or row inside the
// image. The text colour reaches the formula through the paint context's palette.
QImage Paint(QTextDocument& document, const QColor& text) {
  const QSizeF size = document.documentLayout()->documentSize();
  QImage image(static_cast<int>(size.width()) + 1, static_cast<int>(size.height()) + 1, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, text);
  document.documentLayout()->draw(&painter, context);
  return image;
}

// The threshold drops the pale edges of antialiased glyphs but keeps coloured text: qGray of (20,
// 40, 160) is 51, well under 160.
bool IsInk(QRgb pixel) { return qGray(pixel) < 160; }

// The lowest row with ink between two columns, or -1.
int InkBottom(const QImage& image, int left, int right) {
  for (int y = image.height() - 1; y >= 0; --y) {
    for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
      if (IsInk(image.pixel(x, y))) return y;
    }
  }
  return -1;
}

// Qt draws an object aligned "middle" centred on its line: with the program's own font (tall
// Chinese glyphs) that is well above the baseline unless the formula finds the baseline.
TEST(MathObjects, AnInlineFormulaSitsOnTheTextBaselineInTheTextColour) {
  // The application font is shared by the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const QFont original = QApplication::font();
  for (const bool programFont : {false, true}) {
    SCOPED_TRACE(programFont ? "the program's font" : "the default font");
    if (programFont) QApplication::setFont(AppFont());
    for (const int pixels : {15, 24}) {
      // The letter x has no descender, so the lowest ink of both the formula and the Latin letters
      // before it should lie at the baseline. The raised 2 cannot affect the bottom row.
      const Laid laid = LayOut("后文 xx $x^{2}$ xx。", pixels);
      ASSERT_GE(laid.position, 0);
      const QImage image = Paint(*laid.document, QColor(20, 40, 160));
      const int formulaBottom =
          InkBottom(image, static_cast<int>(laid.x), static_cast<int>(laid.x + laid.width));
      // Stops two pixels short of the formula so that its antialiased left edge is not taken for
      // text.
      const int textBottom = InkBottom(image, 0, static_cast<int>(laid.x) - 2);  // the letters before it
      ASSERT_GE(formulaBottom, 0);
      EXPECT_NEAR(formulaBottom, textBottom, 2) << pixels << " px";
      EXPECT_NEAR(formulaBottom, laid.baseline, 2) << pixels << " px";
      // The darkest pixel of the formula is the text's colour.
      QRgb darkest = qRgb(255, 255, 255);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = static_cast<int>(laid.x); x < static_cast<int>(laid.x + laid.width); ++x) {
          if (qGray(image.pixel(x, y)) < qGray(darkest)) darkest = image.pixel(x, y);
        }
      }
      // Edge pixels are a blend of the text colour and white, so only the darkest one comes near
      // the pure colour. The three channel differences are added up, and a total of 30 leaves room
      // for thin strokes that never reach full cover.
      EXPECT_LE(
          std::abs(qRed(darkest) - 20) + std::abs(qGreen(darkest) - 40) + std::abs(qBlue(darkest) - 160), 30);
    }
  }
  QApplication::setFont(original);
}

// Three times the font size should give three times the width: 12 to 36 pixels, with a ratio
// between 2.85 and 3.15 accepted for rounding. The width is checked first because it is the
// divisor.
TEST(MathObjects, AFormulaGrowsWithTheTextFont) {
  const Laid small = LayOut("a $\\frac{x+1}{y}$ b", 12);
  const Laid large = LayOut("a $\\frac{x+1}{y}$ b", 36);
  ASSERT_GT(small.width, 0);
  EXPECT_NEAR(large.width / small.width, 3.0, 0.15);
}

// True as soon as one pixel in the area is near the colour, with the channel differences summing
// to less than 40. The area is cut to whole pixels and clipped to the image, so it may reach
// outside.
bool HasColour(const QImage& image, const QRectF& area, const QColor& colour) {
  for (int y = std::max(0, static_cast<int>(area.top()));
       y < std::min(image.height(), static_cast<int>(area.bottom())); ++y) {
    for (int x = std::max(0, static_cast<int>(area.left()));
         x < std::min(image.width(), static_cast<int>(area.right())); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        return true;
    }
  }
  return false;
}

TEST(MathObjects, WhatIsNotUnderstoodIsShownAsItsSourceInTheWarningColour) {
  const QColor warning = palette::Colour(palette::kMathWarning);
  const Laid laid = LayOut("看 $\\foo{x}+1$ 吧", 20);
  // TeX that cannot be understood still has to become an object, or the position would be -1. Only
  // its appearance changes; the copy below still yields the source.
  ASSERT_GE(laid.position, 0);
  const QImage image = Paint(*laid.document, Qt::black);
  // The text is painted black and the area covers just the formula's own columns, so the warning
  // colour found there can only come from the formula.
  EXPECT_TRUE(HasColour(image, QRectF(laid.x, 0, laid.width, image.height()), warning));
  EXPECT_EQ(CopiedText(*laid.document), QString::fromUtf8("看 $\\foo{x}+1$ 吧"));
}

TEST(MathObjects, WithoutTheFormulaFontsAFormulaIsItsSourceInTheWarningColour) {
  // Declared before the laid-out document, which is given its address, so that it is destroyed
  // after it.
  MathFontSet missing(QStringLiteral("/nonexistent"));
  ASSERT_FALSE(missing.Loaded());
  const Laid laid = LayOut("看 $\\frac{a}{b}$ 吧", 20, 600, &missing);
  ASSERT_GE(laid.position, 0);
  QFont font = QApplication::font();
  font.setPixelSize(20);
  // The space reserved must match the source string measured in the text's font at the same 20
  // pixels. A width taken from the built-up fraction would be far smaller.
  EXPECT_NEAR(laid.width, QFontMetricsF(font).horizontalAdvance("$\\frac{a}{b}$"), 2);
  const QImage image = Paint(*laid.document, Qt::black);
  EXPECT_TRUE(HasColour(image, QRectF(laid.x, 0, laid.width, image.height()),
                        palette::Colour(palette::kMathWarning)));
}

TEST(MathObjects, ADisplayFormulaWiderThanTheBubbleScrollsInsteadOfWideningIt) {
  QString sum;
  // Eighty subscripted terms make a line much wider than the 500 pixel bubble, with no place to
  // break it because a formula is a single character.
  for (int i = 1; i <= 80; ++i) sum += QStringLiteral("a_{%1}+").arg(i);
  ChatMessage message;
  message.text = ("前文\n\n$$" + sum + "b$$\n\n后文").toStdString();
  MessageBubble bubble(message);
  bubble.resize(500, 300);
  bubble.show();
  QApplication::processEvents();
  auto* text = dynamic_cast<TextBlock*>(bubble.BlockWidgets().front());
  ASSERT_NE(text, nullptr);
  QTextDocument* document = text->Browser()->document();
  EXPECT_LE(bubble.findChild<QFrame*>("Bubble")->width(), 500);
  EXPECT_LE(text->Browser()->width(), 500);
  // The document must not be wider than the viewport either, or the browser would have something
  // to scroll sideways as a whole. One pixel is allowed for rounding.
  EXPECT_LE(document->documentLayout()->documentSize().width(), text->Browser()->viewport()->width() + 1);
  const std::vector<Formula> found = FormulasOf(*document);
  ASSERT_EQ(found.size(), 1u);
  MathObjectHandler* handler = MathHandlerOf(*document);
  ASSERT_NE(handler, nullptr);
  // A sideways turn of the wheel over the formula scrolls it.
  AutoHeightBrowser* browser = text->Browser();
  QTextCursor at(document);
  at.setPosition(found[0].position);
  const QRect caret = browser->cursorRect(at);
  // The caret rectangle gives the formula's left edge in viewport coordinates. Going 30 pixels
  // right lands inside it, and the vertical centre keeps the point on its line.
  const QPointF over(caret.left() + 30, caret.center().y());
  // An angle delta of 120 is one notch of a common wheel. The negative x value moves towards the
  // formula's end, so the offset must rise from 0.
  QWheelEvent wheel(over, browser->viewport()->mapToGlobal(over), QPoint(), QPoint(-120, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(browser->viewport(), &wheel);
  EXPECT_GT(handler->ScrollOffset(found[0].position), 0);
  EXPECT_TRUE(handler->ScrollBy(document, found[0].position, 200));
  // ScrollBy adds to the current offset, so the result exceeds 200 only if the wheel's movement
  // was kept.
  EXPECT_GT(handler->ScrollOffset(found[0].position), 200);
  // The step is cut short at 0 but still moves the formula, so it counts as handled and returns
  // true.
  EXPECT_TRUE(handler->ScrollBy(document, found[0].position, -1000));  // stops at the start
  EXPECT_DOUBLE_EQ(handler->ScrollOffset(found[0].position), 0);
}

TEST(MathObjects, ADisplayFormulaThatFitsDoesNotScroll) {
  Laid laid = LayOut("$$a+b$$", 16);
  ASSERT_GE(laid.position, 0);
  // With nothing hidden at a width of 600 there is no movement to make, and ScrollBy answers
  // false. A caller can thus tell a formula that scrolled from one that did not.
  EXPECT_FALSE(MathHandlerOf(*laid.document)->ScrollBy(laid.document.get(), laid.position, 50));
}

// While a reply streams, a formula stays text until its closing delimiter arrives; then the
// paragraph that holds it is rendered again, and the ones above are left alone.
TEST(MathObjects, AStreamedFormulaBecomesAnObjectOnceClosed) {
  MessageBubble bubble(ChatMessage{});
  bubble.resize(600, 300);
  bubble.show();
  bubble.SetText("第一段。\n\n设 $x");
  bubble.SetText("第一段。\n\n设 $x^2 + y");
  auto* text = dynamic_cast<TextBlock*>(bubble.BlockWidgets().front());
  ASSERT_NE(text, nullptr);
  QTextDocument* document = text->Browser()->document();
  EXPECT_TRUE(FormulasOf(*document).empty());
  EXPECT_TRUE(document->toPlainText().contains("$x^2 + y")) << document->toPlainText().toStdString();

  // Records the lowest document position touched by any edit from here on. It starts at -1, so the
  // check at the end also fails if the document was never changed.
  int firstChange = -1;
  QObject::connect(document, &QTextDocument::contentsChange, document, [&](int from, int, int) {
    if (firstChange < 0 || from < firstChange) firstChange = from;
  });
  QTest::qWait(100);  // past the render throttle
  bubble.SetText("第一段。\n\n设 $x^2 + y$ 成立");
  QTest::qWait(100);
  bubble.SetText("第一段。\n\n设 $x^2 + y$ 成立");
  const std::vector<Formula> found = FormulasOf(*document);
  ASSERT_EQ(found.size(), 1u) << document->toPlainText().toStdString();
  EXPECT_EQ(found[0].source, "$x^2 + y$");
  // The first paragraph has four characters, at positions 0 to 3. A lowest change of 4 or more
  // means none of them was rewritten when the formula closed.
  EXPECT_GE(firstChange, QStringLiteral("第一段。").size());
  EXPECT_EQ(CopiedText(*document), QString::fromUtf8("第一段。\n设 $x^2 + y$ 成立"));
}

// Glyphs are placed by their origin, and the font's side bearing puts the ink where the
// layout's metrics say it starts: an integral's circle or a slanted letter must not be
// drawn off to one side of its box.
TEST(MathPainter, GlyphInkStartsWhereTheMetricsSay) {
  ASSERT_TRUE(MathFontSet::Shared().Loaded()) << "fonts-katex is not installed";
  struct Case {
    const char* tex;
    bool display;
  };
  // The integral with a circle is tried both inline and as display, since a display operator may
  // use another glyph with different metrics.
  const Case cases[] = {{"\\oint", false}, {"\\oint", true}, {"\\int", true},
                        {"f", false},      {"\\sum", true},  {"(", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tex);
    // Takes bare TeX and a display flag, whereas the Markdown import is given the delimiters and
    // works out the flag from them.
    const MathLayout layout = ParseMath(c.tex, c.display);
    // The first glyph and where the tree puts it.
    const MathBox* glyph = &layout.box;
    double gx = layout.box.x;
    // Each box's x is relative to its parent, so the offsets are added up on the way down to get
    // the glyph's place in the whole formula, measured in ems.
    while (glyph->kind == MathBox::Kind::Group && !glyph->children.empty()) {
      glyph = &glyph->children.front();
      gx += glyph->x;
    }
    ASSERT_EQ(glyph->kind, MathBox::Kind::Glyph);
    GlyphMetrics metrics;
    ASSERT_TRUE(FindGlyph(glyph->font, glyph->codepoint, metrics));
    constexpr double kEm = 60;
    // Leaves 40 pixels to the left of the origin, so ink that wrongly starts before it is still
    // seen and measured instead of being cut off.
    constexpr double kOriginX = 40;
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    MathInk ink;
    ink.pixelSize = kEm;
    ink.fonts = &MathFontSet::Shared();
    ink.colour = Qt::black;
    ink.warning = Qt::red;
    PaintMath(painter, layout.box, QPointF(kOriginX, 200), ink);
    // Painting must be finished before the pixels are read.
    painter.end();
    // The bounds start reversed so that the first ink pixel sets both. If nothing was drawn, left
    // stays at 400 and the comparison below fails.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (IsInk(image.pixel(x, y))) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    // Metrics are in ems of the glyph's own size, hence the two factors. With gx 0, a left bearing
    // of 0.05 and size 1, the ink should start at 40 + 0.05 * 60 = 43.
    const double expectedLeft = kOriginX + (gx + metrics.left * glyph->size) * kEm;
    const double reach = kOriginX + (gx + (metrics.advance + metrics.italic) * glyph->size) * kEm;
    EXPECT_NEAR(left, expectedLeft, 2);
    // Only an upper limit, because a glyph may have blank space at its right end. The italic
    // correction is added since a slanted letter can lean past its advance.
    EXPECT_LE(right, reach + 2);
  }
}

}  // namespace
}  // namespace ks
