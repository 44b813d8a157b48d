// Module cards: building them, hiding them from their head, bringing them back from the
// dock, and putting them in a given order.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dock/dock_bar.h"
#include "ui/window/main_window.h"

namespace ks {

namespace {

QString CardIdOf(const QWidget* card) { return card->property("cardId").toString(); }

}  // namespace

QFrame* MainWindow::MakeCard(const QString& title, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName("ModuleCard");
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(10, 8, 10, 10);
  cardLayout->setSpacing(6);

  auto* head = new QFrame(card);
  head->setObjectName("ModuleHead");
  head->setCursor(Qt::OpenHandCursor);
  head->setToolTip(QString::fromUtf8("按住拖动可与另一个模块互换位置"));
  auto* headLayout = new QHBoxLayout(head);
  headLayout->setContentsMargins(2, 2, 2, 6);

  auto* titleLabel = new QLabel(title, head);
  titleLabel->setObjectName("ModuleTitle");
  // Presses on the title belong to the head, which is where a card drag starts.
  titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  headLayout->addWidget(titleLabel);
  headLayout->addStretch();

  auto* closeButton = new QToolButton(head);
  closeButton->setObjectName("ModuleClose");
  closeButton->setText(QString::fromUtf8("×"));
  closeButton->setFixedSize(18, 18);
  closeButton->setCursor(Qt::PointingHandCursor);
  closeButton->setToolTip(QString::fromUtf8("隐藏此模块"));
  headLayout->addWidget(closeButton, 0, Qt::AlignVCenter);
  connect(closeButton, &QToolButton::clicked, this, [this, card] { HideCard(card); });

  cardLayout->addWidget(head);

  // The head knows its card and reports its mouse events to the window (card dragging).
  head->setProperty("card", QVariant::fromValue<QWidget*>(card));
  head->installEventFilter(this);
  cards.append(card);
  heads.append(head);
  return card;
}

void MainWindow::FillCard(QFrame* card, QWidget* content) {
  static_cast<QVBoxLayout*>(card->layout())->addWidget(content, 1);
}

QWidget* MainWindow::CardById(const QString& id) const {
  for (QWidget* card : cards) {
    if (CardIdOf(card) == id) return card;
  }
  return nullptr;
}

void MainWindow::HideCard(QWidget* card) {
  if (!card) return;
  int shown = 0;
  // isHidden rather than isVisible: the answer must not depend on whether the window
  // itself is on screen yet.
  for (QWidget* c : cards) shown += c->isHidden() ? 0 : 1;
  if (shown <= 1) {
    ShowTimedNotice(QString::fromUtf8("至少保留一个模块"), kRefusalNoticeMs);
    return;
  }
  const QString id = CardIdOf(card);
  if (id.isEmpty()) return;
  card->hide();
  if (!hiddenIds.contains(id)) hiddenIds.append(id);
  RefreshDockModules();
  SaveLayout();
  PositionDock();
}

void MainWindow::RestoreCard(const QString& id) {
  QWidget* card = CardById(id);
  if (!card) return;
  hiddenIds.removeAll(id);
  card->show();
  const QList<int> sizes = splitter->sizes();
  if (sizes.size() == 2 && (sizes[0] < 120 || sizes[1] < 120)) {
    const int sum = sizes[0] + sizes[1];
    const int total = sum > 400 ? sum : 1320;
    splitter->setSizes({total * 3 / 5, total * 2 / 5});
  }
  RefreshDockModules();
  SaveLayout();
  PositionDock();
}

void MainWindow::RefreshDockModules() {
  if (!dock) return;
  QList<QPair<QString, QString>> modules;
  for (QWidget* card : cards) {
    const QString id = CardIdOf(card);
    if (!hiddenIds.contains(id)) continue;
    const auto* title = card->findChild<QLabel*>("ModuleTitle");
    modules.append({id, title ? title->text() : id});
  }
  dock->SetHiddenModules(modules);
}

void MainWindow::ApplyOrder(const QStringList& ids) {
  const int count = splitter->count();
  if (ids.size() != count) return;
  QList<QWidget*> ordered;
  for (const QString& id : ids) {
    for (int i = 0; i < count; ++i) {
      QWidget* widget = splitter->widget(i);
      if (CardIdOf(widget) == id) {
        // A repeated id would move one card twice and leave the list short of another.
        if (!ordered.contains(widget)) ordered.append(widget);
        break;
      }
    }
  }
  if (ordered.size() != count) return;
  // Sizes stay with the positions, not with the cards.
  const QList<int> sizes = splitter->sizes();
  for (int i = 0; i < ordered.size(); ++i) splitter->insertWidget(i, ordered[i]);
  splitter->setSizes(sizes);
}

}  // namespace ks
