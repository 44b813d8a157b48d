#pragma once

#include <QString>

namespace ks {

// The rich text of the about box; `dataFolder` is where config.json and chats/ live.
QString AboutRichText(const QString& dataFolder);

// The program's data folder as the user should see it, for the about box.
QString DisplayedDataFolder();

}  // namespace ks
