#include "ui/QtFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace ui {

QStringList QtFileChooser::nameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == "*.*") p = "*";  // every file, with or without a dot
            if (!p.isEmpty()) patterns << p;
        }
        if (patterns.isEmpty()) patterns << "*";
        out << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return out;
}

std::vector<std::string> QtFileChooser::choose(const Request& r) {
    QFileDialog dlg(QApplication::activeWindow(), r.save ? "Save As" : "Open");
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile
                           : (r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    QStringList filters = nameFilters(r.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    // Windows names match patterns without regard to case: x.MP3 is an mp3 too.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    // A playlist saved as "party" becomes party.m3l, as the filter asks.
    if (r.save && !filters.isEmpty()) {
        QString first = filters.first().section('(', 1).section(')', 0, 0).section(' ', 0, 0);
        if (first.startsWith("*.") && first.size() > 2 && first.indexOf('*', 1) < 0) dlg.setDefaultSuffix(first.mid(2));
    }
    QString dir = QString::fromStdString(r.initDir);
    if (!dir.isEmpty() && QDir(dir).exists()) dlg.setDirectory(dir);
    if (dlg.exec() != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& f : dlg.selectedFiles()) paths.push_back(QDir::fromNativeSeparators(f).toStdString());
    return paths;
}

}  // namespace ui
