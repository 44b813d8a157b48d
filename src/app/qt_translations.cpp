#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ks {

bool InstallQtChineseTranslations(QCoreApplication& app) {
  // The program's own texts are fixed Chinese whatever the system locale says; Qt's must
  // match them, so the catalogue is chosen by name rather than by locale.
  auto* translator = new QTranslator(&app);
  if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace ks
