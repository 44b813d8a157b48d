#include "ui/window/about_text.h"

#include "util/paths.h"

namespace ks {

QString AboutRichText(const QString& dataFolder) {
  const QString folder = dataFolder.toHtmlEscaped();
  return QString::fromUtf8(
             "<b>Kestrane（Qt 版）</b><br><br>"
             "从 ImGui + GLFW 自绘版本移植到 Qt Widgets，界面交互交给 Qt 原生控件。<br>"
             "数据层（配置、会话、SSE 流式、代码高亮规则）与原版保持一致。<br><br>"
             "配置：%1/config.json<br>会话：%1/chats/*.json")
      .arg(folder);
}

QString DisplayedDataFolder() {
  const std::string root = DataRootDir();
  if (root.empty()) return QStringLiteral("~/.local/share/Kestrane");
  return QString::fromStdString(root) + "/Kestrane";
}

}  // namespace ks
