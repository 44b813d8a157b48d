#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <vector>

#include "render/auto_height_browser.h"
#include "render/code_block.h"
#include "render/code_highlighter.h"
#include "render/link_opener.h"
#include "render/table_block.h"
#include "render/text_block.h"

namespace ks {
namespace {

MdBlock TextOf(const QString& text) {
  MdBlock b;
  b.text = text.toStdString();
  return b;
}

MdBlock CodeOf(const std::string& code, const std::string& lang) {
  MdBlock b;
  b.kind = MdBlock::Kind::Code;
  b.text = code;
  b.lang = lang;
  return b;
}

MdBlock TableOf(const std::vector<std::vector<std::string>>& rows) {
  MdBlock b;
  b.kind = MdBlock::Kind::Table;
  b.rows = rows;
  return b;
}

// Records how a document was changed: a full render replaces everything from position 0,
// an append only adds at the end.
struct ChangeLog {
  explicit ChangeLog(QTextDocument* doc) {
    QObject::connect(doc, &QTextDocument::contentsChange, doc, [this](int, int removed, int) {
      removals += removed > 0 ? 1 : 0;
      ++changes;
    });
  }
  int changes = 0;
  int removals = 0;
};

class TextBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block.resize(400, 100);
    block.show();
  }
  QString Shown() const { return block.Browser()->document()->toPlainText(); }

  TextBlock block;
};

TEST_F(TextBlockTest, AppendsPlainTailsAndThrottlesMarkdownReparses) {
  block.SetBlock(TextOf("Hello world"));
  EXPECT_EQ(Shown(), "Hello world");
  ChangeLog log(block.Browser()->document());

  block.SetBlock(TextOf("Hello world and more words"));
  EXPECT_EQ(Shown(), "Hello world and more words");
  EXPECT_GT(log.changes, 0);
  EXPECT_EQ(log.removals, 0) << "a plain tail must not re-render the document";

  // Markup right after a full render waits for the throttle: nothing changes on screen.
  const int before = log.changes;
  block.SetBlock(TextOf("Hello world and more words **bold**"));
  EXPECT_EQ(Shown(), "Hello world and more words");
  EXPECT_EQ(log.changes, before);

  // The skipped tail keeps growing; once 80 ms have passed the whole text is re-parsed.
  QThread::msleep(90);
  block.SetBlock(TextOf("Hello world and more words **bold** end"));
  EXPECT_EQ(Shown(), "Hello world and more words bold end");
  EXPECT_GT(log.removals, 0);
}

TEST_F(TextBlockTest, LongUnrenderedTailRendersAtOnce) {
  block.SetBlock(TextOf("start"));
  // Within the 80 ms, but 400 code units are waiting.
  block.SetBlock(TextOf("start *" + QString(398, 'x') + "*"));
  EXPECT_EQ(Shown(), "start " + QString(398, 'x'));
}

TEST_F(TextBlockTest, SameTextDoesNothingAndACorrectionRendersAtOnce) {
  block.SetBlock(TextOf("# Title\n\nbody"));
  ChangeLog log(block.Browser()->document());
  block.SetBlock(TextOf("# Title\n\nbody"));
  EXPECT_EQ(log.changes, 0);
  // Not an extension of the shown text: rendered at once, even right after a render.
  block.SetBlock(TextOf("# Other\n\nbody"));
  EXPECT_EQ(Shown(), "Other\nbody");
}

TEST_F(TextBlockTest, FitsItsHeightToTheDocument) {
  block.SetBlock(TextOf("one line"));
  QApplication::processEvents();
  const int oneLine = block.height();
  EXPECT_EQ(block.Browser()->height(), oneLine);
  const int docHeight =
      static_cast<int>(std::ceil(block.Browser()->document()->documentLayout()->documentSize().height()));
  EXPECT_EQ(oneLine, docHeight + 6);

  QThread::msleep(90);  // new paragraphs are Markdown: rendered once the throttle allows
  block.SetBlock(TextOf("one line\n\nsecond paragraph\n\nthird paragraph"));
  QApplication::processEvents();
  EXPECT_GT(block.height(), oneLine);

  // Too narrow to lay out: the previous height stays.
  const int wide = block.height();
  block.Browser()->setGeometry(0, 0, 15, wide);
  ASSERT_LE(block.Browser()->viewport()->width(), 20);
  block.SyncHeight();
  EXPECT_EQ(block.height(), wide);
  EXPECT_EQ(block.Browser()->height(), wide);
}

