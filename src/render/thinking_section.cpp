/*
 * Shows a model's thinking as a clickable header line over a foldable Markdown body. A stored
 * reply arrives whole through ShowStored; a streamed one goes through BeginLive, then Append for
 * each piece, then Fold or Settle, which stop the count in Finish. The header's words come from
 * live_, clock_ and durationMs_ and its arrow from open_, and the methods that change these end in
 * ShowHeader, so text, arrow and accessible name agree. The body keeps its text while hidden, so
 * opening it again needs no new Markdown render.
 */
#include "render/thinking_section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "markdown/markdown_growth.h"
#include "render/text_block.h"
#include "theme/palette.h"

namespace ks {
namespace {

// The header line: a click, Enter or Space calls `onToggle`; it takes the keyboard focus
// like a button and shows it with a ring.
class FoldHeader : public QFrame {
 public:
  explicit FoldHeader(QWidget* parent) : QFrame(parent) {
    setObjectName("ThinkingHeader");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The border is there but transparent until focus arrives, so the ring does not shift the text
    // by a pixel. The object name keeps the rule off the labels inside, since a QLabel is a QFrame
    // too.
    setStyleSheet(QString("QFrame#ThinkingHeader { border:1px solid transparent; border-radius:4px; }"
                          "QFrame#ThinkingHeader:focus { border-color:%1; }")
                      .arg(palette::Hex(palette::kFocusRing)));
  }

  std::function<void()> onToggle;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Toggling on a release inside the frame lets a press be called off by dragging away before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onToggle) {
      onToggle();
      event->accept();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (onToggle) onToggle();
        event->accept();
        return;
      default: QFrame::keyPressEvent(event);
    }
  }
};

QLabel* MutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QString("color:%1; font-size:12px; background:transparent; border:none;")
                           .arg(palette::Hex(palette::kThinkingHeader)));
  // Clicks belong to the header around it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

ThinkingSection::ThinkingSection(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  auto* header = new FoldHeader(this);
  header->onToggle = [this] { SetOpen(!open_); };
  header_ = header;
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(4, 2, 6, 2);
  headerLayout->setSpacing(6);
  arrow_ = MutedLabel(QString(), header_);
  title_ = MutedLabel(QString(), header_);
  headerLayout->addWidget(arrow_);
  headerLayout->addWidget(title_);
  layout->addWidget(header_, 0, Qt::AlignLeft);

  // A quiet rule on the left sets the thinking apart from the answer below it.
  bodyFrame_ = new QFrame(this);
  bodyFrame_->setObjectName("ThinkingBody");
  // The text colour is set here because TextBlock's own sheet names none, and a sheet on an
  // ancestor widget beats the application's QTextBrowser colour.
  bodyFrame_->setStyleSheet(
      QString("QFrame#ThinkingBody { border:none; border-left:2px solid %1; background:transparent; }"
              "QTextBrowser { color:%2; }")
          .arg(palette::Hex(palette::kThinkingRule), palette::Hex(palette::kThinkingText)));
  auto* bodyLayout = new QVBoxLayout(bodyFrame_);
  bodyLayout->setContentsMargins(10, 0, 0, 0);
  body_ = new TextBlock(bodyFrame_);
  // The body paints this colour itself, so it must equal the fill of the bubble around it.
  body_->SetBackdrop(palette::Colour(palette::kReplyBubble));
  bodyLayout->addWidget(body_);
  layout->addWidget(bodyFrame_);
  bodyFrame_->hide();
  ShowHeader();
}

ThinkingSection::~ThinkingSection() = default;

void ThinkingSection::ShowStored(const std::string& thinking, std::optional<std::uint64_t> ms) {
  block_.text = thinking;
  // An empty text leaves the flag set, so a later Append starts the body with Reset instead of
  // growing it.
  bodyEmpty_ = thinking.empty();
  body_->Reset(block_);
  durationMs_ = ms;
  open_ = false;
  bodyFrame_->hide();
  ShowHeader();
}

void ThinkingSection::BeginLive() {
  // Started once per section: a second BeginLive goes on counting from the first, not from zero.
  if (!clock_.isValid()) clock_.start();
  live_ = true;
  if (secondTick_ == nullptr) {
    secondTick_ = new QTimer(this);
    secondTick_->setInterval(1000);
    connect(secondTick_, &QTimer::timeout, this, &ThinkingSection::ShowHeader);
  }
  secondTick_->start();
  SetOpen(true);
}

void ThinkingSection::Append(const QString& tail) {
  if (tail.isEmpty()) return;
  const QByteArray utf8 = tail.toUtf8();
  const std::string added(utf8.constData(), static_cast<size_t>(utf8.size()));
  // The block holds the full text so far, in the UTF-8 that TextBlock decodes, and grows by the
  // same bytes as the tail handed on.
  block_.text += added;
  if (bodyEmpty_) {
    bodyEmpty_ = false;
    body_->Reset(block_);
    return;
  }
  // Only the new end goes to the text block: it appends plain words in place and re-renders
  // Markdown no more often than the answer does.
  BlockGrowth growth;
  growth.kind = BlockGrowth::Kind::Append;
  growth.tail = added;
  body_->AppendTail(block_, growth);
}

void ThinkingSection::Fold(std::optional<std::uint64_t> ms) {
  Finish(ms);
  SetOpen(false);
}

void ThinkingSection::Settle(std::optional<std::uint64_t> ms) {
  // After a Fold this does nothing, so the measured time and a section the reader has reopened
  // stay as they are.
  if (live_) Finish(ms);
}

void ThinkingSection::Finish(std::optional<std::uint64_t> ms) {
  if (secondTick_ != nullptr) secondTick_->stop();
  // The stream's own measure when it has one; the section's count otherwise.
  if (ms) durationMs_ = ms;
  else if (live_) durationMs_ = static_cast<std::uint64_t>(clock_.elapsed());
  // Cleared only after the clock was read above; HeaderText then turns from the running count to
  // the stored duration.
  live_ = false;
  ShowHeader();
}

void ThinkingSection::SetOpen(bool open) {
  open_ = open;
  bodyFrame_->setVisible(open);
  ShowHeader();
}

// Seconds are rounded down: 2900 ms reads as 2 秒, and 999 ms as less than one. While live, the
// clock wins over a stored duration.
QString ThinkingSection::HeaderText() const {
  if (live_) return QString::fromUtf8("思考中… %1 秒").arg(clock_.elapsed() / 1000);
  if (!durationMs_) return QString::fromUtf8("思考过程");
  if (*durationMs_ < 1000) return QString::fromUtf8("已思考（不到 1 秒）");
  return QString::fromUtf8("已思考 %1 秒").arg(*durationMs_ / 1000);
}

void ThinkingSection::ShowHeader() {
  const QString text = HeaderText();
  title_->setText(text);
  arrow_->setText(QString::fromUtf8(open_ ? "▾" : "▸"));
  header_->setAccessibleName(text);
  header_->setAccessibleDescription(QString::fromUtf8(open_ ? "收起思考过程" : "展开思考过程"));
}

}  // namespace ks
