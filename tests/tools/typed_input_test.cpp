#include "tools/typed_input.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/tool_services.h"

namespace tw::tools {
namespace {

// The text after its groups and ratio are replaced.
TEST(TypedInput, GroupsAndRatiosBecomeNumberTexts) {
    const struct {
        const char* typed;
        const char* prepared;
    } cases[] = {
        {"35 30 15", "3.550417e+01"},
        {"3 + 4", "3.000000e+00+4.000000e+00"},
        {"-10 30", "-1.050000e+01"},
        {"-10 30 + 20 15", "-1.050000e+01+2.025000e+01"},
        {"   12", "12"},
        {"1:1", "45.000000000000"},
        {"1:2", "63.434948822922"},
        {"1 : 2", "63.434948822922"},
        {"-1:1", "-45.000000000000"},
        // A minus between two numbers stays the operator before the group.
        {"10-20 30", "10-2.050000e+01"},
        {"1 2-3 4", "1.033333e+00-3.066667e+00"},
        // Blanks beside no number only separate.
        {"pi * 2", "pi*2.000000e+00"},
        {"sin (1)", "sin(1)"},
        {"- 10 30", "-1.050000e+01"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> got = PrepareNumberText(c.typed);
        ASSERT_TRUE(got.has_value()) << c.typed;
        EXPECT_EQ(*got, c.prepared) << c.typed;
    }
    for (const char* refused : {"", "   ", "1 2 3 4", "1 2 3 +4", "x:1", "1:", "0:0"})
        EXPECT_FALSE(PrepareNumberText(refused).has_value()) << refused;
}

TEST(TypedInput, PointsAndValues) {
    const struct {
        const char* typed;
        bool point;
        int code;
        double first, second;
    } cases[] = {
        {"", true, kInputEmpty, 0, 0},
        {"", false, kInputEmpty, 0, 0},
        {"10", true, kInputPointFormat, 0, 0},
        {"5,", true, kInputExpression, 0, 0},
        {",5", true, kInputExpression, 0, 0},
        {"1,2,3", true, kInputOk, 1, 2},
        {"10,20", true, kInputOk, 10, 20},
        {"3 + 4, 2 * 3", true, kInputOk, 7, 6},
        {"1:1, 1:2", true, kInputOk, 45.0, 63.434948822922},
        {"-10 30", false, kInputOk, -10.5, 0},
        {"-10 30 + 20 15", false, kInputOk, 9.75, 0},
        {"35 30 15", false, kInputOk, 35.50417, 0},
        {"3 + 4", false, kInputOk, 7, 0},
        {"1:1", false, kInputOk, 45.0, 0},
        {"1:2", false, kInputOk, 63.434948822922, 0},
        {"1 2 3 4", false, kInputExpression, 0, 0},
        {"1 2 3 4", true, kInputPointFormat, 0, 0},
        {"1 2 3 4,5", true, kInputExpression, 0, 0},
        {"abc", false, kInputExpression, 0, 0},
    };
    for (const auto& c : cases) {
        double out[2] = {-1, -1};
        const int code = c.point ? ParsePointText(c.typed, out) : ParseValueText(c.typed, out[0]);
        EXPECT_EQ(code, c.code) << '"' << c.typed << '"';
        if (code != kInputOk) continue;
        EXPECT_NEAR(out[0], c.first, 1e-9) << c.typed;
        if (c.point) {
            EXPECT_NEAR(out[1], c.second, 1e-9) << c.typed;
        }
    }
}

// Each "1 2" group grows from 3 to 12 characters: 251 typed characters
// become 818 before they are evaluated.
TEST(TypedInput, LongInputOfManyGroupsEvaluatesWhole) {
    std::string typed = "1 2";
    for (int i = 1; i < 63; ++i) typed += "+1 2";
    ASSERT_EQ(typed.size(), 251u);
    const std::optional<std::string> prepared = PrepareNumberText(typed);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->size(), 63u * 12 + 62);
    double v = 0;
    EXPECT_EQ(ParseValueText(typed, v), kInputOk);
    EXPECT_NEAR(v, 65.099979, 1e-9);
}

}  // namespace
}  // namespace tw::tools
