// Construction and wiring of the chat panel, its widget tree, the bubbles and the profile
// selector.
#include "ui/chat/chat_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "config/app_config.h"
#include "log/boot_log.h"
#include "render/message_bubble.h"
#include "ui/chat/empty_chat_hint.h"
#include "ui/chat/input_edit.h"
#include "ui/chat/lazy_message_list.h"
#include "ui/chat/list_follower.h"
#include "ui/chat/pending_attachments.h"
#include "ui/chat/session_binding.h"
#include "ui/chat/session_selector_model.h"
#include "util/text.h"

namespace ks {

namespace {

// Stays the first line of the selector's tooltip: RefreshProfileUi adds the current name and model
// below it.
const char kProfileTip[] = "切换 AI 配置（接口 + 性格）";

// The button's parent is the layout's widget, so callers pass a layout already installed on one.
// That widget owns the button; the returned pointer is only for wiring and styling.
QPushButton* AddButton(QHBoxLayout* layout, const QString& text) {
  auto* button = new QPushButton(text, layout->parentWidget());
  layout->addWidget(button);
  return button;
}

}  // namespace

// The order of construction matters. The session comes first because the reply and the bubble list
// are both handed its messages, and the reply must exist before BuildUi, where BuildMessageList
// connects to its signals.
ChatPanel::ChatPanel(AppConfig* cfg, QWidget* parent)
    : QWidget(parent), config(cfg), session(std::make_unique<SessionBinding>()) {
  Trace("cp: ctor enter");
  reply = std::make_unique<RunningReply>(session->Messages());
  Trace("cp: stream ok");
  setAcceptDrops(false);  // dropped files reach the panel through the main window
  Trace("cp: before buildui");
  BuildUi();
  Trace("cp: buildui ok");
  FillSessionSelector(-1);
  // Reading every session file competes with building and painting the window for the
  // processor and the memory: it starts once the window's first frame is painted.
  window()->installEventFilter(this);
  Trace("cp: refresh ok");
  NewSession();
  Trace("cp: newsession ok");
}

// A std::thread destroyed while joinable ends the program, so both are joined before the members
// go. This can block until a listing in progress has finished; a thread that was never started is
// not joinable and is skipped.
ChatPanel::~ChatPanel() {
  // Its answer, if still posted, goes with this object.
  if (firstListing.joinable()) firstListing.join();
  if (relisting.joinable()) relisting.join();
}

// The build order is also the order on screen, top to bottom: selector bar, search slot, messages,
// pending attachments, input area.
void ChatPanel::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  BuildTopBar(layout);
  BuildSearch(layout);
  BuildMessageList(layout);

  pending = std::make_unique<PendingAttachments>(this);
  // The status label is built later, in BuildInputArea. The lambda reads the member when the
  // signal arrives, so no status may be emitted before that.
  connect(pending.get(), &PendingAttachments::StatusChanged, this,
          [this](const QString& text) { statusLabel->setText(text); });
  layout->addWidget(pending->Row());

  BuildInputArea(layout);
  BuildShortcuts();
  // Without a config the profile selector stays empty. With one, the refresh has to come after the
  // message list is built, because it ends in UpdateEmptyHint, which asks the list whether it is
  // empty.
  if (config) {
    RefreshProfileUi();
    input->setEnabled(true);
  }
}

void ChatPanel::BuildShortcuts() {
  // Escape leaves the edit mode or stops a reply wherever the focus is inside the panel; idle,
  // it does nothing.
  // Anywhere else Escape belongs to whatever has the focus.
  auto* stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(stopKey, &QShortcut::activated, this, &ChatPanel::OnEscape);
  // These have no other meaning in the window: they work wherever the focus is, as long as
  // the chat card is shown.
  const struct {
    QKeySequence sequence;
    void (ChatPanel::*action)();
  } windowKeys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), &ChatPanel::NewSession},
      {QKeySequence(Qt::CTRL | Qt::Key_F), &ChatPanel::OpenSearch},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &ChatPanel::CopyLastReply},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &ChatPanel::Regenerate},
  };
  for (const auto& k : windowKeys) {
    auto* shortcut = new QShortcut(k.sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    // The shortcut and the connection keep their own copies of the key and the action, so the
    // local table may go when the function returns.
    connect(shortcut, &QShortcut::activated, this, k.action);
  }
}

