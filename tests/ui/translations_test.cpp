// The window's own texts in the locale's language, from the translations the
// build puts beside the program, and Qt's dialogs in it too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <string>

#include "kit/Controls.h"
#include "kit/Translate.h"
#include "player/shell/Settings.h"
#include "player/transport/Refusal.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Fixtures.h"
#include "ui/QtFileChooser.h"
#include "ui/Translations.h"
#include "ui/Views.h"

namespace {

struct LanguageCase {
    const char* name;
    const char* locale;
    bool translated;        // the program's translation is found
    const char* message;    // a message the player composes, a reason in it
    const char* tooltip;    // the PLAY button's
    const char* saveTitle;  // the Save dialog's title
    const char* qtCancel;   // Qt's own text for Cancel, when Qt's translations are installed
};
std::string caseName(const LanguageCase& c) { return c.name; }
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << caseName(c); }

const LanguageCase kLanguages[] = {
    {"German", "de_DE", true, "Die Einstellungen konnten nicht in /x/TP.inf gespeichert werden: ein Ordner.",
     "Abspielen", "Speichern unter", "Abbrechen"},
    {"BrazilianPortuguese", "pt_BR", true, "As configurações não puderam ser salvas em /x/TP.inf: uma pasta.", "Tocar",
     "Salvar como", "Cancelar"},
    // No translation for the language: English stands.
    {"English", "en_GB", false, "The settings could not be saved to /x/TP.inf: a folder.", "Play", "Save As", "Cancel"},
};

class Languages : public ::testing::TestWithParam<LanguageCase> {
protected:
    void TearDown() override {
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        kit::setTranslator({});
    }
};

TEST_P(Languages, TheWindowsTextsComeInTheLocalesLanguage) {
    const LanguageCase& c = GetParam();
    const QString found = ui::installTranslations(CORVANE_PROGRAM_FOLDER, QLocale(c.locale));
    EXPECT_EQ(!found.isEmpty(), c.translated) << found.toStdString();

    fixtures::TempDir dir;
    const std::string why = player::fileProblem(dir.path());
    EXPECT_EQ(player::settingsNotSavedText("/x/TP.inf", player::SaveResult{false, why}), c.message);

    kit::CommandButton play("PLAY", {0, 0, 10, 10});
    play.setToolTip(" Play ");
    EXPECT_EQ(ui::shownToolTip(play).toStdString(), c.tooltip);

    QString title;
    QTimer::singleShot(50, [&] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            dlg->reject();
        }
    });
    ui::QtFileChooser chooser;
    chooser.choose({true, false, dir.path(), "Lists|*.m3l"});
    EXPECT_EQ(title.toStdString(), c.saveTitle);

    QTranslator qtbase;
    const bool qtTranslated =
        qtbase.load(QLocale(c.locale), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (c.translated && !qtTranslated) GTEST_SKIP() << "Qt's translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.qtCancel);
}

INSTANTIATE_TEST_SUITE_P(Table, Languages, ::testing::ValuesIn(kLanguages), fixtures::ByCaseName());

// What the installed program looks in: its build folder first, then the share folder beside its bin.
TEST(Translations, AreLookedForBesideTheProgramThenInItsShareFolder) {
    EXPECT_EQ(ui::translationFolders("/usr/bin"),
              (QStringList{"/usr/bin/translations", "/usr/share/corvane/translations"}));
}

TEST(Translations, ArgumentsTakeTheirPlacesInTheTranslatedOrder) {
    EXPECT_EQ(kit::withArgs("%2 before %1", {"a", "b"}), "b before a");
    EXPECT_EQ(kit::withArgs("%1 holds %2", {"%2", "x"}), "%2 holds x") << "an argument is not replaced in turn";
    EXPECT_EQ(kit::withArgs("100% of %1, %3 stays", {"it"}), "100% of it, %3 stays");
}

}  // namespace
