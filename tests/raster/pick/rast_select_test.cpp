/*
 * Calls the public pick functions as a client would, with records of doubles, and checks their
 * results, error numbers and error reports. The fixture installs a hook that logs reports and
 * gives each test blank pictures, valid geometry and output records. Bad arguments set an error
 * number and call the hook; a pick that merely finds nothing returns 0 silently. Error number and
 * hook are global to the kit, so they have to be reset between tests and between cases.
 */
#include "raster/pick/rast_select.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pick_fixture.h"

namespace tw::pick {
namespace {

using namespace testing;

struct Reported {
    // The hook is a plain function pointer and can carry no object, so the log is a static shared
    // by all tests.
    static std::vector<std::pair<int, std::string>>& Log() {
        static std::vector<std::pair<int, std::string>> log;
        return log;
    }
    static void Hook(int number, const char* operation) { Log().push_back({number, operation}); }
};

class SelectEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // Left over from an earlier test, an error number would be taken for one raised here.
        rastErrorNumber = 0;
        Reported::Log().clear();
        rastSetErrorHook(&Reported::Hook);
    }
    // Takes the hook out again so that code running after the test does not write into this log.
    void TearDown() override { rastSetErrorHook(nullptr); }

    Pic src = Blank(100, 100), dst = Blank(100, 100);
    gPoint point{50, 50};
    gExtents window{0, 0, 99, 99};
    RastGC gc{1, 1};
    gPoint vertices[2] = {{10, 10}, {90, 90}};
    // The record points at the vertices member instead of holding its own points, so changing
    // vertices changes the polyline.
    gPline pline{{10, 10, 90, 90}, 2, 0, 0, vertices};
    gLine line{50, 10, 50, 90}, fitted{};
    gCirc circle{50, 50, 20}, fitted_circle{};
    gArc arc{50, 50, 20, 0, 3}, fitted_arc{};
    double width = 0;
};

