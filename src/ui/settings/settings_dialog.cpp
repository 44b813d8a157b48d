// Construction and widget tree of the settings dialog.
#include "ui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "config/app_config.h"
#include "config/persona.h"
#include "config/provider_presets.h"
#include "net/model_list_fetch.h"
#include "net/probe.h"
#include "ui/common/safe_plain_text_edit.h"
#include "ui/settings/profile_form_rules.h"
#include "ui/settings/reveal_toggle.h"
#include "ui/window/about_text.h"
#include "util/text.h"

namespace ks {

namespace {

// Used by both timers, so a test result or a model list is noticed about 120 ms after it is ready.
constexpr int kProbePollMs = 120;

// One tab: a frameless vertical scroll area around a page whose layout starts with the
// form; the caller adds what follows the form.
QVBoxLayout* AddTabPage(QTabWidget* tabs, const QString& title, QFormLayout*& form) {
  auto* scroll = new QScrollArea(tabs);
  // The page follows the width of the viewport; with the horizontal bar off, a wider page would be
  // cut with no way to scroll to the rest.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 10, 4, 4);
  column->setSpacing(9);
  form = new QFormLayout();
  form->setSpacing(9);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(form);
  // Comes after the page has its layout: a layout added to a widget already in the scroll area
  // would leave the page without a proper size.
  scroll->setWidget(page);
  tabs->addTab(scroll, title);
  // Callers get the page itself back through the parentWidget() of this column.
  return column;
}

QLabel* NewHint(const QString& text, QWidget* parent) {
  auto* hint = new QLabel(text, parent);
  hint->setObjectName("ModuleHint");
  // A long hint breaks into lines instead of forcing the page wider.
  hint->setWordWrap(true);
  return hint;
}

QLineEdit* NewLineEdit(const QString& placeholder, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  return edit;
}

}  // namespace

// The order matters: BuildUi creates the widgets that loading a profile writes to, and LoadProfile
// calls StopModelFetch, so the fetch and its timer are made before it.
SettingsDialog::SettingsDialog(AppConfig* cfg, QWidget* parent) : QDialog(parent), config(cfg) {
  setWindowTitle("AI 设置");
  resize(680, 640);
  probe = std::make_unique<Probe>();
  probeTimer = new QTimer(this);
  probeTimer->setInterval(kProbePollMs);
  connect(probeTimer, &QTimer::timeout, this, &SettingsDialog::PollProbe);
  // finished is emitted for accept and reject alike, so the close button, Escape and the window's
  // own button all end a running test.
  connect(this, &QDialog::finished, this, &SettingsDialog::StopConnectionTest);
  modelFetch = std::make_unique<ModelListFetch>();
  modelTimer = new QTimer(this);
  modelTimer->setInterval(kProbePollMs);
  connect(modelTimer, &QTimer::timeout, this, &SettingsDialog::PollModelFetch);
  connect(this, &QDialog::finished, this, &SettingsDialog::StopModelFetch);
  BuildUi();
  if (config) {
    config->EnsureProfiles();
    RefreshProfileList(config->active_profile);
    // The list was filled with its signals blocked, so the form has to be loaded by hand. The
    // box's row is used because RefreshProfileList clamps it: with 3 profiles and active_profile
    // 7, row 2 is shown and loaded.
    LoadProfile(profileBox->currentIndex());
  }
}

SettingsDialog::~SettingsDialog() {
  // A test still running is waited for: its worker must not outlive the probe.
  probe->Stop();
  probe.reset();
  // Stopped and destroyed here, before the members and child widgets go.
  modelFetch->Stop();
  modelFetch.reset();
}

// Runs once, from the constructor. The widgets belong to their Qt parents; the member pointers
// only refer to them and must not be deleted.
void SettingsDialog::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);
  layout->addWidget(BuildProfileRow());

  auto* tabs = new QTabWidget(this);
  BuildApiTab(tabs);
  BuildPersonaTab(tabs);
  // The stretch gives extra height to the tabs, while the rows around them keep theirs.
  layout->addWidget(tabs, 1);

  auto* testRow = new QHBoxLayout();
  testButton = new QPushButton("测试连接", this);
  connect(testButton, &QPushButton::clicked, this, &SettingsDialog::TestConnection);
  testRow->addWidget(testButton);
  testLabel = new QLabel(this);
  testLabel->setObjectName("Muted");
  // Its text is cut to the width it gets: a long result must not widen the dialog.
  testLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  testRow->addWidget(testLabel, 1);
  layout->addLayout(testRow);

  auto* bottomRow = new QHBoxLayout();
  statusLabel = new QLabel(this);
  statusLabel->setObjectName("Muted");
  bottomRow->addWidget(statusLabel, 1);
  auto* saveButton = new QPushButton("保存并启用", this);
  saveButton->setObjectName("Primary");
  // Enter in a field saves what was just typed; left to itself the dialog would hand Enter
  // to the first button in the focus chain ("新建") and replace the form with an empty one.
  saveButton->setDefault(true);
  connect(saveButton, &QPushButton::clicked, this, &SettingsDialog::SaveAndEnable);
  bottomRow->addWidget(saveButton);
  auto* closeButton = new QPushButton("关闭", this);
  // Closes without storing the form, so values typed since the last store are not carried into the
  // profile.
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  bottomRow->addWidget(closeButton);
  layout->addLayout(bottomRow);
}

