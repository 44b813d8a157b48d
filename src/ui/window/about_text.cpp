/*
 * Builds the about box's rich text from a data folder given by the caller, and supplies the
 * version and the folder to display.
 */
#include "ui/window/about_text.h"

#include "util/data_paths.h"

namespace ks {

QString AboutRichText(const QString& dataFolder) {
  // The result is rich text, so a folder named "a<b" must not be read as markup.
  const QString folder = dataFolder.toHtmlEscaped();
  // One arg() call: a folder holding "%1" must not take the version's place.
  return QString::fromUtf8(
             "<b>Kestrane</b>　版本 %1<br><br>"
             "在一个窗口里和 AI 对话、随手记笔记。<br>"
             "开始之前：把鼠标移到窗口右边缘打开侧栏，点「设置」填好接口地址、模型和 API Key。<br><br>"
             "快捷键：<br>"
             "Ctrl+N 新对话　Ctrl+F 搜索对话　Ctrl+Shift+R 重新生成　Esc 停止回答<br>"
             "Ctrl+Shift+C 复制最后一条回答　Ctrl+, 设置<br>"
             "记事本里：Ctrl+S 保存　Ctrl+O 打开<br><br>"
             "配置和对话只保存在这台电脑上：<br>"
             "配置：%2/config.json<br>对话：%2/chats/")
      .arg(ProgramVersion(), folder);
}

QString ProgramVersion() { return QStringLiteral(KS_VERSION); }

QString DisplayedDataFolder() { return QString::fromStdString(DisplayedAppDataDir()); }

}  // namespace ks
