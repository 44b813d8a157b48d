// Construction, widget tree, bubble list and profile selector of the chat panel.
#include "ui/chat/chat_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "log/boot_log.h"
#include "config/app_config.h"
#include "net/chat_stream.h"
#include "render/growth_repaint.h"
#include "render/message_bubble.h"
#include "render/opaque_backdrop.h"
#include "ui/chat/empty_chat_hint.h"
#include "ui/chat/input_edit.h"
#include "util/text.h"

namespace ks {

namespace {

const char kProfileTip[] = "切换 AI 配置（接口 + 性格）";

QPushButton* AddButton(QHBoxLayout* layout, const QString& text) {
  auto* button = new QPushButton(text, layout->parentWidget());
  layout->addWidget(button);
  return button;
}

}  // namespace

ChatPanel::ChatPanel(AppConfig* cfg, QWidget* parent) : QWidget(parent), config(cfg) {
  Trace("cp: ctor enter");
  stream = new ChatStream();
  Trace("cp: stream ok");
  drainTimer = new QTimer(this);
  drainTimer->setInterval(16);
  connect(drainTimer, &QTimer::timeout, this, &ChatPanel::DrainStream);
  scrollTimer = new QTimer(this);
  scrollTimer->setInterval(16);
  connect(scrollTimer, &QTimer::timeout, this, &ChatPanel::SmoothScrollStep);
  setAcceptDrops(false);  // dropped files reach the panel through the main window
  Trace("cp: before buildui");
  BuildUi();
  Trace("cp: buildui ok");
  RefreshSessionList(-1);
  Trace("cp: refresh ok");
  NewSession();
  Trace("cp: newsession ok");
}

ChatPanel::~ChatPanel() {
  stream->Stop();
  delete stream;
}

void ChatPanel::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  BuildTopBar(layout);
  BuildMessageList(layout);

  pendingRow = new QWidget(this);
  pendingLayout = new QHBoxLayout(pendingRow);
  pendingLayout->setContentsMargins(0, 0, 0, 0);
  pendingLayout->setSpacing(6);
  pendingRow->hide();
  layout->addWidget(pendingRow);

  BuildInputArea(layout);
  // Escape stops a reply wherever the focus is inside the panel; idle, it does nothing.
  auto* stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(stopKey, &QShortcut::activated, this, [this] {
    if (IsBusy()) StopStreaming();
  });
  if (config) {
    RefreshProfileUi();
    input->setEnabled(true);
  }
}

void ChatPanel::BuildTopBar(QVBoxLayout* layout) {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  sessionSelector = new QComboBox(bar);
  sessionSelector->setMinimumWidth(220);
  sessionSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(sessionSelector, qOverload<int>(&QComboBox::activated), this, &ChatPanel::SwitchSession);
  row->addWidget(sessionSelector, 1);
  connect(AddButton(row, "新对话"), &QPushButton::clicked, this, &ChatPanel::NewSession);
  connect(AddButton(row, "导入"), &QPushButton::clicked, this, &ChatPanel::ImportConversation);
  connect(AddButton(row, "导出"), &QPushButton::clicked, this, &ChatPanel::ExportConversation);
  connect(AddButton(row, "删除"), &QPushButton::clicked, this, &ChatPanel::DeleteSession);
  layout->addWidget(bar);
}

void ChatPanel::BuildMessageList(QVBoxLayout* layout) {
  scrollArea = new QScrollArea(this);
  scrollArea->setWidgetResizable(true);
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  messagesHost = new QWidget(scrollArea);
  // In the card's colour: the list then scrolls by moving the pixels already drawn.
  SetOpaqueBackdrop(messagesHost, QColor(0x23, 0x26, 0x2B), false);
  RepaintOnlyGrowth(messagesHost);  // the list grows at its end while a reply streams
  messagesLayout = new QVBoxLayout(messagesHost);
  messagesLayout->setContentsMargins(4, 6, 8, 6);
  messagesLayout->setSpacing(10);
  messagesLayout->addStretch(1);
  scrollArea->setWidget(messagesHost);
  emptyHint = new EmptyChatHint(scrollArea->viewport());
  emptyHint->hide();
  connect(emptyHint, &EmptyChatHint::SettingsRequested, this, &ChatPanel::RequestSettings);
  scrollArea->viewport()->installEventFilter(this);
  QScrollBar* bar = scrollArea->verticalScrollBar();
  connect(bar, &QScrollBar::sliderPressed, this, [this] { stickToBottom = false; });
  // Bubbles lay themselves out after the text that changed them, often after the last tick
  // of a reply or after a conversation was loaded; keep following that growth too. Other
  // changes of the list's height (a window, splitter or attachment-row resize) leave a list
  // the user has moved up where it is.
  connect(bar, &QScrollBar::rangeChanged, this, [this] {
    KeepAnchorInPlace();
    if (streamBubble || followPending) FollowScroll(false);
    BuildBubblesInView();
  });
  connect(bar, &QScrollBar::valueChanged, this, [this] {
    NoteListMoved();
    if (!restoringScroll) scrollAnchor = nullptr;  // the user (or the follow rule) moved the list
    BuildBubblesInView();
  });
  connect(bar, &QScrollBar::sliderReleased, this, [this] {
    QScrollBar* b = scrollArea->verticalScrollBar();
    if (b->maximum() - b->value() < 80) FollowScroll(true);
  });
  layout->addWidget(scrollArea, 1);
}