void ChatPanel::CopyLastReply() {
  const std::vector<ChatMessage>& messages = Messages();
  // A reply still streaming is not finished text; the one before it is.
  size_t end = messages.size();
  // While a reply runs, the last message is taken to be that reply and is left out.
  if (IsBusy() && end > 0) --end;
  // Counts down without letting the unsigned index wrap: with end at 3 the body sees 2, 1, 0, and
  // with end at 0 it does not run. For question, reply, question, streaming reply, end drops from
  // 4 to 3, index 2 is skipped as a question and index 1 is copied.
  for (size_t i = end; i-- > 0;) {
    if (messages[i].user || messages[i].text.empty()) continue;
    QGuiApplication::clipboard()->setText(QString::fromStdString(messages[i].text));
    statusLabel->setText("已复制最后一条回答");
    return;
  }
  statusLabel->setText("还没有可复制的回答");
}

void ChatPanel::BuildTopBar(QVBoxLayout* layout) {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  sessionSelector = new QComboBox(bar);
  sessionSelector->setMinimumWidth(220);
  sessionSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  selectorRows = new SessionSelectorModel(session->Saved(), sessionSelector);
  sessionSelector->setModel(selectorRows);
  // The activated signal comes only from a choice by the user, so setting the current row from
  // code does not switch conversations.
  connect(sessionSelector, qOverload<int>(&QComboBox::activated), this, &ChatPanel::SwitchSession);
  row->addWidget(sessionSelector, 1);
  QPushButton* search = AddButton(row, "搜索");
  search->setToolTip("在所有对话的标题和内容里查找（Ctrl+F）");
  connect(search, &QPushButton::clicked, this, &ChatPanel::OpenSearch);
  // The button takes its room from the selector's minimum, so the card gets no wider.
  sessionSelector->setMinimumWidth(sessionSelector->minimumWidth() - search->sizeHint().width() -
                                   row->spacing());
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
  // Built before the list, which is given a pointer to it.
  follower = std::make_unique<ListFollower>(scrollArea);
  // The list asks for bubbles through this callback when it needs them, so a message can be in the
  // conversation without having a widget.
  list = std::make_unique<LazyMessageList>(
      scrollArea, session->Messages(), follower.get(),
      [this](const ChatMessage& message, QWidget* host) { return NewBubble(message, host); });
  // When the list changes height or moves, the follower acts first (it holds what is in
  // view and follows new text); then the bubbles that came near the view are built.
  QScrollBar* bar = scrollArea->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this] {
    follower->OnRangeChanged();
    list->BuildInView();
    list->ReleaseFarBubblesSoon();
  });
  connect(bar, &QScrollBar::valueChanged, this, [this] {
    follower->OnValueChanged();
    list->BuildInView();
    list->ReleaseFarBubblesSoon();
  });
  follower->SetReplyState([this] { return reply->IsRunning(); }, [this] { return reply->IsTicking(); });
  // The follower is the context object, so Qt drops the connection when the follower goes,
  // although the lambda reaches it through the panel.
  connect(reply.get(), &RunningReply::Grew, follower.get(), [this] { follower->Follow(false); });
  connect(reply.get(), &RunningReply::RevealTicking, follower.get(), &ListFollower::StepWithReveal);
  connect(reply.get(), &RunningReply::TicksStopped, follower.get(), &ListFollower::HandEasingToTimer);
  connect(reply.get(), &RunningReply::Ended, this, &ChatPanel::OnReplyEnded);
  // A child of the viewport and not of a layout, so it lies over the list's visible area and takes
  // no room from the messages. UpdateEmptyHint decides when it shows.
  emptyHint = new EmptyChatHint(scrollArea->viewport());
  emptyHint->hide();
  connect(emptyHint, &EmptyChatHint::SettingsRequested, this, &ChatPanel::RequestSettings);
  layout->addWidget(scrollArea, 1);
}

