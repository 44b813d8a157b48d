#pragma once

#include <QMainWindow>

class QWidget;

namespace ks {

// The program's only top-level window: an in-window title row above the module cards.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow();

 private:
  void BuildUi();
  void ApplyTitleBarColors();

  QWidget* root = nullptr;
  QWidget* titleBar = nullptr;
};

}  // namespace ks
