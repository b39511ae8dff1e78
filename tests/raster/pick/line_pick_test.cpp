#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pick_fixture.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

struct Picked {
    int ok;
    gLine line;
    double width;
};

Picked PickLine(TPicture* src, TPicture* dst, double x1, double y1, double x2, double y2, int tolerance = 0) {
    Picked p{};
    gLine given{x1, y1, x2, y2};
    p.ok = rastSelectLine(src, dst, &given, 0, 0, tolerance, &p.line, &p.width);
    return p;
}

TEST(LinePick, FiveWideVerticalLineGivesWidthSixOnTheCentreColumn) {
    Pic src = Blank(200, 300), dst = Blank(200, 300);
    Box(src.get(), 98, 40, 102, 260);  // centre column 100
    Picked p = PickLine(src.get(), dst.get(), 103, 60, 97, 240);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 100);
    EXPECT_EQ(p.line.x2, 100);
    EXPECT_LT(p.line.y1, p.line.y2);
    EXPECT_TRUE(Within(dst.get(), src.get()));
    // The line's pixels in the walked rows are taken.
    EXPECT_EQ(CountBlack(dst.get(), 0, 70, 199, 230), 5 * 161);
}

TEST(LinePick, CrossingLineStaysOutOfThePickOutsideTheLinesCourse) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Box(src.get(), 148, 20, 152, 280);  // picked line, columns 148..152
    Line(src.get(), 20, 140, 280, 160, 4);  // crossing line
    Picked p = PickLine(src.get(), dst.get(), 150, 30, 150, 270);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 150);
    EXPECT_EQ(p.line.x2, 150);
    // Picked through the crossing: ends beyond it.
    EXPECT_LE(p.line.y1, 40);
    EXPECT_GE(p.line.y2, 260);
    // Nothing of the crossing line outside the picked line's columns, even
    // inside the 30-pixel band.
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 147, 299), 0);
    EXPECT_EQ(CountBlack(dst.get(), 153, 0, 299, 299), 0);
    // The square the two lines share stays with the crossing line, so that
    // erasing the pick leaves the crossing line whole.
    EXPECT_FALSE(Black(dst.get(), 150, 150));
    for (int y = 40; y <= 260; ++y)
        if (y < 140 || y > 160) {
            EXPECT_EQ(CountBlack(dst.get(), 148, y, 152, y), 5) << y;
        }
}

// Crossings of many kinds on a vertical line 5 wide (columns 148..152,
// rows 20..280): the pick goes through them, keeps to the line's columns
// and takes the line's rows away from the crossings whole.
struct CrossingCase {
    const char* name;
    std::function<void(TPicture*)> draw;
    std::vector<std::pair<int, int>> crossing_rows;  // rows touched by what crosses
    double degrees = 0;
};

TEST(LinePick, GoesThroughCrossingsOfEveryKind) {
    auto at_angle = [](double degrees, double y, double width) {
        return [=](TPicture* p) {
            const double a = degrees * 3.141592653589793 / 180, r = 140;
            Line(p, 150 - r * std::cos(a), y + r * std::sin(a), 150 + r * std::cos(a), y - r * std::sin(a), width);
        };
    };
    auto rows_of = [](double degrees, double y, double width) {
        const double a = degrees * 3.141592653589793 / 180;
        const int h = static_cast<int>(std::ceil((width / 2 + 1) / std::cos(a) + 4 * std::tan(a))) + 2;
        return std::make_pair(static_cast<int>(y) - h, static_cast<int>(y) + h);
    };
    std::vector<CrossingCase> cases;
    for (double deg : {0.0, 20.0, 45.0, 60.0, 75.0})
        cases.push_back({"at an angle", at_angle(deg, 150, 3), {rows_of(deg, 150, 3)}, deg});
    cases.push_back({"two crossings", [&](TPicture* p) {
                         at_angle(30, 110, 3)(p);
                         at_angle(-10, 190, 5)(p);
                     },
                     {rows_of(30, 110, 3), rows_of(10, 190, 5)}});
    cases.push_back({"two crossings close together", [&](TPicture* p) {
                         at_angle(0, 140, 2)(p);
                         at_angle(0, 156, 2)(p);
                     },
                     {{134, 162}}});
    cases.push_back({"two crossings that meet beside the line", [&](TPicture* p) {
                         at_angle(60, 144, 3)(p);
                         at_angle(-60, 154, 3)(p);
                     },
                     {{134, 164}}});
    cases.push_back({"blob across the line", [](TPicture* p) { Box(p, 125, 130, 175, 170); }, {{130, 170}}});
    cases.push_back({"blob beside the line", [](TPicture* p) { Box(p, 148, 130, 190, 170); }, {}});
    cases.push_back({"line joining at a shallow angle", [](TPicture* p) { Line(p, 152, 150, 200, 290, 3); },
                     {{148, 156}}});
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.degrees));
        Pic src = Blank(300, 300), dst = Blank(300, 300);
        Box(src.get(), 148, 20, 152, 280);
        c.draw(src.get());
        Picked p = PickLine(src.get(), dst.get(), 151, 30, 149, 270);
        ASSERT_EQ(p.ok, 1);
        EXPECT_EQ(p.width, 6);
        // A line crossing within 15 degrees of the picked one runs beside it
        // for tens of rows and pulls the fit by up to a pixel.
        const double ends = c.degrees > 70 ? 1 : 0;
        EXPECT_NEAR(p.line.x1, 150, ends);
        EXPECT_NEAR(p.line.x2, 150, ends);
        EXPECT_LE(p.line.y1, 40);
        EXPECT_GE(p.line.y2, 260);
        EXPECT_EQ(CountBlack(dst.get(), 0, 0, 147, 299) + CountBlack(dst.get(), 153, 0, 299, 299), 0);
        EXPECT_TRUE(Within(dst.get(), src.get()));
        for (int y = 40; y <= 260; ++y) {
            bool crossed = false;
            for (auto [a, b] : c.crossing_rows)
                crossed |= y >= a && y <= b;
            if (!crossed) {
                EXPECT_EQ(CountBlack(dst.get(), 148, y, 152, y), 5) << y;
            }
        }
    }
}

