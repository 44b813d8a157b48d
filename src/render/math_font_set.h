#pragma once

#include <QRawFont>
#include <QString>
#include <array>
#include <map>
#include <vector>

#include "math/math_fonts.h"

namespace ks {

// The formula fonts, read from the system's font folder the first time a formula is drawn
// (so start-up never waits for them) and registered with the font database. Without them
// formulas are shown as their source.
class MathFontSet {
 public:
  // The set of the running program, loaded on the first call.
  static MathFontSet& Shared();

  // Loads the fonts of `folder`; an empty or unreadable folder leaves the set unloaded.
  explicit MathFontSet(const QString& folder);

  // Whether every font a formula needs was read.
  bool Loaded() const { return loaded_; }
  // The font's family name as the font database knows it; empty when it was not loaded.
  QString Family(MathFont font) const;
  // The font at a pixel size, for drawing glyphs at their exact positions; invalid when the
  // font was not loaded.
  const QRawFont& Raw(MathFont font, double pixelSize);

 private:
  static constexpr int kFonts = static_cast<int>(MathFont::Fallback);
  std::array<QByteArray, kFonts> data_;
  std::array<QString, kFonts> families_;
  std::map<std::pair<int, int>, QRawFont> sized_;  // (font, size in 1/16 px)
  QRawFont invalid_;
  bool loaded_ = false;
};

}  // namespace ks
