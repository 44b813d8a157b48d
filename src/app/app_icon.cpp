/*
 * Decodes the images of an icon file, on the calling thread or through std::async, and turns them
 * into a QIcon in a separate step, because QPixmap belongs to the GUI thread.
 */
#include "app/app_icon.h"

#include <QImageReader>
#include <QPixmap>

namespace ks {

std::vector<QImage> ReadIconImages(const QString& path) {
  std::vector<QImage> images;
  QImageReader reader(path);
  const int count = reader.imageCount();
  // A count of 0 or less still gets one read, without a jump.
  for (int i = 0; i < std::max(count, 1); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage image;
    if (!reader.read(&image)) break;
    images.push_back(std::move(image));
  }
  return images;
}

QIcon IconFromImages(const std::vector<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

std::future<std::vector<QImage>> ReadIconImagesAside(const QString& path) {
  return std::async(std::launch::async, [path] { return ReadIconImages(path); });
}

}  // namespace ks
