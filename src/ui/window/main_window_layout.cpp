// layout.ini: card order, hidden cards, splitter sizes and window geometry, read once
// while the window is built and written when a card is hidden or restored and on close.
#include <QLayout>
#include <QSettings>
#include <QSplitter>

#include "ui/window/main_window.h"
#include "util/data_paths.h"

namespace ks {

namespace {

const char* const kHsplitKey = "layout/hsplit";
const char* const kOrderKey = "layout/order";
const char* const kHiddenKey = "layout/hidden";
const char* const kGeometryKey = "layout/geometry";

QString CardIdOf(const QWidget* card) { return card->property("cardId").toString(); }

// A list of card ids kept as one comma-joined string. The file written here quotes it, but
// an INI line edited by hand without quotes reads back as a string list; both mean the same.
QStringList ReadIds(const QSettings& settings, const char* key, const QString& fallback) {
  const QVariant value = settings.value(key, fallback);
  const QString joined =
      value.typeId() == QMetaType::QStringList ? value.toStringList().join(',') : value.toString();
  return joined.split(',', Qt::SkipEmptyParts);
}

}  // namespace

QString MainWindow::LayoutIniPath() { return QString::fromStdWString(ks::LayoutIniPath()); }

void MainWindow::RestoreLayout() {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);

  // The splitter only knows its sizes once it has its real width; before the first show
  // it still has the width of a freshly created widget, and every restored size would look
  // too small and be thrown away.
  if (QLayout* windowLayout = layout()) windowLayout->activate();
  if (QLayout* rootLayout = root->layout()) rootLayout->activate();

  const QByteArray hsplit = settings.value(kHsplitKey).toByteArray();
  if (!hsplit.isEmpty()) splitter->restoreState(hsplit);
  const QList<int> sizes = splitter->sizes();
  if (sizes.size() < 2 || sizes[0] < 320 || sizes[1] < 320) splitter->setSizes({900, 520});

  ApplyOrder(ReadIds(settings, kOrderKey, QStringLiteral("chat,notepad")));

  hiddenIds = ReadIds(settings, kHiddenKey, QString());
  for (const QString& id : hiddenIds) {
    if (QWidget* card = CardById(id)) card->hide();
  }
  RefreshDockModules();

  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  if (width() < 900 || height() < 600) resize(1440, 920);
  PositionDock();
}

void MainWindow::SaveLayout() {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);
  QStringList order;
  for (int i = 0; i < splitter->count(); ++i) order.append(CardIdOf(splitter->widget(i)));
  settings.setValue(kHsplitKey, splitter->saveState());
  settings.setValue(kOrderKey, order.join(','));
  settings.setValue(kHiddenKey, hiddenIds.join(','));
  settings.setValue(kGeometryKey, saveGeometry());
}

}  // namespace ks