// A monospace font alone does not show code among Chinese characters: inline code gets a
// background and colour of its own, the words around it keep the plain look.
TEST_F(TextBlockTest, InlineCodeInChineseTextIsVisiblyStyled) {
  MdBlock text;
  text.text = "先用 `std::sort` 排序，再去重。\n";
  block.SetBlock(text);
  QTextCharFormat code;
  QTextCharFormat prose;
  const QTextBlock line = block.Browser()->document()->begin();
  for (auto it = line.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text() == "std::sort") code = it.fragment().charFormat();
    if (it.fragment().text().startsWith(QString::fromUtf8("先用"))) prose = it.fragment().charFormat();
  }
  ASSERT_TRUE(code.isValid()) << block.Browser()->document()->toPlainText().toStdString();
  EXPECT_EQ(code.background().style(), Qt::SolidPattern);
  EXPECT_TRUE(code.hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(prose.background().style(), Qt::NoBrush);
  EXPECT_FALSE(prose.hasProperty(QTextFormat::ForegroundBrush));
}

TEST(LinkOpener, OnlyWebAndMailLinksAreOpened) {
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"file:///usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"ftp://host/file", false},
      {"relative/path.html", false},
      {"#anchor", false},
      {"", false},
  };
  std::vector<QUrl> opened;
  const LinkOpener previous = SetLinkOpener([&](const QUrl& u) { opened.push_back(u); });
  for (const auto& c : cases) {
    const QUrl url(QString::fromUtf8(c.url));
    EXPECT_EQ(IsOpenableLink(url), c.opens) << c.url;
    opened.clear();
    EXPECT_EQ(OpenReplyLink(url), c.opens) << c.url;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }
  SetLinkOpener(previous);
}

// Clicks the first character of `label` in the block's rendered text.
void ClickText(TextBlock& block, const QString& label) {
  QTextBrowser* browser = block.Browser();
  const int at = browser->document()->toPlainText().indexOf(label);
  ASSERT_GE(at, 0);
  QTextCursor cursor(browser->document());
  cursor.setPosition(at + 1);
  const QPoint p = browser->cursorRect(cursor).center();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, p);
}

TEST_F(TextBlockTest, ClickedLinksGoThroughTheCheck) {
  std::vector<QUrl> opened;
  const LinkOpener previous = SetLinkOpener([&](const QUrl& u) { opened.push_back(u); });
  block.SetBlock(TextOf("[web](https://example.com) and [local](file:///etc/passwd)"));
  QApplication::processEvents();

  ClickText(block, "web");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.com"));

  // A local file link opens nothing and does not replace the reply with the file.
  ClickText(block, "local");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(block.Browser()->document()->toPlainText(), "web and local");
  SetLinkOpener(previous);
}

class CodeBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block.resize(500, 200);
    block.show();
  }
  int LineSpacing() const { return QFontMetrics(block.Editor()->font()).lineSpacing(); }

  CodeBlock block;
};

