#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "render/md_block_widget.h"

namespace ks {

class AutoHeightBrowser;
class MarkdownTailRender;

// Markdown prose of a message. While a reply streams in, plain extensions are appended to
// the shown document and Markdown re-parses are throttled; the bubble's final rebuild
// renders the complete text.
class TextBlock : public MdBlockWidget {
 public:
  explicit TextBlock(QWidget* parent = nullptr);
  ~TextBlock() override;

  void Reset(const MdBlock& block) override;
  void AppendTail(const MdBlock& block, const BlockGrowth& growth) override;
  void Complete() override;
  void SetBackdrop(const QColor& colour) override;
  // Fits the browser and the block to the height of the rendered document.
  void SyncHeight();

  AutoHeightBrowser* Browser() const { return browser_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CatchUp(bool unthrottled);
  void RenderFully();
  void StoreAsShown();
  bool EndsInLink() const;

  AutoHeightBrowser* browser_ = nullptr;
  std::unique_ptr<MarkdownTailRender> markdown_;
  QString source_;  // the Markdown last given
  // The Markdown last stored as shown, which a held-back render leaves behind the source:
  // whether there is one, whether it is the source, and the length of its shown core (a
  // prefix of the source, because a block's source only grows until it is reset).
  bool storedEmpty_ = true;
  bool upToDate_ = false;
  qsizetype storedCoreSize_ = 0;
  QElapsedTimer renderClock_;  // restarted at every full render
  bool syncing_ = false;
};

}  // namespace ks