// A line running into a blob with one edge going straight on is carried
// into the blob along its course, and no further sideways.
TEST(LinePick, IsCarriedIntoABlobAlongItsStraightEdge) {
    Pic src = Blank(250, 300), dst = Blank(250, 300);
    Box(src.get(), 98, 40, 102, 199);
    Box(src.get(), 98, 200, 130, 240);
    Picked p = PickLine(src.get(), dst.get(), 100, 50, 100, 230);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.line.x2, 100);
    EXPECT_GE(p.line.y2, 225);
    EXPECT_TRUE(Black(dst.get(), 100, 220));
    EXPECT_EQ(CountBlack(dst.get(), 103, 0, 249, 299), 0);
}

TEST(LinePick, DirectionOfTheGivenLineDoesNotMatter) {
    Pic src = Blank(400, 300);
    Line(src.get(), 30, 50, 370, 250, 3);  // mostly horizontal, transposed inside
    Pic d1 = Blank(400, 300), d2 = Blank(400, 300);
    Picked a = PickLine(src.get(), d1.get(), 40, 58, 360, 242);
    Picked b = PickLine(src.get(), d2.get(), 360, 242, 40, 58);
    ASSERT_EQ(a.ok, 1);
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(a.line.x1, b.line.x1);
    EXPECT_EQ(a.line.y1, b.line.y1);
    EXPECT_EQ(a.line.x2, b.line.x2);
    EXPECT_EQ(a.line.y2, b.line.y2);
    EXPECT_LT(a.line.x1, a.line.x2);  // smaller column first
    EXPECT_EQ(a.width, b.width);
    EXPECT_NEAR(a.width, 3, 1);
    // End points on the drawn line's centre within a pixel.
    auto off = [](double x, double y) {
        return std::abs((250 - 50) * x - (370 - 30) * y + 370 * 50 - 250 * 30) / std::hypot(200.0, 340.0);
    };
    EXPECT_LE(off(a.line.x1, a.line.y1), 1.0);
    EXPECT_LE(off(a.line.x2, a.line.y2), 1.0);
}

TEST(LinePick, TooThickOrMissingLinesAreNotPicked) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Box(src.get(), 100, 20, 149, 280);  // 50 wide
    EXPECT_EQ(PickLine(src.get(), dst.get(), 125, 40, 125, 260).ok, 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
    Pic empty = Blank(300, 300);
    EXPECT_EQ(PickLine(empty.get(), dst.get(), 125, 40, 125, 260).ok, 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

// The line runs into a thick stroke that drifts away sideways: the crossing
// is followed row by row to its far end, and the stroke is not taken (the
// row where its round end first widens the line keeps a pixel each side).
TEST(LinePick, EndsInAJunctionThatDriftsAway) {
    Pic src = Blank(300, 300), dst = Blank(300, 300);
    Box(src.get(), 148, 20, 152, 150);
    Line(src.get(), 150, 150, 280, 240, 12);
    Picked p = PickLine(src.get(), dst.get(), 150, 30, 150, 230);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.line.x1, 150);
    EXPECT_EQ(p.line.x2, 150);
    EXPECT_LE(p.line.y2, 160);
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 146, 299) + CountBlack(dst.get(), 154, 0, 299, 299), 0);
    EXPECT_EQ(CountBlack(dst.get(), 0, 147, 299, 299), 0);
}

