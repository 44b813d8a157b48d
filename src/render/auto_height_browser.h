#pragma once

#include <QTextBrowser>
#include <functional>

namespace ks {

// A text browser that tells its owner when it was resized, so the owner can fit its height
// to the document laid out at the new width.
class AutoHeightBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  std::function<void()> onResized;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace ks