QWidget* SettingsDialog::BuildProfileRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new QLabel("配置", row));
  profileBox = new QComboBox(row);
  profileBox->setMinimumWidth(190);
  profileBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated reports only the user's picks. Rows set from code, as in RefreshProfileList, must
  // not reach PickProfile, which stores the form into the profile shown before.
  connect(profileBox, qOverload<int>(&QComboBox::activated), this, &SettingsDialog::PickProfile);
  layout->addWidget(profileBox, 1);
  // Pairs each caption with its handler, so a further button needs one more row here and nothing
  // in the loop.
  const struct {
    const char* text;
    void (SettingsDialog::*action)();
  } buttons[] = {
      {"新建", &SettingsDialog::NewProfile},
      {"复制", &SettingsDialog::CopyProfile},
      {"重命名", &SettingsDialog::RenameProfile},
      {"删除", &SettingsDialog::DeleteProfile},
  };
  for (const auto& b : buttons) {
    auto* button = new QPushButton(b.text, row);
    connect(button, &QPushButton::clicked, this, b.action);
    layout->addWidget(button);
  }
  return row;
}

void SettingsDialog::BuildApiTab(QTabWidget* tabs) {
  QFormLayout* form = nullptr;
  QVBoxLayout* column = AddTabPage(tabs, "接口", form);
  QWidget* page = column->parentWidget();

  providerBox = new QComboBox(page);
  // Rows follow the order of kProviderPresets, so a row is also an index into it; PickProvider and
  // ProviderRowForUrl count on this.
  for (const ProviderPreset& preset : kProviderPresets) providerBox->addItem(preset.label);
  // With activated, LoadProfile can set the row without PickProvider replacing the profile's
  // address and model by the preset's.
  connect(providerBox, qOverload<int>(&QComboBox::activated), this, &SettingsDialog::PickProvider);
  form->addRow("服务商", providerBox);

  // Only a placeholder: a field left empty is stored as an empty address, not as this one.
  baseUrlEdit = NewLineEdit(kProviderPresets[1].base_url, page);
  // A typed address names its provider as loading a profile would ("自定义" for any other).
  connect(baseUrlEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Trimmed as StoreForm does, so a pasted blank does not turn a known address into a custom
    // one. Setting the row from code does not emit activated, so the address being typed is not
    // overwritten.
    providerBox->setCurrentIndex(ProviderRowForUrl(Trim(text.toStdString())));
  });
  form->addRow("接口地址", baseUrlEdit);
  form->addRow("模型", BuildModelRow(page));
  apiKeyEdit = NewLineEdit("sk-…", page);
  apiKeyEdit->setEchoMode(QLineEdit::Password);
  // Kept in a member so that LoadProfile can hide the key again when another profile is shown.
  revealKey = AddRevealToggle(apiKeyEdit);
  form->addRow("API Key", apiKeyEdit);
  keyringCheck = new QCheckBox("密钥保存在系统钥匙串", page);
  keyringCheck->setObjectName("KeyringSwitch");
  // The handler listens to clicked, which setChecked does not emit, so showing the saved state
  // moves no keys.
  keyringCheck->setChecked(config && config->keys_in_keyring);
  // Takes effect at once, like the profile buttons: it moves keys that are already saved.
  connect(keyringCheck, &QCheckBox::clicked, this, &SettingsDialog::ToggleKeyring);
  form->addRow(QString(), keyringCheck);

  temperatureSpin = new QDoubleSpinBox(page);
  // The box clamps what it is given: a profile with 2.5 shows 2.0, and StoreForm then writes 2.0
  // back.
  temperatureSpin->setRange(0.0, 2.0);
  temperatureSpin->setSingleStep(0.1);
  // Values are rounded to this precision as well, so 0.66 becomes 0.7.
  temperatureSpin->setDecimals(1);
  form->addRow("温度", temperatureSpin);
  usageCheck = new QCheckBox("请求用量统计（部分服务不支持）", page);
  usageCheck->setObjectName("UsageSwitch");
  form->addRow(QString(), usageCheck);

  // Takes up the free height, which keeps the hint at the bottom of the page.
  column->addStretch(1);
  column->addWidget(NewHint(QString("接口地址填到 /v1 即可，程序自动补 /chat/completions。"
                                    "全部配置存在 %1/config.json，与旧版通用。")
                                .arg(DisplayedDataFolder()),
                            page));
}

