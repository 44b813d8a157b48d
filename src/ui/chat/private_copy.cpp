/*
 * Wraps the private temporary file helpers, which take std::string, for callers with Qt strings
 * and byte arrays, and looks up the temporary folder for them.
 */
#include "ui/chat/private_copy.h"

#include <QStandardPaths>

#include "util/private_temp.h"

namespace ks {

QString PrivateTempFolder(std::string (*folderIn)(const std::string& tempRoot)) {
  const QString tmp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return QString::fromStdString(folderIn(tmp.toStdString()));
}

bool WritePrivateCopy(const QString& path, const QByteArray& bytes) {
  return WriteNewPrivateFile(path.toStdString(), bytes.toStdString());
}

}  // namespace ks