TEST_F(CodeBlockTest, StreamedCodeIsAppendedUnderTheSameHighlighter) {
  block.SetBlock(CodeOf("int a;", "cpp"));
  CodeHighlighter* highlighter = block.Highlighter();
  ASSERT_NE(highlighter, nullptr);
  EXPECT_EQ(block.LanguageLabel()->text(), "C/C++");
  EXPECT_EQ(block.LineCountLabel()->text(), QString::fromUtf8("1 行"));

  ChangeLog log(block.Editor()->document());
  block.SetBlock(CodeOf("int a;\n", "cpp"));
  block.SetBlock(CodeOf("int a;\nint b;", "cpp"));
  EXPECT_EQ(block.Highlighter(), highlighter);
  EXPECT_EQ(log.removals, 0);
  EXPECT_EQ(block.Editor()->toPlainText(), "int a;\nint b;");
  EXPECT_EQ(block.LineCountLabel()->text(), QString::fromUtf8("2 行"));
  // The appended line is coloured too.
  const QTextBlock second = block.Editor()->document()->findBlockByNumber(1);
  ASSERT_FALSE(second.layout()->formats().isEmpty());
  EXPECT_EQ(second.layout()->formats().first().format.foreground().color(), QColor(199, 139, 245));

  // A correction replaces the text but keeps the highlighter of the unchanged language.
  block.SetBlock(CodeOf("int c;", "cpp"));
  EXPECT_EQ(block.Editor()->toPlainText(), "int c;");
  EXPECT_EQ(block.Highlighter(), highlighter);
}

TEST_F(CodeBlockTest, LanguageChangesCreateAndDeleteTheHighlighter) {
  block.SetBlock(CodeOf("x = 1", "text"));
  EXPECT_EQ(block.Highlighter(), nullptr);
  EXPECT_EQ(block.LanguageLabel()->text(), QString::fromUtf8("纯文本"));

  block.SetBlock(CodeOf("x = 1", "python"));
  QPointer<CodeHighlighter> python = block.Highlighter();
  ASSERT_FALSE(python.isNull());
  EXPECT_EQ(block.LanguageLabel()->text(), "Python");

  block.SetBlock(CodeOf("x = 1", "cpp"));
  EXPECT_TRUE(python.isNull()) << "the replaced highlighter is deleted";
  QPointer<CodeHighlighter> cpp = block.Highlighter();
  ASSERT_FALSE(cpp.isNull());

  block.SetBlock(CodeOf("x = 1", "text"));
  EXPECT_EQ(block.Highlighter(), nullptr);
  EXPECT_TRUE(cpp.isNull());
  EXPECT_TRUE(block.Editor()->document()->firstBlock().layout()->formats().isEmpty());
}

TEST_F(CodeBlockTest, CopyPutsExactlyTheCodeOnTheClipboard) {
  const std::string code = "def f():\n\treturn '中文'\n";
  block.SetBlock(CodeOf(code, "python"));
  QApplication::clipboard()->clear();
  block.CopyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(code));
  EXPECT_EQ(block.CopyButton()->text(), QString::fromUtf8("已复制"));

  // The same block again keeps the confirmation; changed code resets it at once.
  block.SetBlock(CodeOf(code, "python"));
  EXPECT_EQ(block.CopyButton()->text(), QString::fromUtf8("已复制"));
  block.SetBlock(CodeOf(code + "x", "python"));
  EXPECT_EQ(block.CopyButton()->text(), QString::fromUtf8("复制"));

  // Left alone, the confirmation goes back after 1.2 s.
  block.CopyButton()->click();
  QTest::qWait(600);
  EXPECT_EQ(block.CopyButton()->text(), QString::fromUtf8("已复制"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return block.CopyButton()->text() == QString::fromUtf8("复制"); }, 3000));
}

TEST_F(CodeBlockTest, EditorHeightFollowsTheLinesBetweenTwoLinesAndTheCap) {
  block.SetBlock(CodeOf("", "text"));
  EXPECT_EQ(block.LineCountLabel()->text(), QString::fromUtf8("1 行"));
  EXPECT_EQ(block.Editor()->height(), 2 * LineSpacing() + 10);

  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\n";
  many.pop_back();
  block.SetBlock(CodeOf(many, "text"));
  EXPECT_EQ(block.LineCountLabel()->text(), QString::fromUtf8("100 行"));
  EXPECT_EQ(block.Editor()->height(), 460);
}

