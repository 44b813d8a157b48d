#include "render/code_block.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "markdown/code_lang.h"
#include "render/code_font.h"
#include "render/code_highlighter.h"
#include "render/paint_policy.h"
#include "render/shaped_text_cache.h"
#include "render/tail_repaint_layout.h"
#include "theme/palette.h"

namespace ks {
namespace {

const char* const kCopyText = "复制";
const char* const kCopiedText = "已复制";
constexpr int kCopiedShownMs = 1200;
constexpr int kEditorPaddingY = 2 * palette::kCodeEditorPaddingY;  // above and below the lines

// The editor keeps a style sheet of its own: it is styled while it is being built, before a
// name could select it from the application's sheet.
QString EditorStyleSheet() {
  using palette::Hex;
  return QString(
             "QPlainTextEdit { background:%1; border:none; padding:%2px %3px; }"
             "QPlainTextEdit QScrollBar:horizontal { height:9px; background:%4; }"
             "QPlainTextEdit QScrollBar::handle:horizontal { background:%5; border-radius:4px; "
             "min-width:24px; }")
      .arg(Hex(palette::kCodePage))
      .arg(palette::kCodeEditorPaddingY)
      .arg(palette::kCodeEditorPaddingX)
      .arg(Hex(palette::kCodeScrollTrack), Hex(palette::kCodeScrollHandle));
}

}  // namespace

CodeBlock::CodeBlock(QWidget* parent) : MdBlockWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* wrap = new QFrame(this);
  // The look of every part is in the application's style sheet, by object name: a style
  // sheet of a widget's own is parsed and applied anew for every block a reply starts.
  wrap->setObjectName("CodeWrap");
  outer->addWidget(wrap);

  auto* inner = new QVBoxLayout(wrap);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);

  auto* head = new QWidget(wrap);
  head->setObjectName("CodeHead");
  auto* headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(10, 4, 6, 4);
  headLayout->setSpacing(8);
  languageLabel_ = new QLabel(head);
  languageLabel_->setObjectName("CodeLang");
  lineCountLabel_ = new QLabel(head);
  lineCountLabel_->setObjectName("CodeLines");
  copyButton_ = new QPushButton(QString::fromUtf8(kCopyText), head);
  copyButton_->setObjectName("CodeCopy");
  copyButton_->setCursor(Qt::PointingHandCursor);
  connect(copyButton_, &QPushButton::clicked, this, [this] { CopyCode(); });
  headLayout->addWidget(languageLabel_);
  headLayout->addWidget(lineCountLabel_);
  headLayout->addStretch(1);
  headLayout->addWidget(copyButton_);
  inner->addWidget(head);

  editor_ = new QPlainTextEdit(wrap);
  // The editor's own document is replaced by one that repaints only the lines a step adds.
  auto* document = new QTextDocument(editor_);
  document->setDocumentLayout(new TailRepaintLayout(document));
  // Shown code, never edited: with undo on, every streamed append would be kept as a step
  // and the document could never compact the text it holds.
  document->setUndoRedoEnabled(false);
  editor_->setDocument(document);
  editor_->setReadOnly(true);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QFont font = CodeFont();
  editor_->setFont(font);
  editor_->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
  editor_->setStyleSheet(EditorStyleSheet());
  editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A long line brings the horizontal scroll bar, which must not cover the last line.
  connect(editor_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          [this] { UpdateEditorHeight(LineCount()); });
  inner->addWidget(editor_);
  // Styled before it holds any code, as a text block is: polished later, the style sheet's
  // font would lay all the code out again.
  editor_->ensurePolished();
}

CodeBlock::~CodeBlock() { delete highlighter_; }

// Code is drawn from the top left and never re-wrapped, so a taller or wider editor only
// needs the strip it gained painted (its own background is opaque).
void CodeBlock::SetBackdrop(const QColor& colour) {
  MdBlockWidget::SetBackdrop(colour);
  ApplyPaintPolicy(editor_->viewport(),
                   PaintPolicy::Backdrop(colour.isValid() ? palette::Colour(palette::kCodePage) : QColor()));
}

