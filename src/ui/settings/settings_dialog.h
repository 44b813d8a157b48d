#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/dialogs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace ks {

struct AiProfile;
struct AppConfig;
class ModelListFetch;
class Probe;

// Where the user manages the AI profiles: create, copy, rename and delete them, edit the
// connection and persona fields, test the connection and make one the active profile.
// Works in place on the configuration it is given; new, copy, rename and delete are written
// to config.json at once, field edits only by "保存并启用". Open it modally and destroy it
// afterwards; closing it stops a connection test that is still running.
class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(AppConfig* config, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // Replaces the message boxes and the rename prompt (tests script them).
  void SetDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

 private:
  // Building the widgets.
  void BuildUi();
  QWidget* BuildProfileRow();
  void BuildApiTab(QTabWidget* tabs);
  QWidget* BuildModelRow(QWidget* page);
  void BuildPersonaTab(QTabWidget* tabs);

  // The form and the profile it shows.
  void RefreshProfileList(int select);
  void LoadProfile(int index);
  void StoreForm(int index);
  void SetStatus(const QString& text, bool ok);
  void SetTestText(const QString& text);

  // Reactions to the user.
  void PickProfile(int index);
  void PickProvider(int index);
  void SaveAndEnable();
  void NewProfile();
  void CopyProfile();
  void AppendActiveProfile(AiProfile profile);
  void RenameProfile();
  void DeleteProfile();
  void ToggleKeyring(bool on);
  void TestConnection();
  void StopConnectionTest();
  void PollProbe();
  void ShowTestResult(const QString& text, bool ok);
  void ShowResultLine(QLabel* label, const QString& text, bool ok);

  // "获取模型" (settings_dialog_models.cpp).
  void FetchModels();
  void StopModelFetch();
  void PollModelFetch();
  void FillModelList(const std::vector<std::string>& ids);

  AppConfig* config = nullptr;
  std::unique_ptr<Probe> probe;
  QTimer* probeTimer = nullptr;
  std::unique_ptr<ModelListFetch> modelFetch;
  QTimer* modelTimer = nullptr;
  // The profile whose values the form holds: the box has already moved on when the user
  // picks another entry, and the form still belongs to this one.
  int shownProfile = -1;

  QComboBox* profileBox = nullptr;
  QComboBox* providerBox = nullptr;
  QLineEdit* baseUrlEdit = nullptr;
  QComboBox* modelBox = nullptr;   // editable: a listed id or any typed name
  QLineEdit* modelEdit = nullptr;  // the box's own text field
  QPushButton* modelsButton = nullptr;
  QLineEdit* apiKeyEdit = nullptr;
  QAction* revealKey = nullptr;
  QCheckBox* keyringCheck = nullptr;
  QDoubleSpinBox* temperatureSpin = nullptr;
  QCheckBox* usageCheck = nullptr;
  QComboBox* personaBox = nullptr;
  QComboBox* lengthBox = nullptr;
  QLineEdit* addressEdit = nullptr;
  QLineEdit* toneEdit = nullptr;
  QCheckBox* emojiCheck = nullptr;
  QCheckBox* markdownCheck = nullptr;
  QPlainTextEdit* extraEdit = nullptr;
  QPlainTextEdit* systemPromptEdit = nullptr;
  QPushButton* testButton = nullptr;
  QLabel* testLabel = nullptr;
  QLabel* statusLabel = nullptr;

  Dialogs dialogs_ = Dialogs::Standard();
};

}  // namespace ks
