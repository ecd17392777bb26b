/*
 * Looks up texts through one process-wide translator, lists the folders that hold translations and
 * fills numbered placeholders. While the translator is empty, translate returns the given text;
 * withArgs does no lookup, so a translated text can be passed to it.
 */
#include "kit/Translate.h"

#include <vector>

namespace kit {

namespace {
Translator& installed() {
    static Translator t;
    return t;
}
}  // namespace

void setTranslator(Translator t) { installed() = std::move(t); }

std::string translate(const char* context, const char* text) {
    const Translator& t = installed();
    return t ? t(context, text) : std::string(text);
}

std::vector<std::string> translationFolders(const std::string& programFolder) {
    // The share folder beside bin/, in the form QDir::cleanPath gives it.
    std::string up = programFolder;
    while (up.size() > 1 && up.back() == '/') up.pop_back();
    const size_t slash = up.find_last_of('/');
    // "/opt/app/bin" gives "/opt/app", a bare "bin" gives ".", and "/bin" gives the empty text, so
    // the share path starts with a single slash.
    up = slash == std::string::npos ? "." : slash == 0 ? "" : up.substr(0, slash);
    return {programFolder + "/translations", up + "/share/corvane/translations"};
}

std::string withArgs(std::string_view text, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> given(args);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Placed in one pass, so an argument holding "%2" is never replaced in turn.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // Only one digit is read: "%12" is the first argument followed by "2".
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < given.size()) {
                out += given[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace kit