void CodeBlock::Reset(const MdBlock& block) {
  const QString newCode = QString::fromStdString(block.text);
  const std::string& newLang = block.lang;
  code_ = newCode;
  editor_->setPlainText(newCode);
  if (newLang != lang_ || highlighter_ == nullptr) {
    lang_ = newLang;
    CodeHighlighter* previous = highlighter_;
    if (newLang.empty() || newLang == "text") {
      highlighter_ = nullptr;
      delete previous;
    } else {
      highlighter_ = new CodeHighlighter(editor_->document(), newLang);
      delete previous;
      highlighter_->rehighlight();
    }
  }
  ShowCodeChanged();
}

void CodeBlock::AppendTail(const MdBlock& block, const BlockGrowth& growth) {
  if (growth.kind != BlockGrowth::Kind::Append) return;
  // Code keeps every byte it had; an empty editor is simply filled.
  if (code_.isEmpty() || growth.dropped > 0) {
    Reset(block);
    return;
  }
  // Streaming: only the new end goes into the document, and Qt re-highlights just the lines
  // that changed.
  const QString tail = QString::fromStdString(growth.tail);
  QTextCursor cursor(editor_->document());
  // Inside an edit block the cursor skips working out its x on the last line, which lays that
  // line out again: for a long line, most of a tick.
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(tail);
  cursor.endEditBlock();
  code_ += tail;
  ShowCodeChanged();
}

void CodeBlock::Complete() {
  MdBlockWidget::Complete();
  LetGoOfShapedText(editor_->document());
}

void CodeBlock::ShowCodeChanged() {
  copyButton_->setText(QString::fromUtf8(kCopyText));
  languageLabel_->setText(QString::fromStdString(CodeLangLabel(lang_)));
  const int lines = LineCount();
  lineCountLabel_->setText(QString::fromUtf8("%1 行").arg(lines));
  UpdateEditorHeight(lines);
}

int CodeBlock::LineCount() const {
  return code_.isEmpty() ? 1 : static_cast<int>(code_.count(QLatin1Char('\n'))) + 1;
}

void CodeBlock::UpdateEditorHeight(int lineCount) {
  const int ls = QFontMetrics(editor_->font()).lineSpacing();
  // Lines are measured as laid out: a line is often a pixel taller than the font's line
  // spacing, and one holding Chinese (drawn from a fallback font) several pixels, which
  // would otherwise clip the last lines. Measuring stops at the cap.
  QTextDocument* doc = editor_->document();
  if (KeepsShapedText()) KeepShapedText(doc);
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  qreal h = kEditorPaddingY + doc->documentMargin();
  int measured = 0;
  for (QTextBlock b = doc->begin(); b.isValid() && measured < lineCount && h <= kMaxEditorHeight;
       b = b.next(), ++measured) {
    h += layout->blockBoundingRect(b).height();  // the last one includes the bottom margin
  }
  h += (lineCount - measured) * ls;
  const QScrollBar* bar = editor_->horizontalScrollBar();
  if (bar->maximum() > 0) h += bar->sizeHint().height();
  const int minHeight = 2 * ls + 10;
  // Clipped at the cap; the editor still scrolls with the wheel.
  const int fixed = std::min(std::max(static_cast<int>(std::ceil(h)), minHeight), kMaxEditorHeight);
  if (editor_->height() != fixed) editor_->setFixedHeight(fixed);
}

void CodeBlock::resizeEvent(QResizeEvent* event) {
  MdBlockWidget::resizeEvent(event);
  UpdateEditorHeight(LineCount());
}

void CodeBlock::CopyCode() {
  QGuiApplication::clipboard()->setText(code_, QClipboard::Clipboard);
  copyButton_->setText(QString::fromUtf8(kCopiedText));
  // Bound to the button: dies with the block.
  QPushButton* button = copyButton_;
  QTimer::singleShot(kCopiedShownMs, button, [button] { button->setText(QString::fromUtf8(kCopyText)); });
}

}  // namespace ks
