#pragma once

class QCoreApplication;

namespace ks {

// Installs Qt's own Chinese texts (standard buttons, file dialogs, the edit context menus)
// on `app`, so they speak the same language as the rest of the program. A system without
// the translation files keeps Qt's English texts. Returns whether they were found.
bool InstallQtChineseTranslations(QCoreApplication& app);

}  // namespace ks
