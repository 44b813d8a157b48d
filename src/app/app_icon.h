#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <future>
#include <vector>

namespace ks {

// Every image an icon file holds (an .ico holds one per size), in the file's order; none
// when it cannot be read. Safe on any thread.
std::vector<QImage> ReadIconImages(const QString& path);

// The window icon from those images. GUI thread only.
QIcon IconFromImages(const std::vector<QImage>& images);

// Reading the program's icon loads Qt's image-format plugins, which takes a few milliseconds
// of the start: it is read on a thread of its own while the rest of the start goes on.
std::future<std::vector<QImage>> ReadIconImagesAside(const QString& path);

}  // namespace ks
