#pragma once

// A chat panel wired to a loopback test server and a private data folder, with scripted
// dialogs, for driving the real panel offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <deque>
#include <functional>
#include <memory>

#include "config/app_config.h"
#include "test_env.h"
#include "test_server.h"
#include "ui/chat/chat_panel.h"

namespace ks::test {

// One streamed chunk object carrying `text` as its delta content.
inline std::string DeltaChunk(const std::string& text) {
  return R"({"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})";
}

// Runs the event loop until `done` holds or the limit passes.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

// What the scripted dialogs were asked, and the answers they give.
struct DialogScript {
  std::vector<QString> shown;  // "title|text" of every information, warning and question
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  QString openFile;
  QStringList openFiles;
  QString saveFile;
  QString proposedSave;  // the path the save dialog proposed
  QString offeredTypes;  // the file types a typed save dialog offered, ";;" between them
  QString offeredFirst;  // the type it preselected
  QString chosenType;    // the type the user picks there ("" keeps the preselected one)
  std::vector<QUrl> opened;
  bool openSucceeds = true;

  Dialogs Make() {
    Dialogs d;
    d.information = [this](QWidget*, const QString& t, const QString& x) { shown.push_back(t + "|" + x); };
    d.warning = d.information;
    d.question = [this](QWidget*, const QString& t, const QString& x, QMessageBox::StandardButtons) {
      shown.push_back(t + "|" + x);
      return answer;
    };
    d.confirm = [this](QWidget*, const QString& t, const QString& x) {
      shown.push_back(t + "|" + x);
      return answer == QMessageBox::Yes;
    };
    d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) { return openFile; };
    d.openFileNames = [this](QWidget*, const QString&, const QString&, const QString&) { return openFiles; };
    d.saveFileName = [this](QWidget*, const QString&, const QString& dir, const QString&) {
      proposedSave = dir;
      return saveFile;
    };
    d.saveFileNameOfType = [this](QWidget*, const QString&, const QString& dir, const QString& filters,
                                  QString& chosen) {
      proposedSave = dir;
      offeredTypes = filters;
      offeredFirst = chosen;
      if (!chosenType.isEmpty()) chosen = chosenType;
      return saveFile;
    };
    d.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return openSucceeds;
    };
    return d;
  }
};

class ChatPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AiProfile profile;
    profile.name = "测试";
    profile.base_url = server.Url("/v1");
    profile.model = "test-model";
    profile.api_key = "sk-test";
    config.profiles = {profile};
    config.active_profile = 0;
    config.ApplyActiveProfile();
    ShowFreshPanel();
  }
  void TearDown() override { panel.reset(); }
  // A new panel on `config` as it stands now, with the scripted dialogs, shown.
  void ShowFreshPanel() {
    panel = std::make_unique<ChatPanel>(&config);
    panel->SetDialogs(dialogs.Make());
    panel->resize(700, 600);
    panel->show();
    // The saved conversations are listed beside the first paint; the cases start from there.
    PumpUntil([&] { return panel->SessionsListed(); });
  }

  QPlainTextEdit* Input() const { return panel->findChild<QPlainTextEdit*>(); }
  QPushButton* Button(const QString& text) const {
    for (auto* b : panel->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  QComboBox* SessionSelector() const { return panel->findChildren<QComboBox*>().value(0); }
  QComboBox* ProfileSelector() const { return panel->findChildren<QComboBox*>().value(1); }

  void Type(const QString& text) { Input()->setPlainText(text); }
  void PressEnter() { QTest::keyClick(Input(), Qt::Key_Return); }
  void SendText(const QString& text) {
    Type(text);
    PressEnter();
  }
  bool WaitIdle(int limitMs = 10000) {
    return PumpUntil([&] { return !panel->IsBusy(); }, limitMs);
  }
  std::string LastReply() const {
    const auto& m = panel->Messages();
    return m.empty() ? std::string() : m.back().text;
  }

  ScopedDataHome home;
  TestServer server;
  AppConfig config;
  DialogScript dialogs;
  std::unique_ptr<ChatPanel> panel;
};

}  // namespace ks::test
