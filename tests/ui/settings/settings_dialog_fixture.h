#pragma once

// A settings dialog on a configuration in a private data folder, with scripted message
// boxes and rename prompt, and helpers that find its widgets the way a user does: by the
// label in front of them or the text on them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/provider_presets.h"
#include "test_env.h"
#include "test_server.h"
#include "ui/settings/settings_dialog.h"

namespace ks::test {

// What the scripted dialogs were asked, and the answers they give.
struct SettingsScript {
  std::vector<QString> shown;  // "title|text" of every warning, information and question
  bool confirmAnswer = true;
  bool renameConfirmed = true;
  QString renameAnswer;
  QString renamePrefill;  // what the rename prompt was pre-filled with

  Dialogs Make() {
    Dialogs d;
    d.information = [this](QWidget*, const QString& t, const QString& x) { shown.push_back(t + "|" + x); };
    d.warning = d.information;
    d.confirm = [this](QWidget*, const QString& t, const QString& x) {
      shown.push_back(t + "|" + x);
      return confirmAnswer;
    };
    d.askText = [this](QWidget*, const QString& t, const QString& label, QString& text) {
      shown.push_back(t + "|" + label);
      renamePrefill = text;
      if (renameConfirmed) text = renameAnswer;
      return renameConfirmed;
    };
    return d;
  }
};

class SettingsDialogTest : public ::testing::Test {
 protected:
  // Two profiles, the first active, already in config.json.
  void SetUp() override {
    AiProfile main;
    main.name = "主力";
    main.provider = "自定义";
    main.base_url = server.Url("/v1");
    main.model = "test-model";
    main.api_key = "sk-main";
    main.persona = "warm";
    main.verbosity = 2;
    main.system_prompt = kDefaultSystemPrompt;
    AiProfile spare;
    spare.name = "备用";
    spare.provider = "DeepSeek";
    spare.base_url = kProviderPresets[1].base_url;
    spare.model = "deepseek-chat";
    spare.api_key = "sk-spare";
    spare.system_prompt = kDefaultSystemPrompt;
    config.profiles = {main, spare};
    config.active_profile = 0;
    config.ApplyActiveProfile();
    ASSERT_TRUE(config.Save());
  }
  void TearDown() override { dialog.reset(); }

  void Open() {
    dialog = std::make_unique<SettingsDialog>(&config);
    dialog->SetDialogs(script.Make());
    dialog->show();
  }

  // Opens the dialog and starts a test against a service that takes the request and keeps
  // silent; the window keeps handling events while the worker waits for the answer.
  void StartATestOfASilentService() {
    ScriptedResponse silent = ScriptedResponse::Body(200, R"({"choices":[]})");
    silent.delayBeforeHeaders = std::chrono::milliseconds(20000);
    server.SetResponse(silent);
    Open();
    Click("测试连接");
    ASSERT_TRUE(server.WaitForRequests(1));
    QTest::qWait(200);
    EXPECT_EQ(TestLabel()->text(), "正在测试…");
  }

  std::string ConfigFile() const { return home.AppDir() + "/config.json"; }
  nlohmann::json File() const { return nlohmann::json::parse(ReadFileBytes(ConfigFile())); }

  // The field of the form row labelled `label`, on either tab.
  template <class T>
  T* Field(const QString& label) const {
    for (auto* form : dialog->findChildren<QFormLayout*>()) {
      for (int row = 0; row < form->rowCount(); ++row) {
        auto* item = form->itemAt(row, QFormLayout::LabelRole);
        auto* name = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (!name || name->text() != label) continue;
        return qobject_cast<T*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
      }
    }
    ADD_FAILURE() << "no form row " << label.toStdString();
    return nullptr;
  }
  // The text field of the row: the field itself, or the one inside it (the model's box).
  QLineEdit* Edit(const QString& label) const {
    QWidget* field = Field<QWidget>(label);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit;
    return field ? field->findChild<QLineEdit*>() : nullptr;
  }
  QComboBox* Box(const QString& label) const { return Field<QComboBox>(label); }
  template <class T>
  T* Named(const QString& text) const {
    for (auto* w : dialog->findChildren<T*>()) {
      if (w->text() == text) return w;
    }
    ADD_FAILURE() << "nothing reads " << text.toStdString();
    return nullptr;
  }
  // The text box that follows the label `label` ("额外要求", "系统提示词").
  QPlainTextEdit* TextBox(const QString& label) const {
    auto* caption = Named<QLabel>(label);
    auto* column = qobject_cast<QBoxLayout*>(caption->parentWidget()->layout());
    return qobject_cast<QPlainTextEdit*>(column->itemAt(column->indexOf(caption) + 1)->widget());
  }
  QComboBox* ProfileBox() const { return Named<QLabel>("配置")->parentWidget()->findChild<QComboBox*>(); }
  // The two "Muted" labels: the test result, then the status.
  QLabel* TestLabel() const { return dialog->findChildren<QLabel*>("Muted").value(0); }
  QLabel* StatusLabel() const { return dialog->findChildren<QLabel*>("Muted").value(1); }
  void Click(const QString& text) const { Named<QPushButton>(text)->click(); }

  // As the user does it: the box moves first, then reports the choice.
  static void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < ProfileBox()->count(); ++i) entries << ProfileBox()->itemText(i);
    return entries;
  }

  ScopedDataHome home;
  TestServer server;
  AppConfig config;
  SettingsScript script;
  std::unique_ptr<SettingsDialog> dialog;
};

inline constexpr char kSuccessStyle[] = "color:#5FD08A;";
inline constexpr char kFailureStyle[] = "color:#E06C6C;";

// Runs the event loop until `done` holds or the limit passes.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace ks::test
