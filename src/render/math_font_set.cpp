/*
 * Loads the formula font files once per set and hands out fonts by family name or as raw fonts at
 * a given size. Loading keeps each file's bytes, from which Raw later builds and caches one font
 * per size.
 */
#include "render/math_font_set.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <cmath>

#include "math/math_font_files.h"

namespace ks {

MathFontSet& MathFontSet::Shared() {
  static MathFontSet set(QString::fromStdString(FindMathFontFolder()));
  return set;
}

MathFontSet::MathFontSet(const QString& folder) {
  if (folder.isEmpty()) return;
  bool all = true;
  for (int i = 0; i < kFonts; ++i) {
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(MathFontFileName(static_cast<MathFont>(i))));
    if (!file.open(QIODevice::ReadOnly)) {
      // The loop goes on, so the other fonts stay usable, but one failure leaves Loaded() false.
      all = false;
      continue;
    }
    data_[i] = file.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(data_[i]);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
      data_[i].clear();
      all = false;
      continue;
    }
    families_[i] = families.front();
  }
  loaded_ = all;
}

QString MathFontSet::Family(MathFont font) const {
  const int i = static_cast<int>(font);
  return i < kFonts ? families_[i] : QString();
}

const QRawFont& MathFontSet::Raw(MathFont font, double pixelSize) {
  const int i = static_cast<int>(font);
  if (i >= kFonts || data_[i].isEmpty() || !(pixelSize > 0)) return invalid_;
  // Sizes are rounded to 1/16 px so that near-equal ones share an entry: 16.03 gives 256 and so
  // 16.0.
  const int sixteenths = static_cast<int>(std::lround(pixelSize * 16));
  const auto key = std::make_pair(i, sixteenths);
  auto it = sized_.find(key);
  if (it == sized_.end()) {
    it = sized_.emplace(key, QRawFont(data_[i], sixteenths / 16.0, QFont::PreferNoHinting)).first;
  }
  // Map nodes do not move, so the reference stays valid after later insertions.
  return it->second;
}

}  // namespace ks