TEST_F(CodeBlockTest, EveryLineFitsEvenWithChineseAndAWideLine) {
  // Lines holding Chinese come from a taller fallback font; a wide line brings the
  // horizontal scroll bar. Neither may clip the last line.
  block.SetBlock(CodeOf("a = 1\n# 中文注释\nb = '中文'\n# 再来一行中文\n" + std::string(300, 'x'), "python"));
  QApplication::processEvents();
  QPlainTextEdit* editor = block.Editor();
  QAbstractTextDocumentLayout* layout = editor->document()->documentLayout();
  qreal needed = editor->document()->documentMargin();
  for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
    needed += layout->blockBoundingRect(b).height();
  }
  EXPECT_GE(editor->viewport()->height(), needed - editor->document()->documentMargin());
}

TEST(TableBlock, ShapesTheTableFromTheRows) {
  TableBlock block;
  QTableWidget* table = block.Table();

  block.SetBlock(TableOf({{"a", "b"}}));
  EXPECT_EQ(table->columnCount(), 2);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "b");
  EXPECT_EQ(table->height(), 64);
  EXPECT_EQ(table->minimumHeight(), 64);

  block.SetBlock(TableOf({{"h1", "h2", "h3"}, {"1"}, {"x", "y", "z", "extra"}}));
  EXPECT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "1");
  EXPECT_EQ(table->item(0, 2)->text(), "");
  EXPECT_EQ(table->item(1, 2)->text(), "z");

  // Rows of nothing leave the table as it was.
  block.SetBlock(TableOf({}));
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(1, 0)->text(), "x");
}

// A table streamed row by row, its last row growing a character at a time, ends exactly
// like one built from the finished rows, and keeps the cells it already had.
TEST(TableBlock, AStreamedTableEndsLikeOneBuiltAtOnce) {
  const std::vector<std::vector<std::string>> finished = {
      {"项目", "说明", "状态"},
      {"流式输出", "每 16 ms 显示一段", "完成"},
      {"code", "highlighted", "ok"},
      {"tables", "a much longer explanation of the table", "done"}};
  TableBlock streamed;
  streamed.SetBlock(TableOf({finished[0]}));
  QTableWidgetItem* firstCell = nullptr;
  for (size_t row = 1; row < finished.size(); ++row) {
    std::vector<std::vector<std::string>> rows(finished.begin(), finished.begin() + static_cast<long>(row));
    std::vector<std::string> growing;
    for (const std::string& cell : finished[row]) {
      growing.push_back("");
      for (const char c : cell) {
        growing.back().push_back(c);
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // whole characters only
        auto step = rows;
        step.push_back(growing);
        streamed.SetBlock(TableOf(step));
      }
    }
    if (row == 1) firstCell = streamed.Table()->item(0, 0);
  }
  streamed.SetBlock(TableOf(finished));
  EXPECT_EQ(streamed.Table()->item(0, 0), firstCell) << "cells already shown were built again";

  TableBlock atOnce;
  atOnce.SetBlock(TableOf(finished));
  QTableWidget* a = streamed.Table();
  QTableWidget* b = atOnce.Table();
  ASSERT_EQ(a->rowCount(), b->rowCount());
  ASSERT_EQ(a->columnCount(), b->columnCount());
  for (int r = 0; r < a->rowCount(); ++r) {
    for (int k = 0; k < a->columnCount(); ++k) EXPECT_EQ(a->item(r, k)->text(), b->item(r, k)->text());
  }
  for (int k = 0; k < a->columnCount(); ++k)
    EXPECT_EQ(a->columnWidth(k), b->columnWidth(k)) << "column " << k;
  EXPECT_EQ(a->height(), b->height());

  // A changed earlier row or header is a new table: built again from its rows.
  auto edited = finished;
  edited[1][0] = "changed";
  streamed.SetBlock(TableOf(edited));
  EXPECT_EQ(streamed.Table()->item(0, 0)->text(), "changed");
}

