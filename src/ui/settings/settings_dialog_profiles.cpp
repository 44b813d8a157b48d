// The profile operations of the settings dialog: save and enable, new, copy, rename, delete.
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "config/app_config.h"
#include "net/http.h"
#include "ui/settings/settings_dialog.h"
#include "util/text.h"

namespace ks {

namespace {

// Returns -1 for an empty list, otherwise the nearest valid index: with three entries, -1 becomes
// 0 and 3 becomes 2.
int ClampIndex(int index, size_t count) {
  return count == 0 ? -1 : std::clamp(index, 0, static_cast<int>(count) - 1);
}

}  // namespace

void SettingsDialog::SaveAndEnable() {
  if (!config) return;
  if (Trim(baseUrlEdit->text().toStdString()).empty() || Trim(modelEdit->text().toStdString()).empty()) {
    dialogs_.warning(this, "配置不完整", "接口地址和模型名都必须填写。");
    return;
  }
  const std::string keyProblem = ApiKeyProblem(Trim(apiKeyEdit->text().toStdString()));
  if (!keyProblem.empty()) {
    dialogs_.warning(this, "API Key 有误", QString::fromStdString(keyProblem));
    return;
  }
  const int index = ClampIndex(profileBox->currentIndex(), config->profiles.size());
  if (index < 0) return;
  // The form goes into the profile before that profile is applied, because saving writes the
  // active profile from the live values.
  StoreForm(index);
  config->active_profile = index;
  config->ApplyActiveProfile();
  if (!config->Save()) {
    dialogs_.warning(this, "保存失败", "写入 config.json 失败，请检查磁盘权限。");
    return;
  }
  RefreshProfileList(index);
  SetStatus("已保存并启用，下一条消息开始生效", true);
}

void SettingsDialog::NewProfile() {
  if (!config || shownProfile < 0) return;
  // Edits still in the form are stored first, so the shown profile keeps them and the new one
  // starts from them.
  StoreForm(shownProfile);
  AiProfile profile = config->profiles[shownProfile];
  // The number counts the profile about to be added: with two present, the new one is "配置 3".
  profile.name = QString("配置 %1").arg(config->profiles.size() + 1).toStdString();
  // A new profile inherits the other settings but not the key; CopyProfile keeps it.
  profile.api_key.clear();
  AppendActiveProfile(std::move(profile));
  SetStatus("已新建一套配置，填好后点「保存并启用」", true);
}

void SettingsDialog::CopyProfile() {
  if (!config || shownProfile < 0) return;
  StoreForm(shownProfile);
  AiProfile profile = config->profiles[shownProfile];
  const std::string base = Trim(profile.name);
  profile.name = (base.empty() ? std::string("配置") : base) + " 副本";
  AppendActiveProfile(std::move(profile));
  SetStatus("已复制成一套新的配置", true);
}

// Makes the added profile active, saves it, then shows it in the list and the form. Callers store
// the form beforehand, since LoadProfile replaces what it shows.
void SettingsDialog::AppendActiveProfile(AiProfile profile) {
  config->profiles.push_back(std::move(profile));
  const int index = static_cast<int>(config->profiles.size()) - 1;
  config->active_profile = index;
  config->ApplyActiveProfile();
  config->Save();
  RefreshProfileList(index);
  LoadProfile(index);
}

void SettingsDialog::RenameProfile() {
  if (!config || shownProfile < 0) return;
  QString text = QString::fromStdString(config->profiles[shownProfile].name);
  // The current name goes in as the suggestion and the answer comes back in the same string;
  // cancelling changes nothing.
  if (!dialogs_.askText(this, "重命名配置", "名称", text)) return;
  std::string name = Trim(text.toStdString());
  if (name.empty()) name = "未命名";
  config->profiles[shownProfile].name = name;
  // Saving writes the active profile from the live values; the edits already stored in
  // that profile (on leaving it for another entry) would otherwise be reverted.
  config->ApplyActiveProfile();
  config->Save();
  RefreshProfileList(shownProfile);
  SetStatus("已重命名", true);
}

void SettingsDialog::DeleteProfile() {
  if (!config || shownProfile < 0) return;
  if (config->profiles.size() <= 1) {
    SetStatus("至少要保留一套配置", false);
    return;
  }
  const QString name = QString::fromStdString(config->profiles[shownProfile].name);
  if (!dialogs_.confirm(this, "删除配置", QString("删除配置「%1」？删除后无法恢复。").arg(name))) return;
  config->profiles.erase(config->profiles.begin() + shownProfile);
  // After the erase the same index names the following profile. Deleting index 2 of three leaves
  // two, so the index is clamped to 1.
  config->active_profile = ClampIndex(shownProfile, config->profiles.size());
  // Without this, saving would write the deleted profile's live values over the one that took its
  // place.
  config->ApplyActiveProfile();
  config->Save();
  RefreshProfileList(config->active_profile);
  LoadProfile(config->active_profile);
  SetStatus("已删除", true);
}

}  // namespace ks
