#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace ks {

// Pictures land in the shared temporary folder, where other users could read them or have
// put something in their place: only a folder of this user's own there is used, the one
// `folderIn` names under the temporary folder (PastedImagesDir, ReopenedAttachmentsDir).
// Empty when there is none.
QString PrivateTempFolder(std::string (*folderIn)(const std::string& tempRoot));

// Writes `bytes` to a new file only this user can read (see WriteNewPrivateFile).
bool WritePrivateCopy(const QString& path, const QByteArray& bytes);

}  // namespace ks
