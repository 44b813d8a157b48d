#include "ui/chat/empty_chat_hint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ks {

namespace {

constexpr int kWidth = 360;
constexpr int kSideMargin = 16;

}  // namespace

EmptyChatHint::EmptyChatHint(QWidget* parent) : QFrame(parent) {
  setObjectName("EmptyChatHint");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      "QFrame#EmptyChatHint { background: #1E2126; border: 1px solid #2F343B; border-radius: 10px; }");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);
  auto* title = new QLabel("先连上一个 AI 服务", this);
  title->setObjectName("ModuleTitle");
  column->addWidget(title);
  auto* text = new QLabel(
      "在设置里填好接口地址和模型（多数服务还要 API Key），就可以在下面的输入框里提问了。"
      "以后也能从窗口右边缘的侧栏打开设置。",
      this);
  text->setObjectName("Muted");
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* open = new QPushButton("打开设置", this);
  open->setObjectName("Primary");
  connect(open, &QPushButton::clicked, this, &EmptyChatHint::SettingsRequested);
  row->addWidget(open);
  column->addLayout(row);
  parent->installEventFilter(this);
}

bool EmptyChatHint::eventFilter(QObject* watched, QEvent* event) {
  // Hidden, it is placed when it shows; laying out its text on every resize of the list
  // would cost the start of every configured program a wrapped layout nobody sees.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) Place();
  return QFrame::eventFilter(watched, event);
}

void EmptyChatHint::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  Place();
}

void EmptyChatHint::Place() {
  const QWidget* area = parentWidget();
  const int width = std::min(kWidth, std::max(area->width() - 2 * kSideMargin, 0));
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  // A little above the middle, where the eye starts on an empty page.
  const int top = std::max((area->height() - height) / 3, kSideMargin);
  setGeometry((area->width() - width) / 2, top, width, height);
  raise();
}

}  // namespace ks
