// The settings form: which profile it shows, moving values between the widgets and a
// profile, and the status texts.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "config/app_config.h"
#include "config/persona.h"
#include "config/provider_presets.h"
#include "ui/settings/profile_form_rules.h"
#include "ui/settings/settings_dialog.h"
#include "util/text.h"

namespace ks {

namespace {

constexpr char kSuccessStyle[] = "color:#5FD08A;";
constexpr char kFailureStyle[] = "color:#E06C6C;";
// Below this a label has not been laid out yet, and its width says nothing.
constexpr int kMinElideWidth = 60;

std::string Trimmed(const QLineEdit* edit) { return Trim(edit->text().toStdString()); }
std::string Trimmed(const QPlainTextEdit* edit) { return Trim(edit->toPlainText().toStdString()); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

void ShowOutcome(QLabel* label, const QString& text, bool ok) {
  label->setStyleSheet(ok ? kSuccessStyle : kFailureStyle);
  label->setText(text);
}

}  // namespace

void SettingsDialog::RefreshProfileList(int select) {
  const bool wasBlocked = profileBox->blockSignals(true);
  profileBox->clear();
  for (const AiProfile& profile : config->profiles) profileBox->addItem(Q(ProfileEntryText(profile)));
  const int count = profileBox->count();
  profileBox->setCurrentIndex(count == 0 ? -1 : std::clamp(select, 0, count - 1));
  profileBox->blockSignals(wasBlocked);
}

void SettingsDialog::LoadProfile(int index) {
  if (!config || index < 0 || index >= static_cast<int>(config->profiles.size())) return;
  const AiProfile& p = config->profiles[index];
  shownProfile = index;
  providerBox->setCurrentIndex(ProviderRowForUrl(p.base_url));
  baseUrlEdit->setText(Q(p.base_url));
  // Another profile may name another service: its list is not offered here.
  StopModelFetch();
  modelBox->clear();
  modelEdit->setText(Q(p.model));
  apiKeyEdit->setText(Q(p.api_key));
  revealKey->setChecked(false);  // another profile's key is not shown unasked
  temperatureSpin->setValue(p.temperature);
  usageCheck->setChecked(p.include_usage);
  personaBox->setCurrentIndex(PersonaRowForKey(p.persona));
  lengthBox->setCurrentIndex(LengthRowForVerbosity(p.verbosity));
  addressEdit->setText(Q(p.address_as));
  toneEdit->setText(Q(p.tone));
  emojiCheck->setChecked(p.use_emoji);
  markdownCheck->setChecked(p.use_markdown);
  extraEdit->setPlainText(Q(p.extra_prompt));
  systemPromptEdit->setPlainText(Q(p.system_prompt));
  SetTestText(QString());
  statusLabel->setStyleSheet(QString());
  statusLabel->clear();
  statusLabel->setToolTip(QString());
}

void SettingsDialog::StoreForm(int index) {
  if (!config || index < 0 || index >= static_cast<int>(config->profiles.size())) return;
  AiProfile& p = config->profiles[index];
  p.provider = providerBox->currentText().toStdString();
  p.base_url = Trimmed(baseUrlEdit);
  p.model = Trimmed(modelEdit);
  p.api_key = Trimmed(apiKeyEdit);
  p.temperature = temperatureSpin->value();
  p.include_usage = usageCheck->isChecked();
  const int persona = personaBox->currentIndex();
  p.persona = persona >= 0 && persona < kPersonaPresetCount ? kPersonaPresets[persona].key : "rational";
  p.verbosity = std::max(lengthBox->currentIndex(), 0);
  p.address_as = Trimmed(addressEdit);
  p.tone = Trimmed(toneEdit);
  p.use_emoji = emojiCheck->isChecked();
  p.use_markdown = markdownCheck->isChecked();
  p.extra_prompt = Trimmed(extraEdit);
  p.system_prompt = systemPromptEdit->toPlainText().toStdString();
  GiveProfileAName(p);
}

void SettingsDialog::SetStatus(const QString& text, bool ok) {
  ShowOutcome(statusLabel, text, ok);
  statusLabel->setToolTip(QString());
}

// A result is one line; what does not fit the label is elided and shown whole as its tool
// tip, so an error page neither fills the dialog nor widens the form.
void SettingsDialog::ShowResultLine(QLabel* label, const QString& text, bool ok) {
  ShowOutcome(label, text, ok);
  const int width = label->width();
  if (width >= kMinElideWidth) label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
  label->setToolTip(label->text() == text ? QString() : text);
}

void SettingsDialog::SetTestText(const QString& text) {
  testLabel->setStyleSheet(QString());
  testLabel->setText(text);
}

void SettingsDialog::PickProfile(int index) {
  if (!config || index < 0 || index >= static_cast<int>(config->profiles.size())) return;
  StoreForm(shownProfile);
  // Storing may have named the profile it left; its entry should say so.
  RefreshProfileList(index);
  LoadProfile(index);
  SetStatus("已切到这套配置，点「保存并启用」才会生效", true);
}

void SettingsDialog::PickProvider(int index) {
  // The last row ("自定义") has no address to fill in.
  if (index < 0 || index >= kProviderPresetCount - 1) return;
  baseUrlEdit->setText(kProviderPresets[index].base_url);
  modelBox->clear();  // the list of the service the form named before
  modelEdit->setText(kProviderPresets[index].model);
}

}  // namespace ks
