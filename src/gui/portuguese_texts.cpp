/*
 * Makes Brazilian Portuguese the default locale and installs Qt's base translation for it from
 * Qt's translations folder.
 */
#include "gui/portuguese_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace gui {

void UsePortugueseTexts() {
    constexpr const char* kName = "qtbase_pt_BR";
    auto* application = QCoreApplication::instance();
    // The named child exists only after a successful load, so later calls return here instead of
    // installing a second translator.
    if (application->findChild<QTranslator*>(kName)) return;
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brazil);
    auto* translator = new QTranslator(application);
    translator->setObjectName(kName);
    if (translator->load(brazil, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace gui
