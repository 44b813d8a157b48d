#pragma once

#include <QString>

namespace ks {

// The rich text of the about box: the version, what the program is for, how to begin, and
// where the user's data lives; `dataFolder` is where config.json and chats/ are.
QString AboutRichText(const QString& dataFolder);

// The version of this build, as the project declares it ("1.1").
QString ProgramVersion();

// The program's data folder as the user should see it, for the about box.
QString DisplayedDataFolder();

}  // namespace ks
