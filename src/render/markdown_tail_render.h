#pragma once

#include <QString>
#include <QTextDocument>

namespace ks {

// Shows Markdown in a document that already shows an earlier version of the same growing
// text, rebuilding only what follows the last paragraph break the two versions share: a
// streamed paragraph is re-rendered, not everything above it. The result is the document
// a full render gives; whenever that is not certain (rules, tables, images, what may be a
// link definition, a text that did not grow) everything is rendered again.
class MarkdownTailRender {
 public:
  explicit MarkdownTailRender(QTextDocument* document);

  void Render(const QString& source);

 private:
  void RenderAll(const QString& source);
  void AnchorBeforeLastParagraph(const QString& source, qsizetype split);
  // Replaces the document's blocks from `firstBlock` on with `middle` and `last` rendered; false
  // (the document unchanged) when a chunk renders to something that cannot be copied.
  bool ReplaceTail(int firstBlock, const QString& middle, const QString& last);

  QTextDocument* document_;
  QTextDocument scratch_;
  QString anchorSource_;  // a prefix of the shown source that ends before a paragraph
  int anchorBlocks_ = 0;  // the number of document blocks that prefix renders to
};

}  // namespace ks