// Each column is aligned as its delimiter cell says, the header with it unless it has no
// colon; the frame closes round the columns however wide the block is.
TEST(TableBlock, ColumnsFollowTheDelimiterRowAndTheFrameFitsThem) {
  using A = MdBlock::Align;
  MdBlock block = TableOf({{"左", "中", "右", "默认"},
                           {"a", "b", "1", "x"},
                           {"一个相当长的单元格，比视图的默认宽度还宽", "中间", "12345", "yy"}});
  block.aligns = {A::Left, A::Center, A::Right};  // the fourth column has no delimiter cell
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* table = new TableBlock(&page);
  layout->addWidget(table);
  table->SetBlock(block);
  page.resize(700, 200);
  page.show();
  QApplication::processEvents();

  QTableWidget* t = table->Table();
  const Qt::Alignment expected[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft};
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < t->rowCount(); ++r) {
      EXPECT_EQ(Qt::Alignment(t->item(r, k)->textAlignment()) & Qt::AlignHorizontal_Mask, expected[k])
          << "row " << r << " column " << k;
    }
  }
  EXPECT_EQ(Qt::Alignment(t->horizontalHeaderItem(2)->textAlignment()) & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  EXPECT_EQ(Qt::Alignment(t->horizontalHeaderItem(3)->textAlignment()) & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);

  int columns = 0;
  for (int k = 0; k < t->columnCount(); ++k) columns += t->columnWidth(k);
  EXPECT_EQ(t->width(), columns + 2 * t->frameWidth()) << "the frame runs past the last column or cuts it";
  EXPECT_EQ(t->x(), 0);

  // A changed alignment alone realigns the cells.
  block.aligns = {A::Right, A::Right, A::Right, A::Right};
  table->SetBlock(block);
  EXPECT_EQ(Qt::Alignment(t->item(0, 0)->textAlignment()) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(TableBlock, WideColumnsAndTallTablesAreCapped) {
  TableBlock block;
  QTableWidget* table = block.Table();
  std::vector<std::vector<std::string>> rows = {{"short", "wide"}};
  for (int i = 0; i < 40; ++i) rows.push_back({"1", std::string(300, 'w')});
  block.SetBlock(TableOf(rows));
  EXPECT_EQ(table->columnWidth(1), 420);
  EXPECT_LT(table->columnWidth(0), 420);
  EXPECT_EQ(table->height(), 380);

  // Height = header + 2 + rows in between the bounds.
  block.SetBlock(TableOf({{"a"}, {"1"}, {"2"}, {"3"}}));
  const int expected = table->horizontalHeader()->sizeHint().height() + 2 + table->rowHeight(0) +
                       table->rowHeight(1) + table->rowHeight(2);
  EXPECT_EQ(table->height(), std::clamp(expected, 64, 380));
}

// The application's style sheet sets the font of every widget when it is polished. A block
// polished only once it holds its text would lay all of it out a second time for the new font;
// built under the sheet, a block is styled before its text arrives.
class FontChanges : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FontChange) ++count;
    return QObject::eventFilter(watched, event);
  }
};

TEST(BlockStyling, BlocksTakeTheStyleSheetFontBeforeTheirText) {
  const QString previousSheet = qApp->styleSheet();
  qApp->setStyleSheet("* { font-size: 17px; }");
  {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* text = new TextBlock(&host);
    auto* code = new CodeBlock(&host);
    layout->addWidget(text);
    layout->addWidget(code);
    FontChanges textFonts;
    FontChanges codeFonts;
    text->Browser()->installEventFilter(&textFonts);
    code->Editor()->installEventFilter(&codeFonts);
    text->SetBlock(TextOf(QString::fromUtf8("一段**文字**，足够长，可以换行。").repeated(8)));
    code->SetBlock(CodeOf("int main() {\n  return 0;\n}\n", "cpp"));
    host.resize(500, 400);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(textFonts.count, 0) << "the text was laid out again for the style sheet's font";
    EXPECT_EQ(codeFonts.count, 0) << "the code was laid out again for the style sheet's font";
    EXPECT_EQ(text->Browser()->font().pixelSize(), 17);
    EXPECT_EQ(code->Editor()->font().pixelSize(), 17);
  }
  qApp->setStyleSheet(previousSheet);
}

}  // namespace
}  // namespace ks
