#pragma once
// The command line's words in the user's language before there is a window
// (and in corvane-mix, which has none): the program's own translation read
// with Qt Core alone, for the locale Qt reads from LC_ALL, LC_MESSAGES, LANG
// and LANGUAGE. The window installs its own once Qt runs.
#include <string>

namespace cli {

// The folder of the running program (/proc/self/exe); "." when unknown.
std::string programFolder();

// Routes kit::translate through the program's translation found beside the
// program or where an installed one keeps it; without one English stands.
// Main thread, before any other thread starts.
void installTranslation(const std::string& programFolder);

}  // namespace cli
