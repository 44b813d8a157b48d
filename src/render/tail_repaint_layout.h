#pragma once

#include <QPlainTextDocumentLayout>

namespace ks {

// The plain-text layout of a code block's editor. Qt's own layout asks the editor to repaint
// everything whenever a change spans more than one line, which is most of the steps of a
// streamed code block (a step brings a line feed, and the highlighter then re-marks the
// lines around it). A change never moves the lines above it, so this layout asks for the
// changed line and those below it only.
class TailRepaintLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;
};

}  // namespace ks
