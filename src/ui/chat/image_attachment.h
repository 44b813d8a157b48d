#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

#include "conversation/chat_message.h"

namespace ks {

// Longer side of an attached image after scaling.
constexpr int kMaxImageSide = 1280;

// Largest picture file read for attaching; a bigger one is attached as a plain file.
constexpr std::uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;

// True for the suffixes the chat sends as pictures (png, jpg, jpeg, webp, bmp, gif; any case).
bool IsImagePath(const QString& path);

// Scales the picture to at most 1280 px on its longer side and encodes it as JPEG at
// quality 88 (PNG when JPEG fails). Returns the bytes; `scaled` receives the picture sent.
QByteArray EncodeImageBytes(const QImage& image, QImage* scaled = nullptr);

// The stored form of an image file: name, Base64 of the encoded bytes, path, pixel size.
// False when the file cannot be decoded as an image.
bool EncodeImageAttachment(const QString& path, ImageAttachment& out);

}  // namespace ks
