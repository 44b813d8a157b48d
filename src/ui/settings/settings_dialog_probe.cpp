// "测试连接": one probe of the address, key and model in the form, polled from a timer so
// the dialog stays responsive while it runs. While it runs the button stops it: a service
// that never answers must not hold the dialog.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "net/http.h"
#include "net/probe.h"
#include "ui/settings/settings_dialog.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr char kTestText[] = "测试连接";
constexpr char kStopText[] = "停止测试";

}  // namespace

void SettingsDialog::TestConnection() {
  if (probe->IsRunning() || probeTimer->isActive()) {
    StopConnectionTest();
    SetTestText("测试已停止");
    return;
  }
  const std::string url = Trim(baseUrlEdit->text().toStdString());
  const std::string model = Trim(modelEdit->text().toStdString());
  if (url.empty() || model.empty()) {
    SetTestText("先填接口地址和模型");
    return;
  }
  const std::string key = Trim(apiKeyEdit->text().toStdString());
  const std::string keyProblem = ApiKeyProblem(key);
  if (!keyProblem.empty()) {
    ShowTestResult(QString::fromStdString(keyProblem), false);
    return;
  }
  SetTestText("正在测试…");
  testLabel->setToolTip(QString());
  testButton->setText(kStopText);
  probe->Start(ChatCompletionsUrl(url), key, model);
  probeTimer->start();
}

void SettingsDialog::StopConnectionTest() {
  if (!probe->IsRunning() && !probeTimer->isActive()) return;
  probeTimer->stop();
  probe->Stop();
  // What the stopped probe stored is the stop itself; nobody asked for it.
  std::string message;
  bool ok = false;
  probe->Poll(message, ok);
  testButton->setText(kTestText);
}

void SettingsDialog::PollProbe() {
  // Read before polling: the worker stores its result before it stops running, so a probe
  // seen as ended and still without a result really ended without one.
  const bool ended = !probe->IsRunning();
  std::string message;
  bool ok = false;
  if (probe->Poll(message, ok)) {
    ShowTestResult(QString::fromStdString(message), ok);
    testButton->setText(kTestText);
    probeTimer->stop();
    return;
  }
  if (ended) {
    SetTestText("测试结束，无响应");
    probeTimer->stop();
    testButton->setText(kTestText);
  }
}

void SettingsDialog::ShowTestResult(const QString& text, bool ok) { ShowResultLine(testLabel, text, ok); }

}  // namespace ks
