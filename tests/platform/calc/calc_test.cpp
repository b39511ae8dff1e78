#include "platform/calc/calc.h"
#include "support/locale.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <numbers>

extern char** environ;

namespace {

struct Case {
    const char* script;
    double value;
};

TEST(Calc, EvaluatesArithmetic) {
    const Case cases[] = {
        {"3 + 4;", 7.0},
        {"3+4", 7.0},
        {"2 * (3 + 4) ^ 2;", 98.0},
        {"-2^2;", -4.0},  // the parser's precedence: minus binds last
        {"10 / 4;", 2.5},
        {"-(1.5);", -1.5},
        {"pi;", std::numbers::pi},
        {"sin(pi / 2) + sqrt(16) + abs(-2);", 7.0},
        {"atan(1) * 4;", std::numbers::pi},
        {"3.550417e+01;", 35.50417},
        {"3.000000e+00+4.000000e+00;", 7.0},
        {"-1.050000e+01+2.025000e+01;", 9.75},
        {"45.000000000000;", 45.0},
        {"  12 ;  ", 12.0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_NE(vqsMacroGetScriptValueReal(c.script, &v), 0) << c.script;
        EXPECT_NEAR(v, c.value, 1e-12) << c.script;
    }
}

TEST(Calc, RefusesWhatIsNoNumber) {
    for (const char* script : {"", ";", "  ;", "3 +;", "(1", "x + 1;", "1,2;", "1/0;", "sqrt(-1);", "3;;", "1;2"}) {
        double v = -99;
        EXPECT_EQ(vqsMacroGetScriptValueReal(script, &v), 0) << script;
        EXPECT_EQ(v, -99) << "written on failure: " << script;
    }
    double v = 0;
    EXPECT_EQ(vqsMacroGetScriptValueReal(nullptr, &v), 0);
    EXPECT_EQ(vqsMacroGetScriptValueReal("1;", nullptr), 0);
}

// A user locale with a decimal comma must not change how numbers read (the
// locale made with localedef when the system has none).
TEST(Calc, NumbersReadInTheCLocaleWhateverTheLocale) {
    ASSERT_TRUE(tw::testing::SetCommaLocale(LC_ALL)) << "no de_DE.UTF-8 locale and localedef could not make one";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");  // the comma locale is really in force
    double v = 0;
    EXPECT_NE(vqsMacroGetScriptValueReal("1.5 * 2;", &v), 0);
    EXPECT_EQ(v, 3.0);
    v = 0;
    EXPECT_NE(vqsMacroGetScriptValueReal("0.25 + 1e1;", &v), 0);
    EXPECT_EQ(v, 10.25);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
