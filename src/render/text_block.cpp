#include "render/text_block.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "render/auto_height_browser.h"
#include "render/link_opener.h"
#include "render/shaped_text_cache.h"

namespace ks {
namespace {

// A streamed tail with none of these characters cannot change the formatting of what is
// already shown, so it is appended as plain text instead of re-parsing the Markdown.
bool HasMarkdownMarkup(QStringView tail) {
  for (const QChar c : tail) {
    switch (c.unicode()) {
      case '#': case '*': case '[': case ']': case '_': case '`': case '|':
        return true;
      default:
        break;
    }
  }
  return false;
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
  browser_->setStyleSheet("QTextBrowser { background:transparent; border:none; }");
  layout->addWidget(browser_);
}

void TextBlock::SetBlock(const MdBlock& block) {
  const QString text = QString::fromStdString(block.text);
  if (text == text_) return;
  if (text_.isEmpty() || !text.startsWith(text_)) {
    RenderFully(text);
    return;
  }
  const QStringView tail = QStringView(text).mid(text_.size());
  if (!HasMarkdownMarkup(tail)) {
    QTextCursor cursor(browser_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(tail.toString());
    text_ = text;
    SyncHeight();
    return;
  }
  // Markup in the tail: re-parse at most every 80 ms unless much is still unrendered. A
  // skipped update keeps the older text, so the pending tail keeps growing until then.
  if (!renderClock_.isValid() || renderClock_.elapsed() >= kRenderIntervalMs ||
      tail.size() >= kUnrenderedTailLimit) {
    RenderFully(text);
  }
}

void TextBlock::RenderFully(const QString& text) {
  text_ = text;
  browser_->setMarkdown(text);
  renderClock_.start();
  SyncHeight();
  // The layout settles once the event loop has run; fit again then.
  QTimer::singleShot(0, this, [this] { SyncHeight(); });
}

void TextBlock::SyncHeight() {
  if (syncing_) return;
  syncing_ = true;
  KeepShapedText(browser_->document());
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
