#pragma once
// The window's texts in the user's language (LANG, LC_MESSAGES, LANGUAGE, as
// Qt reads them): the program's own translation and Qt's for its dialogs.
#include <QLocale>
#include <QString>
#include <QStringList>

namespace ui {

// Where the program's .qm files are looked for: beside a program run from its
// build folder, then where an installed one keeps them.
QStringList translationFolders(const QString& programFolder);

// Installs both translations for the locale (either may be missing: English
// then stands) and routes the player's texts through them. Window's thread,
// after the application object exists and before any text is shown.
// Returns the folder the program's translation came from, empty when none.
QString installTranslations(const QString& programFolder, const QLocale& locale = QLocale::system());

}  // namespace ui
