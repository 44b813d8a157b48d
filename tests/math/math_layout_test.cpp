/*
 * Checks formula typesetting by the places of glyphs and rules, measured in ems, without drawing
 * anything. A formula is parsed into a tree of boxes placed relative to their parents; Typeset
 * flattens the tree into leaves with absolute places, and the tests pick leaves by code point or
 * kind and compare their edges. Y grows downwards from the formula's baseline, so whatever is
 * raised has a negative y. Most expected distances are built from the shared TeX parameters, so
 * they follow a change of those values. Later tests feed in unknown, unfinished and extremely
 * nested input, which must give errors and still a usable layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "math/math_box.h"
#include "math/math_params.h"

namespace ks {
namespace {

// Allows for rounding only. Checks with a wider tolerance, such as 0.02 or 0.5, compare things
// that need not line up exactly.
constexpr double kEps = 1e-6;
const TexParams& P() { return StandardTexParams(); }

// A leaf of the tree with its place in the whole formula: x from the left edge, y of its
// baseline (downwards), so top = y - height and bottom = y + depth.
struct Leaf {
  MathBox::Kind kind;
  char32_t codepoint;
  MathFont font;
  double size;
  // Compared for error boxes, where it holds the piece of input that was not understood.
  std::string source;
  double x, y, width, height, depth;
  double Top() const { return y - height; }
  double Bottom() const { return y + depth; }
  double CentreX() const { return x + width / 2; }
};

// Adds up the offsets on the way down: a child at 0.5 in a group at 1 ends up at 1.5. Leaves come
// out parent first and in child order, which is the order the n-th glyph is counted in.
void Collect(const MathBox& b, double x, double y, std::vector<Leaf>& out) {
  x += b.x;
  y += b.y;
  // A group draws nothing itself and only passes its offset on, so it is not listed.
  if (b.kind != MathBox::Kind::Group) {
    out.push_back({b.kind, b.codepoint, b.font, b.size, b.source, x, y, b.width, b.height, b.depth});
  }
  for (const MathBox& c : b.children) Collect(c, x, y, out);
}

struct Typeset {
  MathLayout layout;
  std::vector<Leaf> leaves;

  // The leaves are copies with absolute places, taken once the layout is complete. The root starts
  // at the origin, so the edges of the whole box can be compared with them directly.
  explicit Typeset(const std::string& tex, bool display = false) : layout(ParseMath(tex, display)) {
    Collect(layout.box, 0, 0, leaves);
  }
  const MathBox& Box() const { return layout.box; }
  // The n-th glyph of `cp` in reading order of the tree.
  const Leaf& Glyph(char32_t cp, int n = 0) const {
    for (const Leaf& l : leaves) {
      // The count goes down only on a match, because it is tested last: with n = 1 the first match
      // leaves 0 and the second one is returned.
      if (l.kind == MathBox::Kind::Glyph && l.codepoint == cp && n-- == 0) return l;
    }
    // Marks the test as failed without stopping it, so the caller goes on with an empty leaf. That
    // leaf is static because a reference to it is returned.
    ADD_FAILURE() << "no glyph U+" << std::hex << static_cast<unsigned>(cp);
    static const Leaf kNone{};
    return kNone;
  }
  // Returns copies in a new vector. Keep the vector or copy the element; a reference into the
  // temporary result would dangle.
  std::vector<Leaf> Of(MathBox::Kind kind) const {
    std::vector<Leaf> out;
    for (const Leaf& l : leaves) {
      if (l.kind == kind) out.push_back(l);
    }
    return out;
  }
};

// Every formula of the subset models write: understood without an error, and every box
// inside the extent of the whole (a drawing clipped to the box loses nothing).
class UnderstoodFormula : public ::testing::TestWithParam<const char*> {};

TEST_P(UnderstoodFormula, TypesetsWithoutErrorsInsideItsBox) {
  for (const bool display : {false, true}) {
    const Typeset t(GetParam(), display);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(t.layout.errors.empty()) << GetParam() << ": " << t.layout.errors.front();
    EXPECT_TRUE(t.Of(MathBox::Kind::Error).empty()) << GetParam();
    EXPECT_GT(t.Box().width, 0) << GetParam();
    for (const Leaf& l : t.leaves) {
      EXPECT_GE(l.x, -0.6) << GetParam();  // combining accents start left of their origin
      // A drawing clipped to the formula's box would cut off whatever reaches past this edge.
      EXPECT_LE(l.x + l.width, t.Box().width + kEps) << GetParam();
      // The height is measured upwards from the baseline, so the top edge of the whole lies at
      // minus the height.
      EXPECT_GE(l.Top(), -t.Box().height - kEps) << GetParam();
      EXPECT_LE(l.Bottom(), t.Box().depth + kEps) << GetParam();
      if (l.kind == MathBox::Kind::Glyph) {
        // Fallback would mean that no formula font has the glyph; the commands and characters of
        // this list must not need it.
        EXPECT_NE(l.font, MathFont::Fallback) << GetParam();
      }
    }
  }
}

// Each string becomes its own test, numbered by its position in the list, so a formula inserted in
// the middle renumbers those after it. Each one runs in both text and display style.
INSTANTIATE_TEST_SUITE_P(
    Subset, UnderstoodFormula,
    ::testing::Values(
        "x^2 + y^2 = z^2", "a_{i,j}", "x_i^2", "e^{i\\pi} + 1 = 0", "x'' + f'(x)", "2^{2^{2^n}}",
        "\\frac{a+b}{c}", "\\dfrac{1}{2}", "\\tfrac12", "\\binom{n}{k}", "\\frac{\\frac{1}{x}}{y}",
        "\\sqrt{2}", "\\sqrt[3]{x^3+1}", "\\sqrt{\\frac{a}{b}}",
        "\\alpha\\beta\\gamma\\Gamma\\Delta\\Omega\\varepsilon\\varphi",
        "a \\le b \\ge c \\ne d \\approx e \\equiv f \\in A \\subseteq B \\notin C",
        "f: A \\to B, x \\mapsto y \\Rightarrow z \\iff w", "a \\pm b \\times c \\div d \\cdot e",
        "\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}", "\\prod_{p} p", "\\int_0^\\infty e^{-x}\\,dx",
        "\\oint_C \\mathbf{F}\\cdot d\\mathbf{r}", "\\bigcup_{i} A_i",
        "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1", "\\max_{i} a_i", "\\left( \\frac{a}{b} \\right)",
        "\\left\\{ x \\middle| x > 0 \\right\\}", "\\left. \\frac{df}{dx} \\right|_{x=0}",
        "\\langle u, v \\rangle", "\\lfloor x \\rfloor + \\lceil y \\rceil", "\\text{if } x > 0",
        "\\mathrm{d}x \\mathbf{v} \\mathit{ab} \\mathbb{R} \\mathcal{L} \\operatorname{rank}(A)",
        "\\hat{x} \\bar{y} \\vec{v} \\dot{x} \\ddot{x} \\tilde{n} \\widehat{AB} \\check{c} \\breve{u} \\acute{e} \\grave{a}",
        "a·b − c ≤ d → e × f", "\\overline{z} \\underline{w}", "\\overbrace{a+b}^{2} \\underbrace{c+d}_{n}",
        "\\begin{matrix} a & b \\\\ c & d \\end{matrix}", "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}",
        "\\begin{bmatrix} x \\\\ y \\end{bmatrix}", "\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}",
        "f(x) = \\begin{cases} 1 & x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}",
        "\\begin{aligned} a &= b + c \\\\ &= d \\end{aligned}", "a\\,b\\;c\\!d\\quad e\\qquad f",
        "\\sin x + \\cos y + \\log z + \\exp w", "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{\\varepsilon_0}",
        "P(A \\mid B) = \\frac{P(B \\mid A) P(A)}{P(B)}", "\\forall \\epsilon > 0 \\exists \\delta",
        "\\left[ \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\end{matrix} \\right]",
        "\\bigl( x \\bigr) \\Bigl[ y \\Bigr]", "{\\displaystyle \\sum_k k} \\quad x", "a \\\\ b"));

// Superscripts and subscripts sit at TeX's shifts for the style.
TEST(MathLayout, ScriptShiftsFollowTheStyle) {
  const Typeset text("x^2");
  // Minus, because a raised script lies above the baseline and y grows downwards.
  EXPECT_NEAR(text.Glyph('2').y, -P().sup2, kEps);
  EXPECT_NEAR(text.Glyph('2').size, kScriptSize, kEps);
  const Typeset display("x^2", true);
  EXPECT_NEAR(display.Glyph('2').y, -P().sup1, kEps);
  // Under a radical the style is cramped: superscripts sit lower.
  const Typeset cramped("\\sqrt{x^2}");
  // Measured from the x and not from the formula's baseline, so the check does not depend on where
  // the radical puts its body.
  EXPECT_NEAR(cramped.Glyph('2').y - cramped.Glyph('x').y, -P().sup3, kEps);

  const Typeset sub("x_i");
  EXPECT_GE(sub.Glyph('i').y, P().sub1 - kEps);
  // Both scripts: the subscript drops to sub2 and the two keep at least four rules apart.
  const Typeset both("x_i^2");
  // At least, not exactly: the subscript may be pushed further down to keep its distance from the
  // superscript.
  EXPECT_GE(both.Glyph('i').y, P().sub2 - kEps);
  EXPECT_GE(both.Glyph('i').Top() - both.Glyph('2').Bottom(), 4 * P().ruleThickness - kEps);
  // The subscript starts right at the end of the letter, while the superscript may start further
  // right to clear a slant.
  EXPECT_NEAR(both.Glyph('i').x, both.Glyph('x').width, kEps);
  EXPECT_GE(both.Glyph('2').x, both.Glyph('i').x);

  // Scripts of scripts shrink to scriptscript size, and no further.
  const Typeset nested("x^{y^{z^w}}");
  EXPECT_NEAR(nested.Glyph('y').size, kScriptSize, kEps);
  EXPECT_NEAR(nested.Glyph('z').size, kScriptScriptSize, kEps);
  // The third level of scripts has the same size as the second.
  EXPECT_NEAR(nested.Glyph('w').size, kScriptScriptSize, kEps);
  EXPECT_LT(nested.Glyph('z').y, nested.Glyph('y').y);

  // A superscript clears a slanted letter by its italic correction; the box holds both.
  const Typeset slanted("f^2");
  EXPECT_GE(slanted.Glyph('2').x, slanted.Glyph('f').width - kEps);
  EXPECT_GE(slanted.Box().width, slanted.Glyph('2').x + slanted.Glyph('2').width);
}

TEST(MathLayout, FractionsClearTheBarOnTheAxis) {
  struct Case {
    const char* tex;
    bool display;
    // Three in display style and one in text style; \dfrac asks for the display value inside a
    // text formula.
    double clearance;  // in rule thicknesses
  };
  for (const Case& c : {Case{"\\frac{a}{b}", true, 3}, Case{"\\frac{a}{b}", false, 1},
                        Case{"\\dfrac{a}{b}", false, 3}, Case{"\\frac{x_{i_j}}{y^{2^2}}", true, 3}}) {
    const Typeset t(c.tex, c.display);
    const std::vector<Leaf> rules = t.Of(MathBox::Kind::Rule);
    // ASSERT, because the bar is taken from the first element next. Exactly one rule also shows
    // that the scripts in the last case add none.
    ASSERT_EQ(rules.size(), 1u) << c.tex;
    const Leaf& bar = rules[0];
    const double theta = P().ruleThickness;
    // The middle of the bar, not its edge, lies on the axis, which is above the baseline and
    // therefore negative here.
    EXPECT_NEAR((bar.Top() + bar.Bottom()) / 2, -P().axisHeight, kEps) << c.tex;
    EXPECT_NEAR(bar.Bottom() - bar.Top(), theta, kEps) << c.tex;
    // Picks the letters to look for: index 6 is the first character inside the braces after \frac
    // and index 7 the one after \dfrac. An x there means the case with scripts, which is x over y;
    // the others are a over b.
    const Leaf& num = t.Glyph(c.tex[6] == 'x' || c.tex[7] == 'x' ? 'x' : 'a');
    const Leaf& den = t.Glyph(c.tex[6] == 'x' || c.tex[7] == 'x' ? 'y' : 'b');
    // Scripts can reach closer to the bar than the letters themselves, so the loop looks for the
    // lowest edge above the bar and the highest edge below it, sorting glyphs by their baseline.
    double numBottom = num.Bottom();
    double denTop = den.Top();
    for (const Leaf& l : t.leaves) {
      if (l.kind != MathBox::Kind::Glyph) continue;
      if (l.y < bar.y) numBottom = std::max(numBottom, l.Bottom());
      else denTop = std::min(denTop, l.Top());
    }
    EXPECT_GE(bar.Top() - numBottom, c.clearance * theta - kEps) << c.tex;
    EXPECT_GE(denTop - bar.Bottom(), c.clearance * theta - kEps) << c.tex;
    // The bar spans the wider part; both parts are centred on it.
    EXPECT_NEAR(num.CentreX(), bar.CentreX(), 0.5) << c.tex;
  }
  // Centred parts: a short numerator over a long denominator.
  const Typeset t("\\frac{1}{xyz}");
  // A copy, since the vector it comes from is gone at the end of this statement.
  const Leaf bar = t.Of(MathBox::Kind::Rule)[0];
  EXPECT_NEAR(t.Glyph('1').CentreX(), bar.CentreX(), kEps);
  // The denominator is the wider part, so it starts exactly where the bar does.
  EXPECT_NEAR(t.Glyph('x').x, bar.x, kEps);
  // \tfrac in display style is set as in text style.
  EXPECT_NEAR(Typeset("\\tfrac{a}{b}", true).Box().height, Typeset("\\frac{a}{b}").Box().height, kEps);
  // In display style the parts stand further from the bar, which makes the same fraction taller.
  EXPECT_GT(Typeset("\\frac{a}{b}", true).Box().height, Typeset("\\frac{a}{b}").Box().height);
}

TEST(MathLayout, BinomHasNoBarAndTallDelimiters) {
  for (const bool display : {false, true}) {
    const Typeset t("\\binom{n}{k}", display);
    EXPECT_TRUE(t.Of(MathBox::Kind::Rule).empty());
    const Leaf& open = t.Glyph('(');
    // Compares the full extent, height plus depth, with the minimum for the style. A larger glyph
    // passes too, as the fonts offer only certain sizes.
    EXPECT_GE(open.height + open.depth, (display ? P().delim1 : P().delim2) - kEps);
    EXPECT_LT(t.Glyph('n').Bottom(), t.Glyph('k').Top());
    EXPECT_LT(open.x, t.Glyph('n').x);
    EXPECT_GT(t.Glyph(')').x, t.Glyph('k').x);
  }
}

TEST(MathLayout, RadicalCoversItsBody) {
  for (const char* tex :
       {"\\sqrt{x}", "\\sqrt{\\frac{a}{b}}", "\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}"}) {
    for (const bool display : {false, true}) {
      const Typeset t(tex, display);
      const Leaf& sign = t.Glyph(0x221A);
      // The body may bring fraction bars of its own, so there can be several rules here.
      std::vector<Leaf> rules = t.Of(MathBox::Kind::Rule);
      // The overline is the topmost rule; it starts where the sign ends and meets its top.
      const Leaf over = *std::min_element(rules.begin(), rules.end(),
                                          [](const Leaf& a, const Leaf& b) { return a.y < b.y; });
      EXPECT_NEAR(over.x, sign.x + sign.width, kEps) << tex;
      EXPECT_NEAR(over.Top(), sign.Top(), kEps) << tex;
      double bodyTop = 0;
      double bodyBottom = 0;
      for (const Leaf& l : t.leaves) {
        // The sign itself is left out, or it would be measured as part of the body it has to
        // cover.
        if (l.kind == MathBox::Kind::Glyph && l.codepoint != 0x221A) {
          bodyTop = std::min(bodyTop, l.Top());
          bodyBottom = std::max(bodyBottom, l.Bottom());
        }
      }
      // At least one rule thickness of air must remain between the body and the overline.
      EXPECT_LE(over.Bottom(), bodyTop - P().ruleThickness + kEps) << tex;
      // The sign must also reach down as far as the body, which matters for the nested fractions
      // with their deep denominators.
      EXPECT_GE(sign.Bottom(), bodyBottom - kEps) << tex << " display=" << display;
    }
  }
  // A taller body takes a taller sign.
  EXPECT_GT(Typeset("\\sqrt{\\frac{a}{b}}", true).Glyph(0x221A).height,
            Typeset("\\sqrt{x}").Glyph(0x221A).height);
  // The index is small, left of the sign's stroke and above the baseline.
  const Typeset indexed("\\sqrt[3]{x}");
  // The index is set two sizes down even though the formula itself is in text style.
  EXPECT_NEAR(indexed.Glyph('3').size, kScriptScriptSize, kEps);
  EXPECT_LT(indexed.Glyph('3').x, indexed.Glyph(0x221A).x + indexed.Glyph(0x221A).width / 2);
  EXPECT_LT(indexed.Glyph('3').Bottom(), 0);
}

TEST(MathLayout, BigOperatorsTakeLimitsInDisplayOnly) {
  const Typeset display("\\sum_{i=1}^{n} x", true);
  const Leaf& sum = display.Glyph(0x2211);
  // Display style takes the sum sign from the larger of the two size fonts, and text style below
  // from the smaller one.
  EXPECT_EQ(sum.font, MathFont::Size2);
  // The sign is centred on the axis, like a fraction bar, and does not stand on the baseline.
  EXPECT_NEAR((sum.Top() + sum.Bottom()) / 2, -P().axisHeight, kEps);
  EXPECT_GE(sum.Top() - display.Glyph('n').Bottom(), P().bigOpSpacing1 - kEps);
  EXPECT_GE(display.Glyph('i').Top() - sum.Bottom(), P().bigOpSpacing2 - kEps);
  // The n is the whole upper limit and can be compared with the centre of the sign. The i is only
  // the start of "i=1", so its own centre says nothing.
  EXPECT_NEAR(display.Glyph('n').CentreX(), sum.CentreX(), 0.02);
  EXPECT_GT(display.Glyph('x').x, sum.x + sum.width);

  const Typeset inline_("\\sum_{i=1}^{n} x");
  const Leaf& small = inline_.Glyph(0x2211);
  EXPECT_EQ(small.font, MathFont::Size1);
  // Beside the sign: both scripts start no earlier than its right edge.
  EXPECT_GE(inline_.Glyph('n').x, small.x + small.width - kEps);
  EXPECT_GE(inline_.Glyph('i').x, small.x + small.width - kEps);

  // Integrals keep their scripts at the side even in display style; \limits moves them.
  const Typeset integral("\\int_0^1 f", true);
  // A weaker demand than for the lower script, which has to start past the full width of the sign.
  EXPECT_GT(integral.Glyph('1').x, integral.Glyph(0x222B).x + integral.Glyph(0x222B).width / 2);
  EXPECT_GE(integral.Glyph('0').x, integral.Glyph(0x222B).x + integral.Glyph(0x222B).width - kEps);
  EXPECT_GT(integral.Glyph('1').x, integral.Glyph('0').x);  // the superscript clears the slant
  const Typeset forced("\\int\\limits_0^1 f", true);
  // With \limits the upper bound must end above the top of the sign, not merely start higher than
  // the lower one.
  EXPECT_LT(forced.Glyph('1').Bottom(), forced.Glyph(0x222B).Top());
  // \lim is a word with its limit under it in display style.
  const Typeset lim("\\lim_{n \\to \\infty} a_n", true);
  // Takes the first n in tree order, the one of the limit, and not the one of a_n.
  EXPECT_GT(lim.Glyph('n').Top(), lim.Glyph('l').Bottom());
  EXPECT_EQ(lim.Glyph('l').font, MathFont::MainRegular);
}

TEST(MathLayout, DelimitersGrowWithTheirContent) {
  const Typeset small("\\left( x \\right)");
  // Content as low as a single x needs no enlarged parenthesis, so the ordinary font is used.
  EXPECT_EQ(small.Glyph('(').font, MathFont::MainRegular);
  for (const char* tex :
       {"\\left( \\frac{a}{b} \\right)", "\\left[ \\sum_{i=1}^n \\frac{1}{i^2} \\right]",
        "\\left\\{ \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\\\ 7 \\end{matrix} \\right\\}",
        "\\left| \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\\\ 7 \\end{matrix} \\right|"}) {
    const Typeset t(tex, true);
    // Starting from 0 means that each extent includes the baseline.
    double top = 0, bottom = 0, delimTop = 0, delimBottom = 0;
    for (const Leaf& l : t.leaves) {
      // Relies on the order of the enum: every font from Size1 on counts as a delimiter font.
      const bool delim = l.font == MathFont::MainRegular || l.font >= MathFont::Size1;
      if (l.kind != MathBox::Kind::Glyph) continue;
      // Digits also come from the main font and the sum sign from a size font, so they are named
      // here and counted as content.
      if (delim && l.codepoint != '1' && l.codepoint != '2' && !(l.codepoint >= '3' && l.codepoint <= '7') &&
          l.codepoint != 0x2211) {
        delimTop = std::min(delimTop, l.Top());
        delimBottom = std::max(delimBottom, l.Bottom());
      } else {
        top = std::min(top, l.Top());
        bottom = std::max(bottom, l.Bottom());
      }
    }
    // TeX's rule: at least 90.1% of twice the content's reach from the axis, and at most
    // half an em short of it.
    const double reach = std::max(-top - P().axisHeight, bottom + P().axisHeight);
    // Of the two bounds the larger one counts. With a reach of 1 em they are 1.802 and 1.5, so the
    // factor decides; with a reach of 4 em they are 7.208 and 7.5, so the allowed shortfall does.
    EXPECT_GE(delimBottom - delimTop,
              std::max(2 * reach * P().delimiterFactor, 2 * reach - P().delimiterShortfall) - kEps)
        << tex;
  }
  // \middle grows with the same content.
  const Typeset middle("\\left\\{ \\frac{a}{b} \\middle| c \\right\\}", true);
  // Spans all glyphs with this code point, so a delimiter made of several pieces is measured as a
  // whole.
  auto extent = [&](char32_t cp) {
    double top = 0, bottom = 0;
    for (const Leaf& l : middle.leaves) {
      if (l.kind == MathBox::Kind::Glyph && l.codepoint == cp)
        top = std::min(top, l.Top()), bottom = std::max(bottom, l.Bottom());
    }
    return bottom - top;
  };
  EXPECT_GE(extent(0x2223), extent('a') + extent('b'));
  // The bar and the brace are different glyphs, so their sizes are only expected to be close.
  EXPECT_NEAR(extent(0x2223), extent('{'), 0.35);
}

TEST(MathLayout, SpacingFollowsTheAtomClasses) {
  struct Case {
    const char* tex;
    char32_t left, right;
    // The gap in math units, 18 to the em: 3 is a thin, 4 a medium and 5 a thick space.
    double mu;
  };
  // A minus without a left operand, at the start, after a parenthesis or after a relation, is a
  // sign and gets no space behind it. In "a+=b" the plus has no right operand, so only the thick
  // space of the relation remains. In the exponent a+b the medium space is dropped. The hyphen is
  // looked up as U+2212 because it is set as a real minus.
  for (const Case& c : {Case{"a+b", 'a', '+', 4}, Case{"a+b", '+', 'b', 4}, Case{"a=b", 'a', '=', 5},
                        Case{"-a", 0x2212, 'a', 0}, Case{"(-a)", 0x2212, 'a', 0}, Case{"a,b", ',', 'b', 3},
                        Case{"a=-b", 0x2212, 'b', 0}, Case{"\\sin x", 'n', 'x', 3}, Case{"ab", 'a', 'b', 0},
                        Case{"x^{a+b}", 'a', '+', 0}, Case{"a+=b", '+', '=', 5}}) {
    const Typeset t(c.tex);
    const Leaf& l = t.Glyph(c.left);
    const Leaf& r = t.Glyph(c.right);
    // Measured from the right edge of the left glyph to the origin of the right one. The units
    // scale with the glyph size, so 4 of them at size 1 are 4 / 18, about 0.222 em.
    EXPECT_NEAR(r.x - (l.x + l.width), c.mu / 18.0 * (l.size), kEps) << c.tex;
  }
  // Explicit spaces.
  const double plain = Typeset("ab").Box().width;
  EXPECT_NEAR(Typeset("a\\quad b").Box().width - plain, 1.0, kEps);
  EXPECT_NEAR(Typeset("a\\qquad b").Box().width - plain, 2.0, kEps);
  EXPECT_NEAR(Typeset("a\\,b").Box().width - plain, 3.0 / 18, kEps);
  // \! is a negative space, so the formula becomes narrower than the plain pair of letters.
  EXPECT_NEAR(Typeset("a\\!b").Box().width - plain, -3.0 / 18, kEps);
}

TEST(MathLayout, MatrixColumnsAndRowsLineUp) {
  const Typeset t("\\begin{pmatrix} a & bbb \\\\ cccc & d \\end{pmatrix}");
  // The centre of the word is halfway between the left edge of its first c and the right edge of
  // its fourth; the single a must stand above that point.
  EXPECT_NEAR(t.Glyph('a').CentreX(), (t.Glyph('c', 0).x + t.Glyph('c', 3).x + t.Glyph('c', 3).width) / 2,
              kEps);
  EXPECT_NEAR(t.Glyph('d').CentreX(), (t.Glyph('b', 0).x + t.Glyph('b', 2).x + t.Glyph('b', 2).width) / 2,
              kEps);
  EXPECT_NEAR(t.Glyph('a').y, t.Glyph('b').y, kEps);
  EXPECT_NEAR(t.Glyph('c').y, t.Glyph('d').y, kEps);
  EXPECT_GT(t.Glyph('c').y, t.Glyph('a').y);
  EXPECT_GT(t.Glyph('b').x, t.Glyph('c', 3).x + t.Glyph('c', 3).width);  // columns do not overlap
  // The matrix is centred on the axis and inside its parentheses.
  EXPECT_NEAR((t.Box().height - t.Box().depth) / 2, P().axisHeight, 0.02);
  EXPECT_LT(t.Glyph('(').x + t.Glyph('(').width, t.Glyph('a').x);

  // cases: the left column is flush left, the brace covers all rows.
  const Typeset cases("\\begin{cases} x & a \\\\ yyy & b \\end{cases}");
  // The two cells differ in width, so equal left edges show that the column is not centred.
  EXPECT_NEAR(cases.Glyph('x').x, cases.Glyph('y').x, kEps);
  EXPECT_NEAR(cases.Glyph('a').x, cases.Glyph('b').x, kEps);
  EXPECT_LE(cases.Glyph('{').Top(), cases.Glyph('x').Top());
  EXPECT_GE(cases.Glyph('{').Bottom(), cases.Glyph('y').Bottom());
  // One glyph for all the rows, neither one brace per row nor the same brace drawn twice.
  EXPECT_EQ(std::count_if(cases.leaves.begin(), cases.leaves.end(),
                          [](const Leaf& l) { return l.codepoint == '{'; }),
            1);

  // aligned: the relations after & stand one above the other; left sides end there.
  const Typeset aligned("\\begin{aligned} a + b &= c \\\\ d &= e + f \\end{aligned}");
  EXPECT_NEAR(aligned.Glyph('=', 0).x, aligned.Glyph('=', 1).x, kEps);
  // The left sides differ in length, yet they end at the same place, which makes this column flush
  // right.
  EXPECT_NEAR(aligned.Glyph('b').x + aligned.Glyph('b').width,
              aligned.Glyph('d').x + aligned.Glyph('d').width, kEps);
  EXPECT_GT(aligned.Glyph('=', 0).x,
            aligned.Glyph('b').x + aligned.Glyph('b').width);  // thick space before =

  // \\[1em] adds room under a row.
  const Typeset gap("\\begin{matrix} a \\\\[1em] b \\end{matrix}");
  const Typeset noGap("\\begin{matrix} a \\\\ b \\end{matrix}");
  // Subtracting the row distance without the extra space removes the usual row spacing, so exactly
  // the requested 1 em remains.
  EXPECT_NEAR((gap.Glyph('b').y - gap.Glyph('a').y) - (noGap.Glyph('b').y - noGap.Glyph('a').y), 1.0, kEps);
}

TEST(MathLayout, AccentsAndLinesSitAboveOrBelow) {
  const Typeset hat("\\hat{a} \\hat{A}");
  EXPECT_LT(hat.Glyph(0x2C6, 1).y, hat.Glyph(0x2C6, 0).y);  // a taller base lifts its accent
  // The accent over the letter a is the first one in tree order; index 1 is the accent over A.
  EXPECT_NEAR(hat.Glyph(0x2C6, 0).x + hat.Glyph(0x2C6, 0).width / 2, hat.Glyph('a').CentreX(), 0.05);
  const Typeset over("\\overline{x+y}");
  const Leaf bar = over.Of(MathBox::Kind::Rule)[0];
  // Three rule thicknesses lie between the body and the line; the plus marks the top of the body
  // here.
  EXPECT_NEAR(bar.Bottom(), over.Glyph('+').Top() - 3 * P().ruleThickness, kEps);
  // The line covers the whole formula, not only the plus it is measured against.
  EXPECT_NEAR(bar.width, over.Box().width, kEps);
  const Typeset under("\\underline{g}");
  EXPECT_GT(under.Of(MathBox::Kind::Rule)[0].Top(), under.Glyph('g').Bottom());
  // A brace's label goes above or below it, centred, in script size.
  const Typeset brace("\\underbrace{a+b+c}_{n}", true);
  double lowest = 0;
  // The brace is drawn with rules among its parts, and their lowest edge stands for its underside.
  for (const Leaf& l : brace.Of(MathBox::Kind::Rule)) lowest = std::max(lowest, l.Bottom());
  EXPECT_GT(brace.Glyph('n').Top(), lowest);
  // The point halfway between the two plus signs serves as the middle of a+b+c. The letters differ
  // in width, hence the wide tolerance.
  EXPECT_NEAR(brace.Glyph('n').CentreX(),
              brace.Glyph('+', 0).x + (brace.Glyph('+', 1).x - brace.Glyph('+', 0).x) / 2 +
                  brace.Glyph('+', 0).width / 2,
              0.3);
  EXPECT_NEAR(brace.Glyph('n').size, kScriptSize, kEps);
}

TEST(MathLayout, FontCommandsChooseTheFont) {
  struct Case {
    const char* tex;
    char32_t cp;
    MathFont font;
  };
  // Plain letters and small Greek are slanted, digits and capital Greek upright. The Chinese
  // character has no glyph in the formula fonts and goes to the fallback. The last case shows that
  // a font command ends with its argument: the y after the bold x is italic again.
  for (const Case& c :
       {Case{"x", 'x', MathFont::MathItalic}, Case{"2", '2', MathFont::MainRegular},
        Case{"\\mathrm{d}", 'd', MathFont::MainRegular}, Case{"\\mathbf{v}", 'v', MathFont::MainBold},
        Case{"\\mathit{v}", 'v', MathFont::MainItalic}, Case{"\\mathbb{R}", 'R', MathFont::AmsRegular},
        Case{"\\mathcal{L}", 'L', MathFont::CaligraphicRegular},
        Case{"\\boldsymbol{\\alpha}", 0x3B1, MathFont::MathBoldItalic},
        Case{"\\alpha", 0x3B1, MathFont::MathItalic}, Case{"\\Gamma", 0x393, MathFont::MainRegular},
        Case{"\\text{if}", 'i', MathFont::MainRegular},
        Case{"\\operatorname{rank}", 'r', MathFont::MainRegular},
        Case{"\\text{中}", U'中', MathFont::Fallback}, Case{"\\mathbf{x} y", 'y', MathFont::MathItalic}}) {
    const Typeset t(c.tex);
    // Compared as integers so that a failure prints two readable font numbers.
    EXPECT_EQ(static_cast<int>(t.Glyph(c.cp).font), static_cast<int>(c.font)) << c.tex;
  }
  // Spaces inside \text are kept.
  EXPECT_GT(Typeset("\\text{a b}").Box().width, Typeset("\\text{ab}").Box().width + 0.2);
}

// What is not understood is kept as its source in an error box; the rest still typesets.
TEST(MathLayout, UnknownPartsBecomeErrorBoxesWithTheirSource) {
  struct Case {
    const char* tex;
    std::vector<std::string> errorBoxes;
  };
  // The order of the sources matters as well, because the lists are compared element by element.
  // When the opening delimiter is unknown, its group never starts, so the later \right has no
  // partner and becomes an error of its own.
  for (const Case& c : {Case{"\\foo + x", {"\\foo"}}, Case{"a } b", {"}"}}, Case{"{a & b}", {"&"}},
                        Case{"\\begin{foo} x \\end{foo}", {"\\begin{foo}", "\\end{foo}"}},
                        Case{"x \\right) y", {"\\right"}}, Case{"\\left< x \\right\\foo", {"\\foo"}},
                        Case{"\\left\\foo x \\right)", {"\\left\\foo", "\\right"}}}) {
    const Typeset t(c.tex);
    std::vector<std::string> sources;
    for (const Leaf& l : t.Of(MathBox::Kind::Error)) sources.push_back(l.source);
    EXPECT_EQ(sources, c.errorBoxes) << c.tex;
    EXPECT_FALSE(t.layout.errors.empty()) << c.tex;
  }
  // Unfinished input (a reply cut short) still gives what it has.
  for (const char* tex : {"\\frac{a}", "\\frac", "x^", "{a", "\\left( x", "\\begin{matrix} a & b",
                          "\\text{abc", "a_b_c", "x^1^2"}) {
    const Typeset t(tex);
    // The list also holds doubled scripts such as "x^1^2", which are complete but ambiguous and
    // count as errors too.
    EXPECT_FALSE(t.layout.errors.empty()) << tex;
    EXPECT_GE(t.Box().width, 0) << tex;
  }
  // Without its \right the opening parenthesis still takes up room, so the x does not start at the
  // left edge.
  EXPECT_GT(Typeset("\\left( x").Glyph('x').x, 0);
  // The empty leaf returned for a missing glyph has size 0, so this also shows that the second
  // superscript was kept.
  EXPECT_TRUE(Typeset("x^1^2").Glyph('2').size > 0);
  const Typeset unclosedIndex("\\sqrt[3");
  // An index that is never closed is no index: the bracket and the digit are set as ordinary
  // characters.
  EXPECT_EQ(unclosedIndex.Glyph('[').font, MathFont::MainRegular);
  EXPECT_EQ(unclosedIndex.Glyph('3').font, MathFont::MainRegular);
}

TEST(MathLayout, HostileInputStaysBounded) {
  // Balanced input that is only too deep: 5000 nested groups must end in an error and not in 5000
  // levels of boxes, since Collect recurses through the tree as well.
  const std::string deep = std::string(5000, '{') + "x" + std::string(5000, '}');
  const Typeset t(deep);
  EXPECT_FALSE(t.layout.errors.empty());
  const std::string scripts = [] {
    std::string s = "x";
    // Every round opens another exponent inside the previous one, and the braces added afterwards
    // close them all.
    for (int i = 0; i < 3000; ++i) s += "^{x";
    return s + std::string(3000, '}');
  }();
  EXPECT_FALSE(Typeset(scripts).layout.errors.empty());
  const std::string fracs = [] {
    std::string s;
    // Each \frac takes the next one as its numerator, so the nesting grows without a single brace.
    for (int i = 0; i < 2000; ++i) s += "\\frac";
    return s;
  }();
  EXPECT_FALSE(Typeset(fracs).layout.errors.empty());
  // Broken UTF-8 becomes replacement characters, never a crash.
  const Typeset broken(std::string("a\xff\xc3(b") + "\xe4\xb8");
  // The byte FF never occurs in UTF-8, C3 is followed by "(" instead of a continuation byte, and
  // the last character lacks its third byte. The letters around them must still produce a formula
  // with some width.
  EXPECT_GT(broken.Box().width, 0);
}

}  // namespace
}  // namespace ks
