/*
 * Loads Qt's own translation and the program's for one locale and installs those that load. It
 * then gives kit a function that looks texts up through QCoreApplication, so texts asked for
 * through kit pass through the same installed translators.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "kit/Translate.h"

namespace ui {

QStringList translationFolders(const QString& programFolder) {
    QStringList folders;
    for (const std::string& f : kit::translationFolders(programFolder.toStdString()))
        folders << QString::fromStdString(f);
    return folders;
}

QString installTranslations(const QString& programFolder, const QLocale& locale) {
    // Owned by the application, which removes them as it goes.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    QString found;
    // Installed after Qt's, so Qt searches it first.
    auto* own = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : translationFolders(programFolder)) {
        if (own->load(locale, "corvane", "_", folder)) {
            QCoreApplication::installTranslator(own);
            found = folder;
            break;
        }
    }
    // Set even when neither file loaded: translate then hands back the source text unchanged.
    kit::setTranslator(
        [](const char* context, const char* text) { return QCoreApplication::translate(context, text).toStdString(); });
    return found;
}

}  // namespace ui
