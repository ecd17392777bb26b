/*
 * Runs a Qt file dialog and returns the chosen paths, or an empty list when it is cancelled. The
 * request's filter string, with descriptions and patterns alternating between bars, supplies the
 * dialog's name filters and, when saving, the default suffix.
 */
#include "ui/QtFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace ui {

QStringList QtFileChooser::nameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Fields are taken in pairs, so a last description without patterns is dropped: "A|*.x|B"
    // gives one filter, and an empty string none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == "*.*") p = "*";  // every file, with or without a dot
            if (!p.isEmpty()) patterns << p;
        }
        // A pair whose patterns are all blank still gets an entry, matching every file.
        if (patterns.isEmpty()) patterns << "*";
        out << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return out;
}

QString QtFileChooser::defaultSuffix(const std::string& filter) {
    // From the pattern, never the description: its parentheses ("(M3L)") are text.
    QStringList parts = QString::fromStdString(filter).split('|');
    if (parts.size() < 2) return {};
    QString first = parts[1].section(';', 0, 0).trimmed();
    if (!first.startsWith("*.") || first.size() <= 2) return {};
    QString ext = first.mid(2);
    // A suffix must be literal: "*.*" passes the test above but is refused here, while "*.tar.gz"
    // gives "tar.gz".
    if (ext.contains('*') || ext.contains('?') || ext.contains('[')) return {};
    return ext;
}

std::vector<std::string> QtFileChooser::choose(const Request& r) {
    QFileDialog dlg(QApplication::activeWindow(), r.save ? QCoreApplication::translate("File dialog", "Save As")
                                                         : QCoreApplication::translate("File dialog", "Open"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // multiSelect counts only when opening; a save may name a file that does not exist yet.
    dlg.setFileMode(r.save ? QFileDialog::AnyFile
                           : (r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    QStringList filters = nameFilters(r.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    // Windows names match patterns without regard to case: x.MP3 is an mp3 too.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    // A playlist saved as "party" becomes party.m3l, as the filter asks.
    if (r.save) dlg.setDefaultSuffix(defaultSuffix(r.filter));
    QString dir = QString::fromStdString(r.initDir);
    // A start folder that no longer exists is ignored, and the dialog keeps its own.
    if (!dir.isEmpty() && QDir(dir).exists()) dlg.setDirectory(dir);
    if (dlg.exec() != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& f : dlg.selectedFiles()) paths.push_back(QDir::fromNativeSeparators(f).toStdString());
    return paths;
}

}  // namespace ui
