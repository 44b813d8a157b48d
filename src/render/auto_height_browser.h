#pragma once

#include <QTextBrowser>
#include <functional>

namespace ks {

// A text browser that tells its owner when it was resized, so the owner can fit its height
// to the document laid out at the new width. It copies formulas as their TeX and scrolls a
// display formula that is wider than its line sideways.
class AutoHeightBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  std::function<void()> onResized;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace ks