void ChatPanel::BuildInputArea(QVBoxLayout* layout) {
  auto* area = new QWidget(this);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  input = new InputEdit(area);
  input->setPlaceholderText("输入消息");
  input->setMinimumHeight(72);
  input->setMaximumHeight(190);
  input->setAcceptDrops(false);
  input->onSubmit = [this] { Send(); };
  input->onFilesPasted = [this](const QStringList& paths) {
    AddAttachmentPaths(paths);
    FocusInput();
  };
  input->onImagePasted = [this](const QImage& image) { AddPastedImage(image); };
  column->addWidget(input);

  auto* bottom = new QWidget(area);
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  connect(AddButton(row, "图片"), &QPushButton::clicked, this, &ChatPanel::PickImages);
  connect(AddButton(row, "文件"), &QPushButton::clicked, this, &ChatPanel::PickFiles);
  connect(AddButton(row, "重新生成"), &QPushButton::clicked, this, &ChatPanel::Regenerate);
  statusLabel = new QLabel(bottom);
  statusLabel->setObjectName("ModuleHint");
  row->addWidget(statusLabel);
  row->addStretch(1);
  profileSelector = new QComboBox(bottom);
  profileSelector->setMinimumWidth(120);
  profileSelector->setMaximumWidth(240);
  profileSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  profileSelector->setToolTip(kProfileTip);
  connect(profileSelector, qOverload<int>(&QComboBox::activated), this, &ChatPanel::SwitchProfile);
  row->addWidget(profileSelector);
  modelLabel = new QLabel(bottom);
  modelLabel->setObjectName("ModuleHint");
  row->addWidget(modelLabel);
  stopButton = AddButton(row, "停止");
  stopButton->hide();
  connect(stopButton, &QPushButton::clicked, this, &ChatPanel::StopStreaming);
  sendButton = AddButton(row, "发送");
  sendButton->setObjectName("Primary");
  sendButton->setMinimumWidth(78);
  connect(sendButton, &QPushButton::clicked, this, &ChatPanel::Send);
  column->addWidget(bottom);
  layout->addWidget(area);
}

void ChatPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window() != paintedWindow) {
    if (paintedWindow) paintedWindow->removeEventFilter(this);
    paintedWindow = window();
    paintedWindow->installEventFilter(this);
  }
}

void ChatPanel::FocusInput() { input->setFocus(Qt::OtherFocusReason); }

QWidget* ChatPanel::MessageListView() const { return scrollArea->viewport(); }

QString ChatPanel::StatusText() const { return statusLabel->text(); }

void ChatPanel::RefreshProfileUi() {
  if (!config) return;
  RefreshProfileSelector();
  const int active = config->active_profile;
  const bool valid = active >= 0 && active < static_cast<int>(config->profiles.size());
  const QString name = valid ? QString::fromStdString(Trim(config->profiles[active].name)) : QString();
  const QString model = QString::fromStdString(config->model);
  const bool same = !name.isEmpty() && name.compare(model, Qt::CaseInsensitive) == 0;
  if (modelLabel) {
    modelLabel->setText(same ? QString() : model);
    modelLabel->setVisible(!same);
  }
  if (profileSelector) {
    profileSelector->setToolTip(same ? QString("%1\n当前：%2").arg(kProfileTip, model)
                                     : QString("%1\n当前：%2 · %3").arg(kProfileTip, name, model));
  }
  UpdateEmptyHint();
}

void ChatPanel::UpdateEmptyHint() {
  if (!emptyHint) return;
  const bool listEmpty = messagesLayout->count() <= 1;  // only the trailing stretch
  const bool canSend = config && !Trim(config->base_url).empty();
  emptyHint->setVisible(listEmpty && !canSend);
}

void ChatPanel::RefreshProfileSelector() {
  if (!config || !profileSelector) return;
  config->EnsureProfiles();
  const bool wasBlocked = profileSelector->blockSignals(true);
  profileSelector->clear();
  for (const AiProfile& p : config->profiles) {
    std::string label = Trim(p.name);
    if (label.empty()) label = Trim(p.model);
    profileSelector->addItem(label.empty() ? QString("未命名") : QString::fromStdString(label));
  }
  const int active = config->active_profile;
  if (active >= 0 && active < profileSelector->count()) profileSelector->setCurrentIndex(active);
  profileSelector->blockSignals(wasBlocked);
}

void ChatPanel::SwitchProfile(int index) {
  if (!config || index < 0 || index >= static_cast<int>(config->profiles.size())) return;
  config->active_profile = index;
  config->ApplyActiveProfile();
  config->Save();
  RefreshProfileUi();
}

}  // namespace ks
