// The program's icon is read on a thread of its own at start-up; it must come out as the
// same icon Qt would load from the file itself.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>

#include "app/app_icon.h"
#include "resources/assets.h"

namespace ks {
namespace {

QImage Pixels(const QIcon& icon, const QSize& size) {
  return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(AppIcon, TheIconReadAsideHoldsEverySizeOfTheFile) {
  EnsureAssets();
  const QIcon direct(":/assets/Kestrane.ico");
  const QIcon aside = IconFromImages(ReadIconImagesAside(":/assets/Kestrane.ico").get());
  ASSERT_GT(direct.availableSizes().size(), 1) << "the file holds several sizes";
  EXPECT_EQ(aside.availableSizes(), direct.availableSizes());
  for (const QSize& size : direct.availableSizes()) {
    EXPECT_EQ(Pixels(aside, size), Pixels(direct, size)) << size.width() << "x" << size.height();
  }
}

TEST(AppIcon, AFileThatCannotBeReadGivesNoIcon) {
  EXPECT_TRUE(ReadIconImages(":/assets/missing.ico").empty());
  EXPECT_TRUE(IconFromImages({}).isNull());
}

}  // namespace
}  // namespace ks
