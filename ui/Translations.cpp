#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "kit/Translate.h"

namespace ui {

QStringList translationFolders(const QString& programFolder) {
    return {programFolder + "/translations", QDir::cleanPath(programFolder + "/../share/corvane/translations")};
}

QString installTranslations(const QString& programFolder, const QLocale& locale) {
    // Owned by the application, which removes them as it goes.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    QString found;
    auto* own = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : translationFolders(programFolder)) {
        if (own->load(locale, "corvane", "_", folder)) {
            QCoreApplication::installTranslator(own);
            found = folder;
            break;
        }
    }
    kit::setTranslator(
        [](const char* context, const char* text) { return QCoreApplication::translate(context, text).toStdString(); });
    return found;
}

}  // namespace ui
