// "测试连接": one probe of the address, key and model in the form, polled from a timer so
// the dialog stays responsive while it runs.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "net/http.h"
#include "net/probe.h"
#include "ui/settings/settings_dialog.h"
#include "util/text.h"

namespace ks {

void SettingsDialog::TestConnection() {
  if (probe->IsRunning() || probeTimer->isActive()) return;
  const std::string url = Trim(baseUrlEdit->text().toStdString());
  const std::string model = Trim(modelEdit->text().toStdString());
  if (url.empty() || model.empty()) {
    SetTestText("先填接口地址和模型");
    return;
  }
  const std::string key = Trim(apiKeyEdit->text().toStdString());
  const std::string keyProblem = ApiKeyProblem(key);
  if (!keyProblem.empty()) {
    SetTestResult(QString::fromStdString(keyProblem), false);
    return;
  }
  SetTestText("正在测试…");
  testButton->setEnabled(false);
  probe->Start(ChatCompletionsUrl(url), key, model);
  probeTimer->start();
}

void SettingsDialog::PollProbe() {
  // Read before polling: the worker stores its result before it stops running, so a probe
  // seen as ended and still without a result really ended without one.
  const bool ended = !probe->IsRunning();
  std::string message;
  bool ok = false;
  if (probe->Poll(message, ok)) {
    SetTestResult(QString::fromStdString(message), ok);
    testButton->setEnabled(true);
    probeTimer->stop();
    return;
  }
  if (ended) {
    SetTestText("测试结束，无响应");
    probeTimer->stop();
    testButton->setEnabled(true);
  }
}

}  // namespace ks
