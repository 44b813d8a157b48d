// Marks of a search in a bubble's blocks.
#include <QPlainTextEdit>

#include "render/auto_height_browser.h"
#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/search_marks.h"
#include "render/text_block.h"

namespace ks {

// Each text or code block searches its own document, so a match never spans two blocks; other
// kinds of block, such as tables, add nothing to the count.
int MessageBubble::MarkText(const QString& text) {
  int marked = 0;
  for (MdBlockWidget* block : blocks_) {
    if (auto* prose = dynamic_cast<TextBlock*>(block)) {
      marked += MarkSearchMatches(prose->Browser(), text);
    } else if (auto* code = dynamic_cast<CodeBlock*>(block)) {
      marked += MarkSearchMatches(code->Editor(), text);
    }
  }
  return marked;
}

QRect MessageBubble::FirstMarkRect() const {
  for (MdBlockWidget* block : blocks_) {
    QWidget* viewport = nullptr;
    QRect mark;
    if (auto* prose = dynamic_cast<TextBlock*>(block)) {
      mark = FirstSearchMark(prose->Browser());
      viewport = prose->Browser()->viewport();
    } else if (auto* code = dynamic_cast<CodeBlock*>(block)) {
      mark = FirstSearchMark(code->Editor());
      viewport = code->Editor()->viewport();
    }
    // A block that is neither text nor code leaves both variables null, so the viewport is used
    // only where one was set. A mark at (5, 10) in a viewport at (12, 40) of the bubble becomes
    // (17, 50).
    if (!mark.isNull()) return mark.translated(viewport->mapTo(this, QPoint(0, 0)));
  }
  return QRect();
}

}  // namespace ks
