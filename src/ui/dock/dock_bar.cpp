/*
 * Runs a bar at its parent's right edge that shows a narrow strip and slides open to a panel when
 * the pointer enters. Entering or collapsing starts widthAnimation, whose steps go through
 * setPanelWidth; leaving starts hideTimer, and HideCheck then decides whether to close. Two flags
 * carry the state: collapsed is the end aimed at, and animating says the slide there is still
 * under way. Commands go out as signals, so the bar itself does not carry them out.
 */
#include "ui/dock/dock_bar.h"

#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dock/dock_clock.h"

namespace ks {

namespace {

QFrame* MakeSeparator(QWidget* parent) {
  auto* sep = new QFrame(parent);
  sep->setObjectName("DockSep");
  sep->setFixedHeight(1);
  return sep;
}

}  // namespace

DockBar::DockBar(QWidget* parent) : QWidget(parent) {
  setObjectName("DockBar");
  // The style sheet paints the rounded panel only for widgets with a styled background.
  setAttribute(Qt::WA_StyledBackground);
  setAttribute(Qt::WA_MouseTracking);
  setCursor(Qt::ArrowCursor);
  // Comes first because UpdateClock below writes to the labels and the animation's finished
  // handler uses the panel.
  BuildUi();

  widthAnimation = new QPropertyAnimation(this, "panelWidth", this);
  widthAnimation->setDuration(kSlideMs);
  widthAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(widthAnimation, &QPropertyAnimation::finished, this, [this] {
    animating = false;
    // The panel is hidden only once a closing slide has reached its end, so it stays in view while
    // the bar narrows. A slide that SlideTo stops halfway does not emit finished, so turning back
    // cannot hide the panel.
    if (collapsed) panel->hide();
  });

  hideTimer = new QTimer(this);
  hideTimer->setSingleShot(true);
  hideTimer->setInterval(kHideDelayMs);
  connect(hideTimer, &QTimer::timeout, this, &DockBar::HideCheck);

  clockTimer = new QTimer(this);
  clockTimer->setInterval(1000);
  connect(clockTimer, &QTimer::timeout, this, &DockBar::UpdateClock);
  clockTimer->start();
  // The timer's first tick comes a second later; this call fills the labels until then.
  UpdateClock();

  // Shut from the start: only the strip shows; the panel lies beyond the width and is clipped.
  const int x = parentWidget() ? parentWidget()->width() - (kStripWidth + kEdgeGap) : this->x();
  setGeometry(x, y(), kStripWidth, height());
  PlaceChildren(height());
}

DockBar::~DockBar() = default;

void DockBar::BuildUi() {
  strip = new QWidget(this);
  strip->setGeometry(0, 0, kStripWidth, height());
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  mark = new QLabel(strip);
  mark->setObjectName("DockMark");
  mark->setFixedWidth(3);
  mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  stripLayout->addWidget(mark, 1, Qt::AlignHCenter);

  panel = new QWidget(this);
  panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(9, 9, 9, 9);
  panelLayout->setSpacing(6);

  timeLabel = new QLabel(panel);
  timeLabel->setObjectName("DockTime");
  panelLayout->addWidget(timeLabel);
  dateLabel = new QLabel(panel);
  dateLabel->setObjectName("DockDate");
  panelLayout->addWidget(dateLabel);
  panelLayout->addWidget(MakeSeparator(panel));

  // Kept as a member, unlike the settings and about buttons, because SetChromeHidden changes its
  // text later. The icon button further down emits the same signal and gets the same text as its
  // tooltip.
  chromeButton = MakeDockButton(QString::fromUtf8("隐藏边框"), ":/assets/chrome.ico");
  connect(chromeButton, &QToolButton::clicked, this, &DockBar::HideChromeToggled);
  panelLayout->addWidget(chromeButton);
  auto* settingsButton = MakeDockButton(QString::fromUtf8("设置"), ":/assets/settings.ico");
  connect(settingsButton, &QToolButton::clicked, this, [this] {
    emit SettingsRequested();
    RecheckHideAfterCommand();
  });
  panelLayout->addWidget(settingsButton);
  auto* aboutButton = MakeDockButton(QString::fromUtf8("关于"), ":/assets/about.ico");
  connect(aboutButton, &QToolButton::clicked, this, [this] {
    emit AboutRequested();
    RecheckHideAfterCommand();
  });
  panelLayout->addWidget(aboutButton);
  panelLayout->addWidget(MakeSeparator(panel));

  auto* iconRow = new QWidget(panel);
  iconRow->setStyleSheet("background:transparent;");
  auto* iconRowLayout = new QHBoxLayout(iconRow);
  iconRowLayout->setContentsMargins(0, 0, 0, 0);
  iconRowLayout->setSpacing(0);
  chromeIconButton = new QToolButton(iconRow);
  chromeIconButton->setObjectName("DockIconBtn");
  chromeIconButton->setIcon(QIcon(":/assets/chrome.ico"));
  chromeIconButton->setIconSize(QSize(14, 14));
  chromeIconButton->setFixedSize(26, 24);
  chromeIconButton->setCursor(Qt::PointingHandCursor);
  chromeIconButton->setToolTip(QString::fromUtf8("隐藏边框"));
  connect(chromeIconButton, &QToolButton::clicked, this, &DockBar::HideChromeToggled);
  iconRowLayout->addWidget(chromeIconButton, 0, Qt::AlignLeft);
  iconRowLayout->addStretch();
  panelLayout->addWidget(iconRow);

  modulesSep = MakeSeparator(panel);
  // The separator and the box start hidden and appear when SetHiddenModules receives at least one
  // module.
  modulesSep->hide();
  panelLayout->addWidget(modulesSep);
  modulesBox = new QWidget(panel);
  modulesBox->setStyleSheet("background:transparent;");
  modulesLayout = new QVBoxLayout(modulesBox);
  modulesLayout->setContentsMargins(0, 0, 0, 0);
  modulesLayout->setSpacing(3);
  modulesBox->hide();
  panelLayout->addWidget(modulesBox);
  // Takes up the spare height, so the rows above stay together at the top.
  panelLayout->addStretch();

  panel->setGeometry(kStripWidth, 0, kPanelWidth, height());
}

QToolButton* DockBar::MakeDockButton(const QString& text, const QString& iconPath) {
  auto* button = new QToolButton(panel);
  button->setObjectName("DockBtn");
  button->setText(text);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIcon(QIcon(iconPath));
  button->setIconSize(QSize(13, 13));
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(24);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

void DockBar::UpdateClock() {
  const QDateTime now = QDateTime::currentDateTime();
  timeLabel->setText(DockTimeText(now.time()));
  dateLabel->setText(DockDateText(now.date()));
}

int DockBar::panelWidth() const { return width(); }

void DockBar::setPanelWidth(int width) {
  // Keeps the bar between the bare strip and the fully open width, whatever value is asked for.
  const int w = std::clamp(width, kStripWidth, kOpenWidth);
  // The right edge stays put while the width changes, so the dock grows to the left.
  const int x = parentWidget() ? parentWidget()->width() - (w + kEdgeGap) : this->x();
  setGeometry(x, y(), w, height());
  PlaceChildren(height());
}

// Both widths are constants whatever the bar's own width is, so the panel's contents are not laid
// out anew at each step of a slide; a narrow bar just shows less of them.
void DockBar::PlaceChildren(int h) {
  strip->setGeometry(0, 0, kStripWidth, h);
  panel->setGeometry(kStripWidth, 0, kPanelWidth, h);
}

// Zero or a negative value counts as not given: Reposition then uses kDefaultTop for the top and
// the panel's size hint for the height.
void DockBar::SetAnchor(int top, int height) {
  anchorTop = top;
  anchorHeight = height;
  Reposition();
}

void DockBar::Reposition() {
  QWidget* host = parentWidget();
  if (!host) return;
  // Keeps the present width, so a call in the middle of a slide does not make the bar jump.
  const int w = width() > 0 ? width() : kStripWidth;
  const int hint = panel ? panel->sizeHint().height() : 200;
  const int area = anchorHeight > 0 ? anchorHeight : (panel ? panel->sizeHint().height() : 260);
  // The bar may grow to the anchor height or to what the panel needs, whichever is larger. With an
  // anchor of 300 and a hint of 380 the limit is 380; if only 350 is left below the top, the
  // height becomes 350.
  const int limit = std::max(area, hint);
  const int top = anchorTop > 0 ? anchorTop : kDefaultTop;
  int h = host->height() - top - kBottomGap;
  h = std::min(h, limit);
  // Applied last, so the minimum wins over both the limit and the space left in the host.
  h = std::max(h, kMinHeight);
  setGeometry(host->width() - kEdgeGap - w, top, w, h);
  PlaceChildren(h);
}

void DockBar::SetChromeHidden(bool hidden) {
  // The text names what the next click does, not the present state: a hidden frame offers to show
  // it.
  const QString text = QString::fromUtf8(hidden ? "显示边框" : "隐藏边框");
  chromeButton->setText(text);
  chromeIconButton->setToolTip(text);
}

void DockBar::SlideTo(int target) {
  widthAnimation->stop();
  // Starts from the width reached so far, so a slide that turns back halfway continues from there
  // without a jump.
  widthAnimation->setStartValue(width());
  widthAnimation->setEndValue(target);
  widthAnimation->start();
}

void DockBar::Collapse() {
  // Only a bar that is fully shut and at rest is skipped; a call during a slide starts a new one
  // from the current width.
  if (collapsed && !animating) return;
  collapsed = true;
  animating = true;
  SlideTo(kStripWidth);
}

void DockBar::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // Coming back before the delay is over cancels the pending close.
  hideTimer->stop();
  if (collapsed || animating) {
    collapsed = false;
    animating = true;
    // Needed before the slide, because the end of the last closing slide hid the panel.
    panel->show();
    SlideTo(kOpenWidth);
  }
}

void DockBar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!collapsed) hideTimer->start();
}

