#include "ui/chat/private_copy.h"

#include <QStandardPaths>

#include "util/private_temp.h"

namespace ks {

QString PrivateTempFolder(const QString& name) {
  const QString tmp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return QString::fromStdString(PrivateFolderIn(tmp.toStdString(), name.toStdString()));
}

bool WritePrivateCopy(const QString& path, const QByteArray& bytes) {
  return WriteNewPrivateFile(path.toStdString(), bytes.toStdString());
}

}  // namespace ks
