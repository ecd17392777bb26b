// The data files' texts (desktop entry, metainfo, manual pages) through the
// program's translations: `texts` lists them for lupdate, `merge` writes the
// files with each translation beside the English text.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTranslator>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// These strings are the translation contexts. The texts command writes them into its list and the
// merge command looks translations up under them, so changing one orphans the translations stored
// under the old name.
const char* const kDesktop = "Desktop entry";
const char* const kMetainfo = "Metainfo";
const char* const kManual = "Manual page";
// Matches one line at a time. The equals sign must follow the key directly, so a line that already
// has a language, such as Comment[de]=, is left out.
const QRegularExpression kDesktopKey("^(GenericName|Comment)=(.*)$");
// The back reference closes the element with the tag that opened it, and a text may span several
// lines. An opening tag with attributes does not match.
const QRegularExpression kMetaElement("<(summary|p|li)>(.*?)</\\1>", QRegularExpression::DotMatchesEverythingOption);
// The NAME section's one line: "name \- what it is".
const QRegularExpression kManName("(\\.SH NAME\\n[^\\n]*?\\\\- )([^\\n]+)");

struct Text {
    const char* context;
    QString text;
};

// An unreadable file ends the program with status 1, so callers need no error path; an empty
// string means the file was empty.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "datatexts: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(f.readAll());
}

void writeAll(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "datatexts: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Turns element content into the lookup key: a wrapped paragraph becomes one line with single
// blanks. The ampersand is decoded last, otherwise &amp;lt; would end up as < instead of &lt;.
QString xmlText(const QString& s) {
    QString t = s.simplified();
    t.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    return t;
}
// The result is used as element content and never inside an attribute, so double quotes can stay
// as they are.
QString xmlEscaped(const QString& s) { return s.toHtmlEscaped().replace("&quot;", "\""); }

// The texts collected here are the keys that the merge functions look up later, so both sides must
// prepare them alike: desktop and manual texts as captured, metainfo texts through xmlText.
std::vector<Text> textsOf(const QString& desktop, const QString& metainfo, const QStringList& manuals) {
    std::vector<Text> out;
    for (const QString& line : readAll(desktop).split('\n')) {
        auto m = kDesktopKey.match(line);
        if (m.hasMatch()) out.push_back({kDesktop, m.captured(2)});
    }
    for (auto it = kMetaElement.globalMatch(readAll(metainfo)); it.hasNext();)
        out.push_back({kMetainfo, xmlText(it.next().captured(2))});
    for (const QString& page : manuals) {
        auto m = kManName.match(readAll(page));
        if (m.hasMatch()) out.push_back({kManual, m.captured(2)});
    }
    return out;
}

QString cString(const QString& s) {
    QString t = s;
    // Backslashes are doubled first; in the other order the ones added before quotes would be
    // doubled too. Line feeds need no escape, as each collected text is a single line.
    t.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + t + "\"";
}

using Translators = std::map<QString, std::unique_ptr<QTranslator>>;  // by language

// Gives an empty string when the language has no translation for the text; the merge functions
// take that as a sign to write nothing for it.
QString translated(const Translators::value_type& lang, const char* context, const QString& text) {
    const QByteArray key = text.toUtf8();
    return lang.second->translate(context, key.constData());
}

// Keeps every source line and puts the translations right after their English line, in the map's
// order of language codes. Comment=X with de and fr loaded is followed by Comment[de]= and
// Comment[fr]=.
void mergeDesktop(const QString& in, const QString& out, const Translators& langs) {
    QStringList lines;
    for (const QString& line : readAll(in).split('\n')) {
        lines << line;
        auto m = kDesktopKey.match(line);
        if (!m.hasMatch()) continue;
        for (const auto& lang : langs) {
            const QString t = translated(lang, kDesktop, m.captured(2));
            if (!t.isEmpty()) lines << m.captured(1) + "[" + lang.first + "]=" + t;
        }
    }
    writeAll(out, lines.join('\n'));
}

void mergeMetainfo(const QString& in, const QString& out, const Translators& langs) {
    const QString src = readAll(in);
    QString result;
    // End of the source already copied to the result.
    qsizetype at = 0;
    for (auto it = kMetaElement.globalMatch(src); it.hasNext();) {
        auto m = it.next();
        // Copies what lies between the previous element and this one together with the English
        // element itself, so the translations land directly behind it.
        result += src.mid(at, m.capturedEnd() - at);
        at = m.capturedEnd();
        // On the first line no line feed is found, and -1 + 1 gives 0, the start of the file.
        const qsizetype lineStart = src.lastIndexOf('\n', m.capturedStart()) + 1;
        const QString indent = src.mid(lineStart, m.capturedStart() - lineStart);
        const QString tag = m.captured(1);
        for (const auto& lang : langs) {
            const QString t = translated(lang, kMetainfo, xmlText(m.captured(2)));
            if (!t.isEmpty())
                result +=
                    "\n" + indent + "<" + tag + " xml:lang=\"" + lang.first + "\">" + xmlEscaped(t) + "</" + tag + ">";
        }
    }
    // The rest after the last element, or the whole file when nothing matched.
    result += src.mid(at);
    writeAll(out, result);
}

// Writes a whole page per language with only the NAME description replaced. A language without
// that translation gets no page, and neither does any language when the NAME line does not match.
void mergeManual(const QString& in, const QString& outFolder, const Translators& langs) {
    const QString src = readAll(in);
    auto m = kManName.match(src);
    for (const auto& lang : langs) {
        const QString t = m.hasMatch() ? translated(lang, kManual, m.captured(2)) : QString();
        if (t.isEmpty()) continue;
        // Each language starts from a fresh copy, since the captured offsets hold only for the
        // unchanged source.
        QString page = src;
        page.replace(m.capturedStart(2), m.capturedLength(2), t);
        writeAll(outFolder + "/" + lang.first + "/man1/" + QFileInfo(in).fileName(), page);
    }
}

int usage() {
    std::fputs(
        "usage: datatexts texts DESKTOP METAINFO MANPAGE... > texts.cpp\n"
        "       datatexts merge QMFOLDER LANGS DESKTOP METAINFO OUTFOLDER MANPAGE...\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Without the program name, a[0] is the command and the operands follow in the order usage()
    // prints them.
    QStringList a = app.arguments().mid(1);
    if (a.size() >= 3 && a[0] == "texts") {
        QTextStream out(stdout);
        out << "// Made by translations/datatexts from the data files, for lupdate.\n";
        for (const Text& t : textsOf(a[1], a[2], a.mid(3)))
            out << "QT_TRANSLATE_NOOP(\"" << t.context << "\", " << cString(t.text) << ");\n";
        return 0;
    }
    if (a.size() >= 6 && a[0] == "merge") {
        Translators langs;
        for (const QString& lang : a[2].split(',', Qt::SkipEmptyParts)) {
            auto t = std::make_unique<QTranslator>();
            // All languages are loaded before the first file is written, so a missing one stops
            // the run with no output made.
            if (!t->load("corvane_" + lang, a[1])) {
                std::fprintf(stderr, "datatexts: no corvane_%s.qm in %s\n", qPrintable(lang), qPrintable(a[1]));
                return 1;
            }
            langs.emplace(lang, std::move(t));
        }
        const QString outFolder = a[5];
        mergeDesktop(a[3], outFolder + "/" + QFileInfo(a[3]).fileName(), langs);
        mergeMetainfo(a[4], outFolder + "/" + QFileInfo(a[4]).fileName(), langs);
        for (const QString& page : a.mid(6)) mergeManual(page, outFolder + "/man", langs);
        return 0;
    }
    return usage();
}