void ChatPanel::BuildInputArea(QVBoxLayout* layout) {
  auto* area = new QWidget(this);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  // Added before the input box, so the bar appears directly above the text being edited.
  BuildEditBar(column);
  input = new InputEdit(area);
  input->setPlaceholderText("输入消息");
  input->setMinimumHeight(72);
  input->setMaximumHeight(190);
  // Refused here as on the panel itself, so a file dragged over the box is offered to the widgets
  // above it and is not inserted as text.
  input->setAcceptDrops(false);
  input->onSubmit = [this] { Send(); };
  // Pasted files take the same path as picked and dropped ones.
  input->onFilesPasted = [this](const QStringList& paths) {
    AddAttachmentPaths(paths);
    FocusInput();
  };
  input->onImagePasted = [this](const QImage& image) { pending->AddPastedImage(image); };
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
  // Keeps the status text beside the attachment buttons and pushes the profile, model, stop and
  // send controls to the right edge.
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
  connect(stopButton, &QPushButton::clicked, this, &ChatPanel::StopRunningReply);
  sendButton = AddButton(row, "发送");
  sendButton->setObjectName("Primary");
  sendButton->setMinimumWidth(78);
  connect(sendButton, &QPushButton::clicked, this, &ChatPanel::Send);
  column->addWidget(bottom);
  layout->addWidget(area);
}

void ChatPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window can differ from the one seen in the constructor if the panel was given a new parent
  // since. The filter moves along with it; installing it twice on the same window does not make it
  // run twice.
  if (window() != paintedWindow) {
    // The pointer is a QPointer, so a window deleted in the meantime reads as null here.
    if (paintedWindow) paintedWindow->removeEventFilter(this);
    paintedWindow = window();
    paintedWindow->installEventFilter(this);
  }
}

bool ChatPanel::eventFilter(QObject* watched, QEvent* event) {
  // Qt paints a window's changed widgets in answer to this event. Flushing the reply's layout
  // first lets the paint show a settled list.
  if (watched == paintedWindow && event->type() == QEvent::UpdateRequest) {
    reply->FlushLayoutBeforePaint(scrollArea->viewport());
  }
  // The paint event comes before the painting: the listing starts in a later turn.
  if (!listingStarted && watched == window() && event->type() == QEvent::Paint) {
    // Set at once, not in the timer's call, so a second paint before the timer fires cannot start
    // a second listing.
    listingStarted = true;
    QTimer::singleShot(0, this, &ChatPanel::ListSessionsInBackground);
  }
  // The filter only watches: both branches fall through to here, so the window still gets its
  // events.
  return QWidget::eventFilter(watched, event);
}

const std::vector<ChatMessage>& ChatPanel::Messages() const { return session->Messages(); }

const ChatSession& ChatPanel::CurrentSession() const { return session->Current(); }

bool ChatPanel::IsBusy() const { return reply->IsRunning(); }

bool ChatPanel::IsDirty() const { return session->IsChanged(); }

QString ChatPanel::ShownReplyText() const { return reply->ShownText(); }

void ChatPanel::FocusInput() { input->setFocus(Qt::OtherFocusReason); }

QWidget* ChatPanel::MessageListView() const { return scrollArea->viewport(); }

QString ChatPanel::StatusText() const { return statusLabel->text(); }

void ChatPanel::RefreshProfileUi() {
  if (!config) return;
  // Must come first: it runs EnsureProfiles, and the active index and name below are read from the
  // result.
  RefreshProfileSelector();
  const int active = config->active_profile;
  const bool valid = active >= 0 && active < static_cast<int>(config->profiles.size());
  const QString name = valid ? QString::fromStdString(Trim(config->profiles[active].name)) : QString();
  const QString model = QString::fromStdString(config->model);
  // A profile named " Fast-1 " with the model "fast-1" counts as the same, so the model label is
  // hidden and the tooltip shows the model once. An empty name never matches, even when the model
  // is empty too.
  const bool same = !name.isEmpty() && name.compare(model, Qt::CaseInsensitive) == 0;
  if (modelLabel) {
    modelLabel->setText(same ? QString() : model);
    modelLabel->setVisible(!same);
  }
  if (profileSelector) {
    // All places are filled in one pass, so a "%2" inside a profile name stays plain text.
    profileSelector->setToolTip(same ? QString("%1\n当前：%2").arg(kProfileTip, model)
                                     : QString("%1\n当前：%2 · %3").arg(kProfileTip, name, model));
  }
  // Another profile can bring another address, and the hint depends on it.
  UpdateEmptyHint();
}

