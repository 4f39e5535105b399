// Qt's own translations for the window's language (see toolkittranslations.h).
#include "toolkittranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace norvane {

void UseToolkitTranslations(bool russian) {
  static QTranslator* installed = nullptr;
  if (russian == (installed != nullptr)) return;
  if (!russian) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
    return;
  }
  auto* translator = new QTranslator();
  if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    installed = translator;
  } else {
    delete translator;  // the system has none: Qt's own texts stay
  }
}

}  // namespace norvane
