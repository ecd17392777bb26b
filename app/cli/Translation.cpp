/*
 * Finds the program's folder through the kernel's link to the executable and makes the first
 * translation that loads from the candidate folders the source of kit::translate's words. The
 * translator and its lock are static, so the installed function can use them after
 * installTranslation has returned.
 */
#include "app/cli/Translation.h"

#include <unistd.h>

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <climits>
#include <memory>
#include <mutex>

#include "kit/Translate.h"

namespace cli {

std::string programFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // "/usr/bin/corvane" gives "/usr/bin"; a program directly under the root gives "/", not an
    // empty string.
    return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

void installTranslation(const std::string& programFolder) {
    // Kept for the process's life: the translator reads it until exit.
    static std::unique_ptr<QTranslator> own;
    static std::mutex lock;
    auto t = std::make_unique<QTranslator>();
    bool found = false;
    for (const std::string& folder : kit::translationFolders(programFolder))
        if ((found = t->load(QLocale::system(), "corvane", "_", QString::fromStdString(folder)))) break;
    if (!found) return;
    own = std::move(t);
    // The probe's workers word their refusals too; a QTranslator is only reentrant.
    kit::setTranslator([](const char* context, const char* text) {
        std::lock_guard<std::mutex> hold(lock);
        const QString s = own->translate(context, text);
        // An empty result means no translation was found, so the English text stands.
        return s.isEmpty() ? std::string(text) : s.toStdString();
    });
}

}  // namespace cli
