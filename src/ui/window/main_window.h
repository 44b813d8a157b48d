#pragma once

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "config/app_config.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QResizeEvent;
class QShowEvent;
class QSplitter;
class QVariantAnimation;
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

  // Card drag-swap. The first visible card under a global position, or null.
  QWidget* CardAt(const QPoint& globalPos) const;
  // Exchanges the places of two cards in the splitter; the sizes glide after them.
  void SwapCards(QWidget* source, QWidget* target);
  // Moves the splitter from `from` to `to` over kSwapAnimationMs, replacing a running glide.
  void AnimateSizes(const QList<int>& from, const QList<int>& to);
  static constexpr int kSwapAnimationMs = 190;
  // Views of the drag state, for tests.
  QWidget* Ghost() const { return ghost; }
  bool IsDraggingCard() const { return dragging; }
  QVariantAnimation* SizeAnimation() const { return sizeAnimation; }

  // Dropped files. Marks every card as a drop target (or clears the mark).
  void SetDropHighlight(bool on);
  // Routes the local files among `urls`; `target` is the widget they were dropped on
  // (null: the one under the pointer). Files dropped on or around the chat go to the chat.
  void HandleDroppedUrls(const QList<QUrl>& urls, QWidget* target);
  // Text files open in the notepad (the first one; the rest are attached to the chat),
  // everything else is attached to the chat; folders and missing paths are dropped.
  void RouteDroppedFiles(const QStringList& paths, bool toChat);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildUi();
  void BuildDock();
  void ApplyTitleBarColors();
  void ShowTimedNotice(const QString& text, int durationMs);
  // Tells the user where the unreadable configuration file was kept.
  void ShowKeptConfigFile();

  // A card with its head, in `parent`; FillCard then puts the module made inside it below
  // the head.
  QFrame* MakeCard(const QString& title, QWidget* parent);
  static void FillCard(QFrame* card, QWidget* content);
  void ApplyOrder(const QStringList& ids);
  void RefreshDockModules();
  void RestoreLayout();

  void StartGhost(QWidget* card, const QPoint& globalPos);
  void StopGhost();
  void SetMoveHighlight(QWidget* card);
  void InstallDropRouter();

  // Where the keys live while the user keeps them in the system keyring; outlives `config`.
  std::unique_ptr<KeyStore> keyStore;
  AppConfig config;
  ChatPanel* chatPanel = nullptr;
  NotepadPanel* notepadPanel = nullptr;
  DockBar* dock = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* root = nullptr;
  QWidget* titleBar = nullptr;
  QList<QWidget*> cards;
  QList<QWidget*> heads;
  QWidget* dragCard = nullptr;
  QWidget* hoverCard = nullptr;
  QPoint pressPos;
  QWidget* ghost = nullptr;
  QVariantAnimation* sizeAnimation = nullptr;
  QStringList hiddenIds;
  bool dragging = false;
  bool chromeHidden = false;
  NoticeToast* noticeToast = nullptr;
};

}  // namespace ks
