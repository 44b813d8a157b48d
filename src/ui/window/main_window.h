#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "config/app_config.h"

class QCloseEvent;
class QFrame;
class QResizeEvent;
class QShowEvent;
class QSplitter;
class QWidget;

namespace ks {

class ChatPanel;
class DockBar;
class NoticeToast;
class NotepadPanel;

// The program's only top-level window: an in-window title row above a splitter of module
// cards (chat, notepad), the slide-out dock on its right edge, and the layout file that
// remembers card order, hidden cards, splitter sizes and window geometry.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kNoticeMs = 4000;
  static constexpr int kRefusalNoticeMs = 2500;

  MainWindow();
  ~MainWindow() override;

  void OpenSettings();
  void ShowAbout();
  // Shows a module's notice to the user for kNoticeMs.
  void ShowNotice(const QString& text);
  void SetChromeHidden(bool hidden);
  // Re-anchors the dock beside the card area; call after every change of that area.
  void PositionDock();

  // Cards are found by their "cardId" property: "chat" or "notepad".
  QWidget* CardById(const QString& id) const;
  // Refuses (with a notice) to hide the last visible card.
  void HideCard(QWidget* card);
  void RestoreCard(const QString& id);
  void SaveLayout();
  // <per-user app data>/layout.ini; creates the folder.
  static QString LayoutIniPath();

  DockBar* Dock() const { return dock; }
  ChatPanel* Chat() const { return chatPanel; }
  NotepadPanel* Notepad() const { return notepadPanel; }
  QSplitter* Splitter() const { return splitter; }
  QWidget* TitleBar() const { return titleBar; }
  // Every card frame and its head, in creation order (chat, notepad).
  const QList<QWidget*>& Cards() const { return cards; }
  const QList<QWidget*>& Heads() const { return heads; }
  const QStringList& HiddenIds() const { return hiddenIds; }
  bool ChromeHidden() const { return chromeHidden; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildUi();
  void BuildDock();
  void ApplyTitleBarColors();
  void ShowTimedNotice(const QString& text, int durationMs);

  QFrame* MakeCard(const QString& title, QWidget* content, QWidget* parent);
  void ApplyOrder(const QStringList& ids);
  void RefreshDockModules();
  void RestoreLayout();

  AppConfig config;
  ChatPanel* chatPanel = nullptr;
  NotepadPanel* notepadPanel = nullptr;
  DockBar* dock = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* root = nullptr;
  QWidget* titleBar = nullptr;
  QList<QWidget*> cards;
  QList<QWidget*> heads;
  QStringList hiddenIds;
  bool chromeHidden = false;
  NoticeToast* noticeToast = nullptr;
};

}  // namespace ks
