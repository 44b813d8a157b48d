#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QEnterEvent;
class QEvent;
class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace ks {

// Slim panel glued to the right edge of the main window. Shut it is a 12-pixel strip;
// the pointer slides it open to 144 pixels with a clock, the date, the window commands and
// one button per hidden card. It only emits signals: the window carries them out.
class DockBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int panelWidth READ panelWidth WRITE setPanelWidth)

 public:
  static constexpr int kStripWidth = 12;
  static constexpr int kPanelWidth = 132;
  static constexpr int kOpenWidth = kStripWidth + kPanelWidth;
  static constexpr int kEdgeGap = 2;
  static constexpr int kDefaultTop = 52;
  static constexpr int kBottomGap = 8;
  static constexpr int kMinHeight = 120;
  static constexpr int kSlideMs = 170;
  static constexpr int kHideDelayMs = 280;

  explicit DockBar(QWidget* parent);
  ~DockBar() override;

  // Top and height of the card area in parent coordinates; 0 or less means unset.
  void SetAnchor(int top, int height);
  void Reposition();
  void SetChromeHidden(bool hidden);
  void Collapse();
  // Pairs of (card id, card title), one restore button each, in this order.
  void SetHiddenModules(const QList<QPair<QString, QString>>& modules);

  int panelWidth() const;
  void setPanelWidth(int width);

 signals:
  void HideChromeToggled();
  void ModuleRestoreRequested(QString id);
  void SettingsRequested();
  void AboutRequested();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void BuildUi();
  QToolButton* MakeDockButton(const QString& text, const QString& iconPath);
  void UpdateClock();
  void HideCheck();
  void RecheckHideAfterCommand();
  void SlideTo(int width);
  void PlaceChildren(int height);

  QWidget* strip = nullptr;
  QWidget* panel = nullptr;
  QVBoxLayout* panelLayout = nullptr;
  QLabel* timeLabel = nullptr;
  QLabel* dateLabel = nullptr;
  QLabel* mark = nullptr;
  QToolButton* chromeButton = nullptr;
  QToolButton* chromeIconButton = nullptr;
  QFrame* modulesSep = nullptr;
  QWidget* modulesBox = nullptr;
  QVBoxLayout* modulesLayout = nullptr;
  QTimer* clockTimer = nullptr;
  QTimer* hideTimer = nullptr;
  QPropertyAnimation* widthAnimation = nullptr;
  int anchorTop = 0;
  int anchorHeight = 0;
  bool collapsed = true;
  bool animating = false;
};

}  // namespace ks
