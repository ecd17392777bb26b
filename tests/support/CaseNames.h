#pragma once
// Names for the rows of parameterised tests, so a failure says which case it
// was and the log reads as a table. Letters, digits and underscores only.
//
// gtest and ctest also print each row's parameter (`# GetParam() = ...` in
// the listings, the failure's header) and show the raw bytes of a type they
// cannot print. A case type names itself once, beside it, for both:
//   std::string caseName(const StopCase& c) { ... }
//   void PrintTo(const StopCase& c, std::ostream* os) { *os << caseName(c); }
//   INSTANTIATE_TEST_SUITE_P(Buffers, LiveStop, ::testing::Values(...), fixtures::ByCaseName());
// A case with a name of its own prints it: `*os << c.name`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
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

// The name generator for a case type with a caseName() of its own.
struct ByCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param);
    }
};

}  // namespace fixtures
