// The settings dialog's switch that keeps the API keys in the system keyring.
#include <QCheckBox>

#include "config/app_config.h"
#include "ui/settings/settings_dialog.h"

namespace ks {

void SettingsDialog::ToggleKeyring(bool on) {
  if (!config) return;
  if (on && !(config->key_store && config->key_store->Available())) {
    keyringCheck->setChecked(false);
    SetStatus("没有找到可用的系统钥匙串，API Key 仍保存在 config.json", false);
    return;
  }
  if (!on && config->KeysUnread()) {
    // Those keys exist only in the keyring; the file cannot take them before they are read.
    keyringCheck->setChecked(true);
    SetStatus("系统钥匙串这次没有响应，API Key 先留在钥匙串里，下次启动再试", false);
    return;
  }
  config->keys_in_keyring = on;
  // Saving writes the active profile from the live values (see RenameProfile).
  config->ApplyActiveProfile();
  if (!config->Save()) {
    config->keys_in_keyring = !on;
    keyringCheck->setChecked(!on);
    SetStatus("写入 config.json 失败，请检查磁盘权限。", false);
    return;
  }
  if (!on) {
    SetStatus("API Key 已移回 config.json", true);
  } else if (config->KeysLeftInFile() > 0) {
    SetStatus(
        QString("有 %1 个 API Key 钥匙串没有收下，暂时仍保存在 config.json").arg(config->KeysLeftInFile()),
        false);
  } else {
    SetStatus("API Key 已存进系统钥匙串，config.json 里不再保存", true);
  }
}

}  // namespace ks
