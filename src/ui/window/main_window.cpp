#include "ui/window/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "keyring/secret_service_store.h"
#include "log/boot_log.h"
#include "ui/chat/chat_panel.h"
#include "ui/common/startup_memory_release.h"
#include "ui/dock/dock_bar.h"
#include "ui/notepad/notepad_panel.h"
#include "ui/settings/settings_dialog.h"
#include "ui/window/about_text.h"
#include "ui/window/card_splitter.h"
#include "ui/window/notice_toast.h"
#include "ui/window/title_bar_variant.h"
#include "util/native_window.h"
#include "util/text.h"

namespace ks {

namespace {

// Root margins with the chrome shown. The right margin equals the collapsed dock's width,
// which lies over the window's right edge.
constexpr int kRootLeft = 10, kRootTop = 8, kRootRight = 12, kRootBottom = 8, kRootSpacing = 8;

}  // namespace

MainWindow::MainWindow() : QMainWindow(nullptr) {
  Trace("mw: enter");
  // Read before any widget exists: the chat panel is built on it. Keys kept in the keyring
  // are read with it, each wait bounded.
  keyStore = std::make_unique<SecretServiceStore>(KeyringServiceName());
  config.key_store = keyStore.get();
  config.Load();
  Trace("mw: cfg ok");
  setWindowTitle("Kestrane");
  resize(1440, 920);
  setAcceptDrops(true);
  BuildUi();
  Trace("mw: buildui ok");
  BuildDock();
  Trace("mw: builddock ok");
  RestoreLayout();
  Trace("mw: restorelayout ok");
  ApplyTitleBarColors();
  Trace("mw: titlebar ok");
  InstallDropRouter();
  // The status bar stays hidden: notices float over the window instead (NoticeToast), so
  // they are seen without the card area jumping up and down.
  statusBar()->hide();
  noticeToast = new NoticeToast(this);
  // Over the chat's message list, clear of the input row, its buttons and selectors.
  noticeToast->SetArea(chatPanel->MessageListView());
  // Once the window is up: the file has been moved, so the next start has nothing to say.
  if (!config.KeptUnreadableFile().empty()) QTimer::singleShot(0, this, &MainWindow::ShowKeptConfigFile);
  if (config.KeysUnread()) {
    QTimer::singleShot(
        0, this, [this] { ShowNotice("系统钥匙串没有响应，API Key 这次读不到；钥匙串里的密钥不会被改动"); });
  }
  Trace("mw: leave");
}

void MainWindow::ShowKeptConfigFile() {
  const QString kept = QString::fromStdString(WideToUtf8(config.KeptUnreadableFile()));
  auto* box = new QMessageBox(QMessageBox::Warning, "配置文件无法读取",
                              "配置文件 config.json 无法读取，已原样保留为：\n" + kept +
                                  "\n\n本次使用默认设置；保存设置时会写入新的 config.json。",
                              QMessageBox::Ok, this);
  box->setObjectName("KeptConfigNotice");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();  // window-modal without a nested event loop
}

// The ghost of an unfinished card drag has no parent, so nothing else would delete it.
MainWindow::~MainWindow() { delete ghost; }

void MainWindow::BuildUi() {
  root = new QWidget(this);
  root->setObjectName("Root");
  root->setAttribute(Qt::WA_StyledBackground);
  auto* rootLayout = new QVBoxLayout(root);
  rootLayout->setContentsMargins(kRootLeft, kRootTop, kRootRight, kRootBottom);
  rootLayout->setSpacing(kRootSpacing);

  titleBar = new QWidget(root);
  auto* titleLayout = new QHBoxLayout(titleBar);
  titleLayout->setContentsMargins(2, 0, 2, 0);
  titleLayout->setSpacing(8);
  auto* title = new QLabel("Kestrane", titleBar);
  title->setStyleSheet("color:#E6E9ED; font-size:15px; font-weight:600;");
  titleLayout->addWidget(title);
  titleLayout->addStretch();
  rootLayout->addWidget(titleBar);

  // Every widget is made where it stays: moving a built panel into its card, or a card into
  // the splitter, makes the style sheet look at each widget under it again.
  splitter = NewCardSplitter(Qt::Horizontal, root);
  splitter->setHandleWidth(9);

  QFrame* chatCard = MakeCard(QString::fromUtf8("对话"), splitter);
  chatCard->setProperty("cardId", QStringLiteral("chat"));
  chatPanel = new ChatPanel(&config, chatCard);
  connect(chatPanel, &ChatPanel::RequestSettings, this, &MainWindow::OpenSettings);
  connect(chatPanel, &ChatPanel::Notice, this, &MainWindow::ShowNotice);
  // The root is painted with the window's first frame, whichever cards are shown.
  auto* startupRelease = new StartupMemoryRelease(root);
  connect(chatPanel, &ChatPanel::FirstListingShown, startupRelease, &StartupMemoryRelease::ListingShown);
  FillCard(chatCard, chatPanel);

  QFrame* notepadCard = MakeCard(QString::fromUtf8("记事本"), splitter);
  notepadCard->setProperty("cardId", QStringLiteral("notepad"));
  notepadPanel = new NotepadPanel(notepadCard);
  connect(notepadPanel, &NotepadPanel::Notice, this, &MainWindow::ShowNotice);
  FillCard(notepadCard, notepadPanel);

  splitter->addWidget(chatCard);
  splitter->addWidget(notepadCard);
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  rootLayout->addWidget(splitter, 1);

  setCentralWidget(root);
  chatPanel->FocusInput();
}

void MainWindow::BuildDock() {
  dock = new DockBar(this);
  connect(dock, &DockBar::HideChromeToggled, this, [this] { SetChromeHidden(!chromeHidden); });
  connect(dock, &DockBar::SettingsRequested, this, &MainWindow::OpenSettings);
  connect(dock, &DockBar::AboutRequested, this, &MainWindow::ShowAbout);
  connect(dock, &DockBar::ModuleRestoreRequested, this, &MainWindow::RestoreCard);
  dock->raise();
  // The settings belong to the whole window, like the dock's button that opens them.
  auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  settingsKey->setContext(Qt::WindowShortcut);
  connect(settingsKey, &QShortcut::activated, this, &MainWindow::OpenSettings);
}

void MainWindow::ApplyTitleBarColors() {
  const WId handle = winId();
  if (!handle) return;
  ApplyDarkTitleBar(static_cast<std::uintptr_t>(handle));
  AskForDarkTitleBar(*this);
}

void MainWindow::SetChromeHidden(bool hidden) {
  chromeHidden = hidden;
  titleBar->setVisible(!hidden);
  for (QWidget* head : heads) head->setVisible(!hidden);
  auto* rootLayout = root->layout();
  if (hidden) {
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
  } else {
    rootLayout->setContentsMargins(kRootLeft, kRootTop, kRootRight, kRootBottom);
    rootLayout->setSpacing(kRootSpacing);
  }
  for (QWidget* card : cards) {
    if (!card->layout()) continue;
    if (hidden) {
      card->layout()->setContentsMargins(8, 8, 8, 8);
    } else {
      card->layout()->setContentsMargins(10, 8, 10, 10);
    }
  }
  dock->SetChromeHidden(hidden);
  if (hidden) dock->Collapse();
  // Lay the root out now rather than on the next event-loop pass, so the dock is anchored
  // to where the splitter is going to be, not where it was.
  rootLayout->activate();
  PositionDock();
}

void MainWindow::PositionDock() {
  if (!dock) return;
  if (splitter && splitter->isVisible()) {
    const QPoint top = splitter->mapTo(this, QPoint(0, 0));
    dock->SetAnchor(top.y(), splitter->height());
  } else {
    dock->Reposition();
  }
  dock->raise();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PositionDock();
  // A hidden notice is placed when it is shown; measuring its text here would load fonts at
  // start-up for nothing.
  if (noticeToast && noticeToast->isVisible()) noticeToast->Place();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  PositionDock();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (notepadPanel && notepadPanel->IsDirty() && !notepadPanel->MaybeSave()) {
    event->ignore();
    return;
  }
  if (chatPanel) chatPanel->StopRunningReply();
  SaveLayout();
  event->accept();
}

void MainWindow::OpenSettings() {
  SettingsDialog dialog(&config, this);
  dialog.exec();
  chatPanel->RefreshProfileUi();
}

void MainWindow::ShowAbout() {
  QMessageBox::about(this, QString::fromUtf8("关于 Kestrane"), AboutRichText(DisplayedDataFolder()));
}

void MainWindow::ShowNotice(const QString& text) { ShowTimedNotice(text, kNoticeMs); }

void MainWindow::ShowTimedNotice(const QString& text, int durationMs) {
  if (noticeToast) noticeToast->ShowFor(text, durationMs);
}

}  // namespace ks