// Each case: the call, and the error and name it must report.
TEST_F(SelectEntries, ArgumentChecksInOrder) {
    TPicture* s = src.get();
    TPicture* d = dst.get();
    struct Case {
        std::function<int()> call;
        int error;
        const char* name;
    };
    // Several cases break more than one rule to fix the order of the checks. Images come first
    // (7), then geometry and output pointers (6), then the drawing context (5). Error 8 comes
    // after the pointers: a line with limits 3 and 0 gives 8, but with a null output as well it
    // gives 6. One of those two limits without the other is refused.
    const std::vector<Case> cases = {
        {[&] { return rastSelectObject(nullptr, d, &point, &window, &gc); }, 7, "rastSelectObject"},
        {[&] { return rastSelectObject(s, nullptr, &point, &window, &gc); }, 7, "rastSelectObject"},
        {[&] { return rastSelectObject(s, d, nullptr, &window, &gc); }, 6, "rastSelectObject"},
        {[&] { return rastSelectObject(s, d, &point, nullptr, nullptr); }, 6, "rastSelectObject"},
        {[&] { return rastSelectObject(s, d, &point, &window, nullptr); }, 5, "rastSelectObject"},
        {[&] { return rastSelectSegment(s, d, &point, nullptr); }, 6, "rastSelectSegment"},
        {[&] { return rastSelectObjectPoints(s, d, nullptr, &window, &gc); }, 6, "rastSelectObjectPoints"},
        {[&] { return rastSelectObjectPoints(s, d, &pline, &window, nullptr); }, 5, "rastSelectObjectPoints"},
        {[&] { return rastSelectObjectPolyLines(s, nullptr, &pline, &window, &gc); }, 7,
         "rastSelectObjectPolyLines"},
        {[&] { return rastSelectObjectPolyLines(s, d, &pline, &window, nullptr); }, 5,
         "rastSelectObjectPolyLines"},
        {[&] { return rastSelectWindowObjects(s, d, nullptr, 1, 0, 5, 0); }, 6, "rastSelectWindowObjects"},
        {[&] { return rastSelectSpeckles(s, d, &window, nullptr, 2); }, 5, "rastSelectSpeckles"},
        {[&] { return rastSelectLine(s, d, &line, 3, 0, 0, &fitted, &width); }, 8, "rastSelectLine"},
        {[&] { return rastSelectLine(s, d, &line, 3, 0, 0, nullptr, &width); }, 6, "rastSelectLine"},
        {[&] { return rastSelectLine(s, d, &line, 0, 2, 0, &fitted, &width); }, 8, "rastSelectLine"},
        {[&] { return rastSelectLine(nullptr, d, &line, 3, 2, 0, &fitted, &width); }, 7, "rastSelectLine"},
        {[&] { return rastSelectCircle(s, d, &circle, 0, 0, &fitted_circle, nullptr); }, 6, "rastSelectCircle"},
        {[&] { return rastSelectCircle(s, d, &circle, 5, 0, &fitted_circle, &width); }, 8, "rastSelectCircle"},
        {[&] { return rastSelectArc(s, d, &arc, 0, 0, 0, nullptr, &width); }, 6, "rastSelectArc"},
        {[&] { return rastSelectArc(s, d, &arc, 3, 0, 0, &fitted_arc, &width); }, 8, "rastSelectArc"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Reported::Log().clear();
        rastErrorNumber = 0;
        EXPECT_EQ(cases[i].call(), 0) << i;
        EXPECT_EQ(rastErrorNumber, cases[i].error) << i;
        // Exactly one report shows that checking stops at the first failure and that no inner call
        // reports it again.
        ASSERT_EQ(Reported::Log().size(), 1u) << i;
        EXPECT_EQ(Reported::Log()[0].second, cases[i].name) << i;
    }
}

TEST_F(SelectEntries, FreedImageIsRefused) {
    TPicture* freed = rastAllocImage(10, 10);
    rastFreeImage(freed);
    // The kit keeps freed headers readable for this check.
    EXPECT_EQ(rastSelectObject(freed, dst.get(), &point, &window, &gc), 0);
    EXPECT_EQ(rastErrorNumber, 7);
}

TEST_F(SelectEntries, CircleRadiusMustBeAboveOne) {
    Circle(src.get(), 50, 50, 2, 1);
    // A radius of 1 is just too small and is refused with error 2, even though a real circle is
    // drawn at that place.
    circle = {50, 50, 1};
    EXPECT_EQ(rastSelectCircle(src.get(), dst.get(), &circle, 0, 0, &fitted_circle, &width), 0);
    EXPECT_EQ(rastErrorNumber, 2);
    // 1.5 rounds to 2 and goes on to the pick.
    Reported::Log().clear();
    rastErrorNumber = 0;
    circle = {50, 50, 1.5};
    rastSelectCircle(src.get(), dst.get(), &circle, 0, 0, &fitted_circle, &width);
    // Whether the pick succeeds is left open. The test only demands that the argument check did
    // not complain under this name.
    for (auto& [number, name] : Reported::Log())
        EXPECT_NE(name, "rastSelectCircle");
}

TEST_F(SelectEntries, DegenerateGeometryFailsWithoutAnError) {
    // Both ends have whole part 40 in x and y, so the line has no usable length. Like the arc
    // below, which starts and ends at the same angle, it is a failed pick and not a bad argument.
    gLine dot{40.2, 40.7, 40.9, 40.1};
    EXPECT_EQ(rastSelectLine(src.get(), dst.get(), &dot, 0, 0, 0, &fitted, &width), 0);
    gArc closed{50, 50, 20, 1.0, 1.0};
    EXPECT_EQ(rastSelectArc(src.get(), dst.get(), &closed, 0, 0, 0, &fitted_arc, &width), 0);
    EXPECT_EQ(rastErrorNumber, 0);
    EXPECT_TRUE(Reported::Log().empty());
}

TEST_F(SelectEntries, ResultsAreWrittenOnlyOnSuccess) {
    // The value -1 acts as a marker: it has to survive the failed call, so outputs may not be
    // cleared or half filled on the way.
    fitted = {-1, -1, -1, -1};
    width = -1;
    EXPECT_EQ(rastSelectLine(src.get(), dst.get(), &line, 0, 0, 0, &fitted, &width), 0);  // nothing there
    EXPECT_EQ(fitted.x1, -1);
    EXPECT_EQ(width, -1);
    // The bar covers columns 48..52, so its middle is 50. The width reported for these five
    // columns is 6, not 5.
    Box(src.get(), 48, 5, 52, 95);
    ASSERT_EQ(rastSelectLine(src.get(), dst.get(), &line, 0, 0, 0, &fitted, &width), 1);
    EXPECT_EQ(fitted.x1, 50);
    EXPECT_EQ(width, 6);
}

// Coordinates far outside the picture (or not numbers) must fail cleanly,
// never overflow the pixel arithmetic.
TEST_F(SelectEntries, ExtremeCoordinatesFailCleanly) {
    Box(src.get(), 48, 5, 52, 95);
    const double big = 1e300, nan = std::nan("");
    // The last line fits a 32-bit int and is still far outside the picture, so testing for
    // conversion range alone would not catch it.
    const gLine lines[] = {{big, 0, -big, 50}, {0, -big, 50, big}, {nan, 10, 50, 90}, {1e9, 1e9, 1e9 + 3, 2e9}};
    for (const gLine& l : lines) {
        EXPECT_EQ(rastSelectLine(src.get(), dst.get(), &l, 0, 0, 0, &fitted, &width), 0);
        EXPECT_EQ(CountBlack(dst.get()), 0);
    }
    const gCirc circles[] = {{50, 50, big}, {big, -big, 10}, {nan, 50, 10}};
    for (const gCirc& c : circles)
        EXPECT_EQ(rastSelectCircle(src.get(), dst.get(), &c, 0, 0, &fitted_circle, &width), 0);
    const gArc arcs[] = {{50, 50, big, 0, 1}, {big, 50, 10, 0, 2}, {50, 50, 1e9, 0, 1e-9}};
    for (const gArc& a : arcs)
        EXPECT_EQ(rastSelectArc(src.get(), dst.get(), &a, 0, 0, 0, &fitted_arc, &width), 0);
    // An oversized window is legal and is cut to the picture. These calls therefore succeed and
    // find the bar, whereas oversized lines, circles and arcs fail.
    gExtents huge{-big, -big, big, big};
    EXPECT_EQ(rastSelectWindowObjects(src.get(), dst.get(), &huge, 1, 0, big, 0), 1);
    // Emptied so that the next pick starts from a blank destination.
    ClearTPicture(dst.get());
    EXPECT_EQ(rastSelectSpeckles(src.get(), dst.get(), &huge, &gc, big), 1);
    ClearTPicture(dst.get());
    gPoint far{big, big};
    EXPECT_EQ(rastSelectSegment(src.get(), dst.get(), &far, &huge), 0);
    EXPECT_EQ(rastSelectObject(src.get(), dst.get(), &far, &huge, &gc), 1);  // the seed is outside: nothing moves
    // The bar is 5 columns by 91 rows, and none of the picks so far may have taken a pixel out of
    // the source.
    EXPECT_EQ(CountBlack(src.get()), 5 * 91);
    // Not a number anywhere in a record: refused as out of range.
    rastErrorNumber = 0;
    // One coordinate that is not a number is enough for refusal with error 2, while a merely
    // distant point was accepted above.
    gPoint bad{nan, 10};
    EXPECT_EQ(rastSelectObject(src.get(), dst.get(), &bad, &window, &gc), 0);
    EXPECT_EQ(rastErrorNumber, 2);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

TEST_F(SelectEntries, ObjectPointsSeedsEveryVertex) {
    Box(src.get(), 8, 8, 12, 12);
    Box(src.get(), 88, 88, 92, 92);
    // Lies on neither vertex, so its 36 pixels stay in the source while the two 5 x 5 boxes move.
    Box(src.get(), 40, 60, 45, 65);
    ASSERT_EQ(rastSelectObjectPoints(src.get(), dst.get(), &pline, &window, &gc), 1);
    EXPECT_EQ(CountBlack(dst.get()), 50);
    EXPECT_EQ(CountBlack(src.get()), 36);
}

TEST_F(SelectEntries, FittedArcComesBackAsAngles) {
    constexpr double kPi = 3.14159265358979;
    Pic big = Blank(400, 400), out = Blank(400, 400);
    Arc(big.get(), 200, 200, 120, 30 * kPi / 180, 150 * kPi / 180, 3);
    // Centre and radius are each off by one pixel, so the fit has to work from an approximate arc.
    // Angles are in radians.
    gArc given{201, 199, 119, 30 * kPi / 180, 150 * kPi / 180};
    ASSERT_EQ(rastSelectArc(big.get(), out.get(), &given, 0, 0, 0, &fitted_arc, &width), 1);
    EXPECT_NEAR(fitted_arc.x, 200, 1.5);
    EXPECT_NEAR(fitted_arc.y, 200, 1.5);
    EXPECT_NEAR(fitted_arc.radius, 120, 1.5);
    // At radius 120 a tolerance of 0.03 radians is about 3.6 pixels along the arc.
    EXPECT_NEAR(fitted_arc.start, 30 * kPi / 180, 0.03);
    EXPECT_NEAR(fitted_arc.end, 150 * kPi / 180, 0.03);
}

}  // namespace
}  // namespace tw::pick
