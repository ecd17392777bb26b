#pragma once
// The program's own words in the user's language. The window installs a
// translator (Qt's, with the translations the build makes); without one
// (tests, corvane-mix) the English text stands.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Marks a text kept as it is and translated where it is shown.
#define KIT_TRANSLATE_NOOP(context, text) text

namespace kit {

using Translator = std::function<std::string(const char* context, const char* text)>;

// Window's thread only, before any other thread starts and anything is translated.
void setTranslator(Translator t);

// The text in the user's language; context and text are the translation's key.
// Any thread (the probe workers word their refusals with it): the translator
// is only read once installed, and Qt's translate is thread-safe.
std::string translate(const char* context, const char* text);

// Where the program's translations (.qm files) are looked for: beside a
// program run from its build folder, then where an installed one keeps them.
std::vector<std::string> translationFolders(const std::string& programFolder);

// The text with %1, %2, ... replaced by the arguments in order (a translation
// may put them in another order). A %n with no argument stays as it is.
std::string withArgs(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace kit