void ChatPanel::UpdateEmptyHint() {
  // The list is built before the hint, so a hint that exists also means the list can be asked
  // below.
  if (!emptyHint) return;
  // An address of blanks counts as none, and so does a missing config.
  const bool canSend = config && !Trim(config->base_url).empty();
  emptyHint->setVisible(list->IsEmpty() && !canSend);
}

// The host becomes the bubble's parent and owns it. The connections made here need no cleanup, as
// they end with the bubble.
MessageBubble* ChatPanel::NewBubble(const ChatMessage& message, QWidget* host) {
  Trace("cp: addbubble enter");
  auto* bubble = new MessageBubble(message, host);
  connect(bubble, &MessageBubble::ImageClicked, this, [this](const QString& path) {
    if (!path.isEmpty()) emit Notice(path);
  });
  // Copies, because the conversation's vector can grow or shrink while the bubble lives; a
  // reference kept for a later click could dangle.
  const std::vector<ImageAttachment> images = message.images;
  const std::vector<FileAttachment> files = message.files;
  connect(bubble, &MessageBubble::FileClicked, this,
          [this, images, files](const QString& path, int imageIndex) {
            // An index inside the image list means a picture was clicked. With two images, 0 and 1
            // are pictures, while -1 goes on to the file branch.
            if (imageIndex >= 0 && imageIndex < static_cast<int>(images.size())) {
              // The picture's data goes along so that OpenAttachment can write a fresh copy when
              // the source file is gone.
              OpenAttachment(path, QString::fromLatin1(images[imageIndex].b64.c_str()),
                             QString::fromStdString(images[imageIndex].name), AttachmentKind::Image);
              return;
            }
            // The chip shows the file's name; the opener must get a file of that kind.
            QString name;
            const std::wstring clicked = path.toStdWString();
            // The first file with the same path gives the name; without a match the name stays
            // empty.
            for (const FileAttachment& file : files) {
              if (file.path == clicked) {
                name = QString::fromStdString(file.name);
                break;
              }
            }
            OpenAttachment(path, QString(), name, AttachmentKind::File);
          });
  // The bubble identifies itself by pointer, not by a stored index, since deleting earlier
  // messages would make an index stale.
  connect(bubble, &MessageBubble::ActionChosen, this,
          [this, bubble](MessageAction action) { OnMessageAction(bubble, action); });
  return bubble;
}

// Every bubble goes; a running reply has always ended before (it is stopped or finished
// before another conversation, or a regenerated reply, takes the list).
void ChatPanel::ClearBubbles() {
  list->Clear();
  UpdateEmptyHint();
}

void ChatPanel::ShowAllMessages() {
  ClearBubbles();
  list->ShowAll();
  // ClearBubbles judged the hint while the list was empty, so it is judged again now that the
  // messages are back.
  UpdateEmptyHint();
  follower->Follow(true);
}

void ChatPanel::RefreshProfileSelector() {
  if (!config || !profileSelector) return;
  config->EnsureProfiles();
  // Refilling changes the current row several times. Listeners hear none of it, and the earlier
  // blocking state is put back at the end instead of simply unblocking.
  const bool wasBlocked = profileSelector->blockSignals(true);
  profileSelector->clear();
  for (const AiProfile& p : config->profiles) {
    // Falls back from name to model to a fixed placeholder: a blank name with the model "m1 "
    // shows as "m1". Each profile must get exactly one row, even without a usable label, because
    // SwitchProfile takes the row number as the profile's index.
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
  // Has to follow the new index and precede the refresh, which reads the model and address from
  // the config's own fields.
  config->ApplyActiveProfile();
  config->Save();
  RefreshProfileUi();
}

}  // namespace ks
