#pragma once
// Names for the rows of parameterised tests, so a failure says which case it
// was and the log reads as a table. Letters, digits and underscores only.
#include <cmath>
#include <cstdio>
#include <string>

namespace fixtures {

// 440 -> "440", 2.5 -> "2_5", -20 -> "Minus20".
inline std::string numberName(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", std::fabs(v));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    for (char& c : s)
        if (c == '.') c = '_';
    return (v < 0 ? "Minus" : "") + s;
}

// 10 -> "Plus10", -20 -> "Minus20", 0 -> "Zero".
inline std::string signedName(double v) {
    if (v == 0) return "Zero";
    return (v > 0 ? "Plus" : "") + numberName(v);
}

}  // namespace fixtures