// A vertical line 5 wide (columns 148..152, rows 20..280) crossed by
// horizontal bars 5 rows high at rows 98..102 and 198..202.
Pic TwoBars() {
    Pic src = Blank(300, 300);
    Box(src.get(), 148, 20, 152, 280);
    Box(src.get(), 40, 98, 260, 102);
    Box(src.get(), 40, 198, 260, 202);
    return src;
}

Picked PickKind(TPicture* src, TPicture* dst, int kind, double y1, double y2) {
    Picked p{};
    gLine given{150, y1, 150, y2};
    p.ok = rastSelectLine(src, dst, &given, kind, 0, 0, &p.line, &p.width);
    return p;
}

// Kind 1 takes the line between the crossings nearest the walk's ends and
// ends on them (moved inwards by half the width, as every line end is).
TEST(LinePick, KindOneTakesTheLineBetweenTheNearestCrossings) {
    Pic src = TwoBars(), dst = Blank(300, 300);
    Picked p = PickKind(src.get(), dst.get(), 1, 50, 250);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 150);
    EXPECT_EQ(p.line.x2, 150);
    EXPECT_EQ(p.line.y1, 102 + 3);
    EXPECT_EQ(p.line.y2, 198 - 3);
    EXPECT_EQ(CountBlack(dst.get()), 5 * (197 - 103 + 1));
    EXPECT_EQ(CountBlack(dst.get(), 148, 103, 152, 197), 5 * (197 - 103 + 1));

    // Runs that reach both ends of the walk are all dropped: nothing left.
    Pic one = Blank(300, 300);
    Box(one.get(), 148, 20, 152, 280);
    Box(one.get(), 40, 98, 260, 102);
    EXPECT_EQ(PickKind(one.get(), dst.get(), 1, 50, 250).ok, 0);
    EXPECT_EQ(CountBlack(dst.get()), 0);
}

// Kind 2 reports the outermost crossings (moved outwards by the width where
// the line has no slice in them); a junction at the walk's end is not one,
// and without crossings both ends are "not found".
TEST(LinePick, KindTwoReportsTheOutermostCrossings) {
    Pic src = TwoBars(), dst = Blank(300, 300);
    Box(src.get(), 120, 240, 180, 262);  // blob at the walk's lower end
    Picked p = PickKind(src.get(), dst.get(), 2, 50, 250);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.line.x1, 150);
    EXPECT_EQ(p.line.y1, 98 - 6);
    EXPECT_EQ(p.line.x2, 150);
    EXPECT_EQ(p.line.y2, 202 + 6);
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 147, 299) + CountBlack(dst.get(), 153, 0, 299, 299), 0);
    EXPECT_EQ(CountBlack(dst.get(), 148, 103, 152, 197), 5 * (197 - 103 + 1));

    Pic plain = Blank(300, 300), dst2 = Blank(300, 300);
    Box(plain.get(), 148, 20, 152, 280);
    p = PickKind(plain.get(), dst2.get(), 2, 50, 250);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.line.x1, 32767);
    EXPECT_EQ(p.line.y1, 32767);
    EXPECT_EQ(p.line.x2, 32767);
    EXPECT_EQ(p.line.y2, 32767);
    EXPECT_GT(CountBlack(dst2.get()), 0);
}

TEST(LinePick, ClosingBridgesSmallGaps) {
    Pic src = Blank(200, 300), dst = Blank(200, 300);
    for (int y = 20; y < 280; y += 20)
        Box(src.get(), 98, y, 102, y + 18);  // one-pixel gaps every 20 rows
    gLine given{100, 30, 100, 270}, fitted{};
    double width = 0;
    ASSERT_EQ(rastSelectLine(src.get(), dst.get(), &given, 0, 1, 0, &fitted, &width), 1);
    EXPECT_EQ(width, 6);
    // The bridged gaps are in the pick (the engine ANDs it with the source).
    EXPECT_TRUE(Black(dst.get(), 100, 99));
    EXPECT_EQ(CountBlack(dst.get(), 0, 0, 97, 299) + CountBlack(dst.get(), 103, 0, 199, 299), 0);
    EXPECT_LE(fitted.y1, 36);
    EXPECT_GE(fitted.y2, 264);
}

TEST(LinePick, SourceIsNeverChanged) {
    Pic src = Blank(200, 200), dst = Blank(200, 200);
    Line(src.get(), 50, 20, 60, 180, 3);
    Line(src.get(), 20, 100, 180, 100, 3);
    const long before = CountBlack(src.get());
    ASSERT_EQ(PickLine(src.get(), dst.get(), 50, 25, 60, 175).ok, 1);
    EXPECT_EQ(CountBlack(src.get()), before);
}

}  // namespace
}  // namespace tw::pick
