#include "render/code_font.h"

#include <QStringList>

namespace ks {

QFont CodeFont() {
  QFont font;
  // The last family covers Chinese comments and cells when no monospaced CJK font exists.
  font.setFamilies({"Consolas", "Cascadia Mono", "DejaVu Sans Mono", "Microsoft YaHei UI"});
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setFixedPitch(true);
  font.setPointSizeF(10.0);
  return font;
}

}  // namespace ks
