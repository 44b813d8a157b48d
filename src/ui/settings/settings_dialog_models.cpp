// "获取模型": the service's model list for the address and key in the form, fetched on a
// worker and polled from a timer so the dialog stays responsive; while it runs the button
// stops it. The list only offers names: the text in the field stays the user's.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "net/http.h"
#include "net/model_list_fetch.h"
#include "ui/settings/settings_dialog.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr char kFetchText[] = "获取模型";
constexpr char kStopText[] = "停止获取";

}  // namespace

void SettingsDialog::FetchModels() {
  if (modelFetch->IsRunning() || modelTimer->isActive()) {
    StopModelFetch();
    ShowResultLine(statusLabel, "已停止获取模型列表", false);
    return;
  }
  const std::string url = Trim(baseUrlEdit->text().toStdString());
  if (url.empty()) {
    ShowResultLine(statusLabel, "先填接口地址", false);
    return;
  }
  const std::string key = Trim(apiKeyEdit->text().toStdString());
  const std::string keyProblem = ApiKeyProblem(key);
  if (!keyProblem.empty()) {
    ShowResultLine(statusLabel, QString::fromStdString(keyProblem), false);
    return;
  }
  statusLabel->setStyleSheet(QString());
  statusLabel->setToolTip(QString());
  statusLabel->setText("正在获取模型列表…");
  modelsButton->setText(kStopText);
  modelFetch->Start(url, key);
  modelTimer->start();
}

void SettingsDialog::StopModelFetch() {
  if (!modelFetch->IsRunning() && !modelTimer->isActive()) return;
  modelTimer->stop();
  modelFetch->Stop();
  modelsButton->setText(kFetchText);
}

void SettingsDialog::PollModelFetch() {
  std::vector<std::string> ids;
  std::string error;
  if (!modelFetch->Poll(ids, error)) {
    if (modelFetch->IsRunning()) return;
    // Ended between the two looks: its outcome is there now.
    if (!modelFetch->Poll(ids, error)) error = "获取结束，没有结果";
  }
  modelTimer->stop();
  modelsButton->setText(kFetchText);
  if (ids.empty()) {
    ShowResultLine(statusLabel, QString::fromStdString(error), false);
    return;
  }
  FillModelList(ids);
  ShowResultLine(statusLabel, QString("已获取 %1 个模型，可从列表中选择").arg(ids.size()), true);
}

void SettingsDialog::FillModelList(const std::vector<std::string>& ids) {
  const QString typed = modelEdit->text();
  const bool wasBlocked = modelBox->blockSignals(true);
  modelBox->clear();
  for (const std::string& id : ids) modelBox->addItem(QString::fromStdString(id));
  // Filling the box selects its first entry; the name in the field is the user's choice.
  modelBox->setCurrentIndex(modelBox->findText(typed, Qt::MatchExactly));
  modelBox->setEditText(typed);
  modelBox->blockSignals(wasBlocked);
}

}  // namespace ks
