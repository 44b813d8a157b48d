/*
 * Grows Markdown texts step by step through MarkdownTailRender and demands that the document
 * always equals one made by importing the same prefix in a single pass. FullRender and
 * FullGeometry produce that reference; HTML is compared for content and formats, block positions
 * for what the HTML leaves out. One render object stays bound to one document for a whole run, so
 * each step builds on the result of the step before it. Further tests listen to the document's
 * change signal to show that the text above the growing end is left alone, since equal output
 * cannot prove that.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "render/markdown_import.h"
#include "render/markdown_tail_render.h"

namespace ks {
namespace {

QString FullRender(const QString& source) {
  QTextDocument reference;
  ImportMarkdown(reference, source);
  return reference.toHtml();
}

// Where each block of a document lands when laid out 400 pixels wide: formats the HTML
// export does not show (document-wide settings the Markdown reader makes) still show here.
std::string Geometry(QTextDocument& doc) {
  // Sets the width on the document passed in, so the shown one is laid out again too. Both sides
  // need the same width, or line wrapping alone would make the heights differ. Positions are cut
  // to whole pixels.
  doc.setTextWidth(400);
  std::string out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QRectF r = doc.documentLayout()->blockBoundingRect(b);
    out +=
        std::to_string(static_cast<int>(r.top())) + "+" + std::to_string(static_cast<int>(r.height())) + " ";
  }
  return out;
}

std::string FullGeometry(const QString& source) {
  QTextDocument reference;
  ImportMarkdown(reference, source);
  return Geometry(reference);
}

// One sample; the name becomes part of the test's name and must stay unique after its punctuation
// is replaced.
struct GrowingText {
  const char* name;
  const char* markdown;
};

// Texts as a model writes them; every one is shown step by step and must look, after each
// step, exactly like the whole text so far rendered at once.
const GrowingText kTexts[] = {
    {"prose with inline markup",
     "第一段有**重点**和`代码`，还有[链接](https://example.com/a)。\n\nSecond paragraph, *emphasis* "
     "and ~~struck~~ words.\nA soft break, then more.\n\n第三段：结束。"},
    {"headings, quotes and rules",
     "# Title\n\nIntro text.\n\n## 小节\n\n> quoted line\n> more quote\n\nAfter the quote.\n\n---\n\nEnd."},
    {"lists between paragraphs",
     "Before the list.\n\n- one\n- two\n\n  still two\n\nAfter the list.\n\n1. first\n2. second\n\nDone."},
    {"emphasis across a blank line", "**bold starts\n\nand never ends** here\n\nnext"},
    {"indented code with blank lines", "Text.\n\n    code line\n\n    more code\n\nText again."},
    {"table without fences", "Intro.\n\na | b\n--|--\n1 | 2\n\nAfter the table."},
    {"image and raw html", "Look:\n\n![pic](x.png)\n\n<div>\n\nraw</div>\n\nafter"},
    {"link definition used above",
     "See [the docs][d].\n\nMore text.\n\n[d]: https://example.com/docs\n\nTail."},
    {"numbered paragraph start", "Intro.\n\n2024年的数据。\n\n3. not first item\n\nEnd."},
    {"setext heading", "Para one.\n\nHeading\n=======\n\nText."},
    {"inline html and brackets",
     "Use `std::vector<int>` or <b>bold</b> here.\n\n[Link](https://example.com) first, "
     "then a [ref] and [x]: not a definition.\n\nEnd <i>tag</i>."},
    {"nested, numbered and task lists",
     "Intro.\n\n- a\n  - nested **b**\n  - c\n- d\n\nMiddle.\n\n3. x\n4. y\n\n- [ ] task\n- [x] done\n\nEnd."},
    {"formulas between lists",
     "设 $a_1$ 与 $b_*$：\n\n- 一 $x^2$\n- 二 \\(y\\)\n\n$$\\sum_{i=1}^n i$$\n\n然后 $c$ 成立。\n\n- 三 $z$\n\n结束 $d$。"},
    {"angle brackets as text",
     "Use Vec<String> here.\n\n<div>\n\nif a<b and c>d\n\n<!-- note\n\nstill -->\n\n"
     "see <https://example.com/a> and `a<b>`\n\n</div> End."},
};

class MarkdownTailRenderTest : public ::testing::TestWithParam<GrowingText> {};

TEST_P(MarkdownTailRenderTest, EveryStepLooksLikeAFullRender) {
  const QString text = QString::fromUtf8(GetParam().markdown);
  // Step 1 stops at each prefix, including those that end inside a marker such as half of "**".
  // Steps 5 and 17 skip some of these states, and 400 is longer than any sample, so it renders the
  // whole text in one call.
  for (const int step : {1, 5, 17, 400}) {
    QTextDocument shown;
    MarkdownTailRender render(&shown);
    // The loop has no condition because the last, shortened step must still run: a text of 12
    // units with step 5 is rendered at 5, 10 and 12, and then the break is taken.
    for (qsizetype end = step;; end += step) {
      const QString prefix = text.left(std::min(end, text.size()));
      render.Render(prefix);
      // ASSERT stops at the first difference. Later steps build on the same document, so their
      // failures would only repeat it.
      ASSERT_EQ(shown.toHtml().toStdString(), FullRender(prefix).toStdString())
          << "step " << step << ", shown so far:\n"
          << prefix.toStdString();
      ASSERT_EQ(Geometry(shown), FullGeometry(prefix)) << "step " << step << ", shown so far:\n"
                                                       << prefix.toStdString();
      if (end >= text.size()) break;
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "headings, quotes and
// rules" becomes "headings__quotes_and_rules".
INSTANTIATE_TEST_SUITE_P(Texts, MarkdownTailRenderTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<GrowingText>& testCase) {
                           std::string name;
                           // The cast to unsigned char matters because std::isalnum is undefined
                           // for negative values, which a plain char can hold for non-ASCII bytes.
                           for (const char c : std::string(testCase.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A link definition applies to the whole text wherever Markdown finds it: inside quotes
// and list items, after indentation, with a label over two lines. Each is placed once
// after the paragraph that uses it and once before.
struct DefinitionPlacement {
  const char* name;
  // The definition with whatever quote or list markup surrounds it; use is the reference that must
  // resolve to it. The label over two lines is used as "[x y]" because Markdown treats a line
  // break in a label as a space.
  const char* definition;
  const char* use;
};

const DefinitionPlacement kDefinitionPlacements[] = {
    {"at the left edge", "[x]: https://example.com/x", "[x]"},
    {"in a block quote", "> [x]: https://example.com/x", "[x]"},
    {"in a quote without a space", ">[x]: https://example.com/x", "[x]"},
    {"in a nested quote", "> > [x]: https://example.com/x", "[x]"},
    {"in a list item", "- [x]: https://example.com/x", "[x]"},
    {"in a numbered list item", "1. [x]: https://example.com/x", "[x]"},
    {"in a quote in a list item", "- > [x]: https://example.com/x", "[x]"},
    {"in a list item's second paragraph", "- item\n\n  [x]: https://example.com/x", "[x]"},
    {"indented four spaces in a list item", "- item\n\n    [x]: https://example.com/x", "[x]"},
    {"with a label over two lines", "[x\ny]: https://example.com/x", "[x y]"},
};

// GoogleTest finds this by argument-dependent lookup and prints the readable name for a failing
// parameter instead of the struct's raw bytes.
void PrintTo(const DefinitionPlacement& p, std::ostream* out) { *out << p.name; }

// The definition arrives after the paragraph that uses it, so a paragraph already shown as plain
// text has to turn into a link. A render that touched only the tail would miss it.
QString UseBeforeDefinition(const DefinitionPlacement& p) {
  return QString::fromUtf8("See %1 here.\n\nMore text.\n\n%2\n\nTail.")
      .arg(QString::fromUtf8(p.use), QString::fromUtf8(p.definition));
}

// The reverse dependency: the growing last paragraph needs a definition from far above, which must
// still be known when only the end is rendered.
QString DefinitionBeforeUse(const DefinitionPlacement& p) {
  return QString::fromUtf8("%1\n\nMore text.\n\nSee %2 here.")
      .arg(QString::fromUtf8(p.definition), QString::fromUtf8(p.use));
}

class LinkDefinitionTest : public ::testing::TestWithParam<DefinitionPlacement> {};

TEST_P(LinkDefinitionTest, AStreamedTextLinksLikeAFullRender) {
  for (const QString& text : {UseBeforeDefinition(GetParam()), DefinitionBeforeUse(GetParam())}) {
    // Guards the comparisons below: if the importer made no link from this placement, both sides
    // would agree without one and the test would prove nothing. The quote after the x ties the
    // match to the end of the attribute value.
    ASSERT_TRUE(FullRender(text).contains("https://example.com/x\"")) << "no link in a full render of\n"
                                                                      << text.toStdString();
    for (const int step : {1, 3, 7}) {
      QTextDocument shown;
      MarkdownTailRender render(&shown);
      for (qsizetype end = step;; end += step) {
        const QString prefix = text.left(std::min(end, text.size()));
        render.Render(prefix);
        ASSERT_EQ(shown.toHtml().toStdString(), FullRender(prefix).toStdString())
            << "step " << step << ", shown so far:\n"
            << prefix.toStdString();
        if (end >= text.size()) break;
      }
    }
  }
}

// When a reply ends its text is shown again by a fresh render of the whole.
TEST_P(LinkDefinitionTest, AFinishedTextLinksLikeAFullRender) {
  for (const QString& text : {UseBeforeDefinition(GetParam()), DefinitionBeforeUse(GetParam())}) {
    // A new document and render object for each text, so nothing remembered from an earlier call
    // can help.
    QTextDocument shown;
    MarkdownTailRender render(&shown);
    render.Render(text);
    EXPECT_EQ(shown.toHtml().toStdString(), FullRender(text).toStdString()) << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, LinkDefinitionTest, ::testing::ValuesIn(kDefinitionPlacements),
                         [](const ::testing::TestParamInfo<DefinitionPlacement>& testCase) {
                           std::string name;
                           for (const char c : std::string(testCase.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(MarkdownTailRender, OnlyTheParagraphsAfterTheLastSharedBreakAreRebuilt) {
  QTextDocument shown;
  MarkdownTailRender render(&shown);
  render.Render("# 标题\n\nFirst paragraph.\n\nSecond **bo");
  // The text is the same as in the call before; this repeat gives the render a previous text to
  // share a paragraph break with.
  render.Render("# 标题\n\nFirst paragraph.\n\nSecond **bo");  // the break is now known
  shown.documentLayout();                                      // changes are announced once a layout exists
  int firstChanged = -1;
  // Keeps the position of the first change only. It is connected after the two preparing renders,
  // so their edits are not counted.
  QObject::connect(&shown, &QTextDocument::contentsChange, &shown, [&](int from, int, int) {
    if (firstChanged < 0) firstChanged = from;
  });
  render.Render("# 标题\n\nFirst paragraph.\n\nSecond **bold** and more");
  EXPECT_EQ(shown.toHtml().toStdString(),
            FullRender("# 标题\n\nFirst paragraph.\n\nSecond **bold** and more").toStdString());
  // Block 2 is the growing paragraph. The heading takes 2 characters and a separator, the first
  // paragraph 16 and a separator, so block 2 starts at 20 and changes may begin at 19, the
  // separator before it. With no change reported the value stays -1 and the check fails as well.
  EXPECT_GE(firstChanged, shown.findBlockByNumber(2).position() - 1)
      << "the heading and first paragraph were rebuilt";
}

// Lists are copied into the document; a rule or a picture cannot be, so passing one costs a
// whole render. Either way the renders after it start below it.
TEST(MarkdownTailRender, ListsRulesAndPicturesAboveAreNotRenderedAgainAtEveryStep) {
  for (const char* above : {"- one\n- two", "---", "![pic](x.png)"}) {
    SCOPED_TRACE(above);
    QTextDocument shown;
    MarkdownTailRender render(&shown);
    const QString head = QStringLiteral("Intro.\n\n%1\n\nAfter it.\n\n").arg(QString::fromUtf8(above));
    render.Render(head + "Next");
    shown.documentLayout();  // changes are announced once a layout exists
    int firstChanged = -1;
    QObject::connect(&shown, &QTextDocument::contentsChange, &shown, [&](int from, int, int) {
      // Keeps the lowest position of all changes, so an edit higher up is caught even when it
      // follows one near the end.
      if (firstChanged < 0 || from < firstChanged) firstChanged = from;
    });
    render.Render(head + "Next **paragraph** grows.");
    EXPECT_EQ(shown.toHtml().toStdString(), FullRender(head + "Next **paragraph** grows.").toStdString());
    // The last block is the growing paragraph and the one before it is "After it.", which may be
    // rebuilt. For the list sample the blocks start at 0, 7, 11, 15 and so on, so no change may
    // begin before 15, which leaves both list items untouched.
    const int lastBlock = shown.blockCount() - 1;
    EXPECT_GE(firstChanged, shown.findBlockByNumber(lastBlock - 1).position())
        << "what is above was rendered again";
  }
}

// A whole reply shown at once (a stored conversation) goes through the same path.
TEST(MarkdownTailRender, AFirstRenderOfManyParagraphsLooksLikeAFullRender) {
  const QString text = QString::fromUtf8(
      "# 排序算法小结\n\n下面用 **三种语言** 实现。\n\n> 引用\n\nPython 版本更短：\n\n提示。");
  QTextDocument shown;
  MarkdownTailRender render(&shown);
  render.Render(text);
  EXPECT_EQ(shown.toHtml().toStdString(), FullRender(text).toStdString());
  // Compared as well because document-wide settings lost while pieces are put together would show
  // in the positions and not in the HTML.
  EXPECT_EQ(Geometry(shown), FullGeometry(text));
}

TEST(MarkdownTailRender, AChangedTextIsRenderedAgainFromTheStart) {
  QTextDocument shown;
  MarkdownTailRender render(&shown);
  render.Render("First.\n\nSecond.\n\nThird.");
  // The first paragraph differs from its first letter, while "Second." stands at the same offset
  // in both texts. That match further down must not count as shared text, or the old "First."
  // would survive above it.
  render.Render("Other.\n\nSecond.\n\nThird, longer.");
  EXPECT_EQ(shown.toHtml().toStdString(), FullRender("Other.\n\nSecond.\n\nThird, longer.").toStdString());
}

}  // namespace
}  // namespace ks
