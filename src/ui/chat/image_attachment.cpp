/*
 * Turns a picture file or an in-memory image into the bytes and Base64 record a chat message
 * carries. EncodeImageAttachment reads and decodes the file, then leaves scaling and compression
 * to EncodeImageBytes.
 */
#include "ui/chat/image_attachment.h"

#include <QBuffer>
#include <QFileInfo>

#include "util/regular_file.h"
#include "util/text.h"

namespace ks {

bool IsImagePath(const QString& path) {
  static const QStringList kSuffixes = {"png", "jpg", "jpeg", "webp", "bmp", "gif"};
  return kSuffixes.contains(QFileInfo(path).suffix().toLower());
}

QByteArray EncodeImageBytes(const QImage& image, QImage* scaled) {
  QImage picture = image;
  // Only shrinks: 4000x3000 becomes 1280x960, while 800x600 keeps its size.
  if (picture.width() > kMaxImageSide || picture.height() > kMaxImageSide) {
    picture = picture.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPEG", 88)) {
    bytes.clear();
    // A failed JPEG attempt may have moved the write position; PNG must start at byte 0 of the
    // emptied array.
    buffer.seek(0);
    picture.save(&buffer, "PNG");
  }
  if (scaled) *scaled = picture;
  return bytes;
}

bool EncodeImageAttachment(const QString& path, ImageAttachment& out) {
  // Read as bytes first: a FIFO or a device named like a picture would make an image
  // reader wait or read without end.
  std::string bytes;
  if (!ReadRegularFile(Utf8ToWide(path.toStdString()), bytes, kMaxImageFileBytes)) return false;
  // The format is detected from the content, so a PNG named .jpg still decodes.
  const QImage image = QImage::fromData(QByteArray::fromStdString(bytes));
  if (image.isNull()) return false;
  QImage scaled;
  const QByteArray encoded = EncodeImageBytes(image, &scaled);
  // `out` is first written here, so a false return leaves it untouched.
  out.name = QFileInfo(path).fileName().toStdString();
  out.b64 = encoded.toBase64().toStdString();
  out.path = Utf8ToWide(QFileInfo(path).absoluteFilePath().toStdString());
  out.width = scaled.width();
  out.height = scaled.height();
  return true;
}

}  // namespace ks