QWidget* SettingsDialog::BuildModelRow(QWidget* page) {
  auto* row = new QWidget(page);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  modelBox = new QComboBox(row);
  // Has to come first: only an editable box has the line edit that the completer call and
  // modelEdit below depend on.
  modelBox->setEditable(true);
  // The list offers names; it neither collects what was typed nor completes it into a
  // longer listed id behind the user's back.
  modelBox->setInsertPolicy(QComboBox::NoInsert);
  modelBox->setCompleter(nullptr);
  // A long id must not widen the dialog.
  modelBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  modelBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Owned by the box, and the place where the model name is read and written; the list only offers
  // values for it.
  modelEdit = modelBox->lineEdit();
  modelEdit->setPlaceholderText("deepseek-chat");
  layout->addWidget(modelBox, 1);
  modelsButton = new QPushButton("获取模型", row);
  modelsButton->setToolTip("用上面的接口地址和 API Key 向服务要一份模型列表");
  connect(modelsButton, &QPushButton::clicked, this, &SettingsDialog::FetchModels);
  layout->addWidget(modelsButton);
  return row;
}

void SettingsDialog::BuildPersonaTab(QTabWidget* tabs) {
  QFormLayout* form = nullptr;
  QVBoxLayout* column = AddTabPage(tabs, "性格", form);
  QWidget* page = column->parentWidget();

  personaBox = new QComboBox(page);
  // The row is the index into kPersonaPresets, which StoreForm uses to find the key to save.
  for (const PersonaPreset& preset : kPersonaPresets) personaBox->addItem(preset.label);
  form->addRow("性格", personaBox);

  lengthBox = new QComboBox(page);
  // The row number itself is stored as the verbosity (0, 1 or 2), so reordering these entries
  // would change the meaning of saved profiles.
  lengthBox->addItems({"简洁（一两句）", "适中", "详细（分步骤）"});
  form->addRow("回答长度", lengthBox);

  addressEdit = NewLineEdit("留空则不特别称呼，例如：老板", page);
  form->addRow("怎么称呼我", addressEdit);
  toneEdit = NewLineEdit("优先级最高，写具体行为，例如：只用短句、不要客套、像机器人一样没有情绪", page);
  form->addRow("语气补充", toneEdit);

  // Groups both switches in one widget, so they share a single row of the form.
  auto* output = new QWidget(page);
  auto* outputRow = new QHBoxLayout(output);
  outputRow->setContentsMargins(0, 0, 0, 0);
  outputRow->setSpacing(14);
  emojiCheck = new QCheckBox("允许 emoji", output);
  markdownCheck = new QCheckBox("允许 Markdown", output);
  // Holds only until a profile is loaded, which sets both switches from its own values.
  markdownCheck->setChecked(true);
  outputRow->addWidget(emojiCheck);
  outputRow->addWidget(markdownCheck);
  outputRow->addStretch(1);
  form->addRow("输出", output);

  column->addWidget(new QLabel("额外要求", page));
  extraEdit = new SafePlainTextEdit(page);
  extraEdit->setMinimumHeight(54);
  extraEdit->setPlaceholderText("例如：涉及命令一律给出可直接粘贴的完整命令");
  column->addWidget(extraEdit);
  column->addWidget(new QLabel("系统提示词", page));
  // StoreForm keeps this text exactly as typed, while it trims the other text fields.
  systemPromptEdit = new SafePlainTextEdit(page);
  systemPromptEdit->setMinimumHeight(92);
  column->addWidget(systemPromptEdit);
  column->addWidget(NewHint("性格、长度、称呼等设定会自动拼在系统提示词后面，只对这套配置生效。", page));
  // Leaves spare height below the hint instead of spreading it between the labels and editors.
  column->addStretch(1);
}

}  // namespace ks