// hideTimer fires once per start, so after an early return nothing checks again until the next
// leaveEvent or RecheckHideAfterCommand.
void DockBar::HideCheck() {
  // A leave can be reported while the pointer is still over the dock (a child popped up,
  // a tooltip passed); only a pointer that is really outside closes it.
  if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
  Collapse();
}

void DockBar::RecheckHideAfterCommand() {
  // The command may have run a modal dialog: the leave it caused was checked while the
  // pointer still stood over the dock, and closing the dialog reports no new leave. Check
  // again now that the pointer may have gone elsewhere.
  if (!collapsed) hideTimer->start();
}

void DockBar::SetHiddenModules(const QList<QPair<QString, QString>>& modules) {
  while (QLayoutItem* item = modulesLayout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once so the old button never shows until the deferred deletion runs.
      widget->hide();
      // This call may come from inside the button's own clicked signal, when the handler restores
      // the module and passes in a new list. Deleting the button at once would destroy the sender
      // while it is still emitting.
      widget->deleteLater();
    }
    // takeAt hands over the layout item but not its widget, which remains a child of modulesBox,
    // so each is disposed of separately.
    delete item;
  }
  for (const auto& [id, title] : modules) {
    auto* button = new QToolButton(modulesBox);
    button->setObjectName("DockModBtn");
    button->setText(title);
    button->setToolTip(QString::fromUtf8("显示 %1").arg(title));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(22);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda runs long after this loop, so it holds its own copy of the id and not a reference
    // into `modules`.
    const QString cardId = id;
    connect(button, &QToolButton::clicked, this, [this, cardId] { emit ModuleRestoreRequested(cardId); });
    modulesLayout->addWidget(button);
  }
  modulesSep->setVisible(!modules.isEmpty());
  modulesBox->setVisible(!modules.isEmpty());
  // The number of buttons changes the panel's size hint, from which Reposition works out the
  // height.
  Reposition();
}

}  // namespace ks
