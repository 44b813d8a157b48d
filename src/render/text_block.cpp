#include "render/text_block.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "render/auto_height_browser.h"
#include "render/link_opener.h"
#include "render/markdown_tail_render.h"
#include "render/paint_policy.h"
#include "render/shaped_text_cache.h"

namespace ks {
namespace {

// Characters that can start, end or change inline formatting (emphasis, code, links, raw
// HTML, entities, escapes, strike-through, tables, formulas) or make an autolink of the words
// around them.
bool IsInlineMarkup(QChar c) {
  switch (c.unicode()) {
    case '#':
    case '*':
    case '[':
    case ']':
    case '(':
    case ')':
    case '_':
    case '`':
    case '|':
    case '<':
    case '>':
    case '&':
    case ';':
    case '\\':
    case '~':
    case '!':
    case ':':
    case '@':
    case '$': return true;
    default: return false;
  }
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The source as the document shows it: the splitter ends every text block with a line
// feed, and Markdown drops the blanks at the end of a paragraph.
QStringView ShownCore(QStringView source) {
  if (source.endsWith(QLatin1Char('\n'))) source.chop(1);
  while (!source.isEmpty() && IsBlank(source.back())) source.chop(1);
  return source;
}

// Whether the line being extended already has content past anything that could still turn
// it into a list item, heading, quote, rule, code line or raw HTML.
bool LineStartIsSettled(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= 4) return false;  // an indented code line
  if (i < line.size() && line[i] == QLatin1Char('<')) return false;
  for (; i < line.size(); ++i) {
    const QChar c = line[i];
    if (!IsBlank(c) && !c.isDigit() && !QStringLiteral("-+*=#>.)").contains(c)) return true;
  }
  return false;
}

// A grown source whose new part only continues the last line with plain words can be shown
// by appending those words to the document, which looks exactly like rendering it again.
bool ExtendsPlainly(QStringView shown, QStringView tail) {
  if (shown.isEmpty() || tail.isEmpty()) return false;
  for (const QChar c : tail) {
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || IsInlineMarkup(c)) return false;
  }
  if (IsInlineMarkup(shown.back())) return false;  // a span may have just closed there
  const QString junction = shown.right(4).toString() + tail.toString();
  if (junction.contains(QLatin1String("www."), Qt::CaseInsensitive)) return false;
  const qsizetype lineStart = shown.lastIndexOf(QLatin1Char('\n')) + 1;
  return LineStartIsSettled(shown.mid(lineStart));
}

constexpr qint64 kRenderIntervalMs = 80;
constexpr qsizetype kUnrenderedTailLimit = 400;

}  // namespace

TextBlock::TextBlock(QWidget* parent) : MdBlockWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new AutoHeightBrowser(this);
  browser_->onResized = [this] { SyncHeight(); };
  // The browser never follows links itself: a reply's links are checked before anything
  // is opened, and a file: link must not replace the reply with a local file.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenReplyLink(url); });
  browser_->setFrameShape(QFrame::NoFrame);
  browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  browser_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  browser_->document()->setDocumentMargin(2);
  browser_->document()->setUndoRedoEnabled(false);  // shown text, never edited
  markdown_ = std::make_unique<MarkdownTailRender>(browser_->document());
  browser_->setStyleSheet("QTextBrowser { background:transparent; border:none; }");
  layout->addWidget(browser_);
  // Styled now, while the document is empty: the style sheet's font reaches the browser when
  // it is polished, and polished later (when the bubble is first laid out) it would lay out
  // the whole rendered text a second time.
  browser_->ensurePolished();
}

TextBlock::~TextBlock() = default;

// The text is painted on the bubble's colour instead of a transparent background, and the
// browser keeps what it has drawn when it grows: the document repaints the lines it
// changes, so a streamed paragraph paints only its last lines each frame.
void TextBlock::SetBackdrop(const QColor& colour) {
  MdBlockWidget::SetBackdrop(colour);
  ApplyPaintPolicy(browser_->viewport(), PaintPolicy::Backdrop(colour));
}

void TextBlock::Reset(const MdBlock& block) {
  source_ = QString::fromStdString(block.text);
  RenderFully();
}

void TextBlock::AppendTail(const MdBlock& /*block*/, const BlockGrowth& growth) {
  if (growth.kind == BlockGrowth::Kind::Append) {
    if (growth.dropped > 0 || !growth.tail.empty()) upToDate_ = false;
    source_.chop(static_cast<qsizetype>(growth.dropped));  // a line feed: one byte, one code unit
    source_ += QString::fromStdString(growth.tail);
  }
  CatchUp(false);
}

void TextBlock::Complete() {
  MdBlockWidget::Complete();
  LetGoOfShapedText(browser_->document());
  CatchUp(true);
}

// Brings the document as far towards the source as plain appends and the render throttle
// allow (all the way when `unthrottled`).
void TextBlock::CatchUp(bool unthrottled) {
  if (upToDate_) return;
  if (storedEmpty_) {
    RenderFully();
    return;
  }
  const QStringView shown = QStringView(source_).left(storedCoreSize_);
  const QStringView tail = ShownCore(source_).mid(shown.size());
  if (tail.isEmpty()) {  // only blanks or the closing line feed arrived
    StoreAsShown();
    return;
  }
  if (ExtendsPlainly(shown, tail) && !EndsInLink()) {
    QTextCursor cursor(browser_->document());
    // In an edit block the cursor does not lay the last line out again to find its x.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(tail.toString());
    cursor.endEditBlock();
    StoreAsShown();
    SyncHeight();
    return;
  }
  // Markup or a new line in the tail: re-parse at most every 80 ms unless much is still
  // unrendered. A skipped update keeps the older text, so the pending tail keeps growing.
  if (unthrottled || !renderClock_.isValid() || renderClock_.elapsed() >= kRenderIntervalMs ||
      tail.size() >= kUnrenderedTailLimit) {
    RenderFully();
  }
}

void TextBlock::StoreAsShown() {
  storedEmpty_ = source_.isEmpty();
  upToDate_ = true;
  storedCoreSize_ = ShownCore(source_).size();
}

// An autolink has no closing mark in the source; the document knows where it ends.
bool TextBlock::EndsInLink() const {
  QTextCursor cursor(browser_->document());
  cursor.movePosition(QTextCursor::End);
  return cursor.charFormat().isAnchor();
}

void TextBlock::RenderFully() {
  StoreAsShown();
  markdown_->Render(source_);
  renderClock_.start();
  SyncHeight();
  // The layout settles once the event loop has run; fit again then.
  QTimer::singleShot(0, this, [this] { SyncHeight(); });
}

void TextBlock::SyncHeight() {
  if (syncing_) return;
  syncing_ = true;
  if (KeepsShapedText()) KeepShapedText(browser_->document());
  const int w = browser_->viewport()->width();
  if (w > 20) {
    QTextDocument* doc = browser_->document();
    if (std::abs(doc->textWidth() - w) > 0.5) doc->setTextWidth(w);
    const int h = static_cast<int>(std::ceil(doc->documentLayout()->documentSize().height())) + 6;
    if (browser_->height() != h) browser_->setFixedHeight(h);
    if (height() != h) setFixedHeight(h);
  }
  syncing_ = false;
}

void TextBlock::resizeEvent(QResizeEvent* event) {
  MdBlockWidget::resizeEvent(event);
  SyncHeight();
}

void TextBlock::showEvent(QShowEvent* event) {
  MdBlockWidget::showEvent(event);
  SyncHeight();
}

}  // namespace ks
