// Every picker under a failed tile allocation at each point of its run: it
// either succeeds with the result it gives without the fault, or fails with
// the source as it was and an empty destination (the segment pick: nothing
// but pixels of the segment).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pick_fixture.h"
#include "raster/pick/rast_select.h"

namespace tw::pick {
namespace {

using namespace testing;

bool Same(const TPicture* a, const TPicture* b) {
    for (int y = 0; y < a->rows; ++y)
        for (int x = 0; x < a->columns; ++x)
            if (TPicturePixelIsBlack(a, x, y) != TPicturePixelIsBlack(b, x, y))
                return false;
    return true;
}

// A drawing of 130 x 120 pixels (5 x 4 tiles): lines, a crossing, a circle,
// speckles, a filled block (uniform black tiles) and a hole in it.
Pic Drawing() {
    Pic p = Blank(130, 120);
    Box(p.get(), 60, 5, 63, 110);
    Line(p.get(), 10, 60, 120, 64, 3);
    Circle(p.get(), 30, 30, 18, 2);
    Box(p.get(), 64, 64, 127, 95);  // two whole tiles and parts
    Box(p.get(), 100, 75, 105, 80, 0);
    Box(p.get(), 5, 100, 5, 100);
    Box(p.get(), 20, 105, 21, 106);
    return p;
}

struct Case {
    const char* name;
    std::function<int(TPicture*, TPicture*)> pick;
    // The segment pick keeps what it had painted when a later paint fails.
    bool keeps_partial = false;
};

TEST(MemoryFailure, EveryPickerFailsCleanlyAtEveryTileAllocation) {
    const gExtents all{0, 0, 129, 119};
    const RastGC black{1, 1}, white{0, 1};
    static gPoint poly_points[3] = {{2, 62}, {62, 40}, {110, 90}};
    const std::vector<Case> cases = {
        {"object black",
         [&](TPicture* s, TPicture* d) {
             gPoint p{61, 20};
             return rastSelectObject(s, d, &p, &all, &black);
         }},
        {"object white",
         [&](TPicture* s, TPicture* d) {
             gPoint p{5, 5};
             return rastSelectObject(s, d, &p, &all, &white);
         }},
        {"polyline black",
         [&](TPicture* s, TPicture* d) {
             gPline l{{2, 40, 110, 90}, 3, 0, 0, poly_points};
             return rastSelectObjectPolyLines(s, d, &l, &all, &black);
         }},
        {"polyline white",
         [&](TPicture* s, TPicture* d) {
             gPline l{{2, 40, 110, 90}, 3, 0, 0, poly_points};
             return rastSelectObjectPolyLines(s, d, &l, &all, &white);
         }},
        {"speckles",
         [&](TPicture* s, TPicture* d) {
             gExtents w{0, 0, 60, 115};
             return rastSelectSpeckles(s, d, &w, &black, 3);
         }},
        {"window objects",
         [&](TPicture* s, TPicture* d) { return rastSelectWindowObjects(s, d, &all, 1, 0, 200, 0); }},
        {"line",
         [&](TPicture* s, TPicture* d) {
             gLine l{62, 10, 61, 105}, f;
             double w;
             return rastSelectLine(s, d, &l, 0, 0, 0, &f, &w);
         }},
        {"line closing",
         [&](TPicture* s, TPicture* d) {
             gLine l{15, 60, 115, 64}, f;
             double w;
             return rastSelectLine(s, d, &l, 0, 1, 0, &f, &w);
         }},
        {"circle",
         [&](TPicture* s, TPicture* d) {
             gCirc c{30, 30, 19}, f;
             double w;
             return rastSelectCircle(s, d, &c, 0, 0, &f, &w);
         }},
        {"segment",
         [&](TPicture* s, TPicture* d) {
             gPoint p{61, 30};
             return rastSelectSegment(s, d, &p, &all);
         },
         true},
    };
    for (const Case& c : cases) {
        Pic want_src = Drawing(), want_dst = Blank(130, 120);
        const int want = c.pick(want_src.get(), want_dst.get());
        ASSERT_EQ(want, 1) << c.name;
        ASSERT_GT(CountBlack(want_dst.get()), 0) << c.name;
        int failures = 0, struck = 0;
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 500) << c.name;
            Pic src = Drawing(), dst = Blank(130, 120);
            rastkit_testing::FailTileAllocation(n);
            const int got = c.pick(src.get(), dst.get());
            if (rastkit_testing::FailTileAllocation(0) != 0) {
                // Beyond the pick's last allocation: the plain result.
                EXPECT_EQ(got, 1) << c.name;
                break;
            }
            ++struck;
            if (got) {
                EXPECT_TRUE(Same(dst.get(), want_dst.get())) << c.name << " fault " << n;
                EXPECT_TRUE(Same(src.get(), want_src.get())) << c.name << " fault " << n;
            } else {
                ++failures;
                const Pic original = Drawing();
                EXPECT_TRUE(Same(src.get(), original.get())) << c.name << " fault " << n;
                if (c.keeps_partial)
                    EXPECT_TRUE(Within(dst.get(), want_dst.get())) << c.name << " fault " << n;
                else
                    EXPECT_EQ(CountBlack(dst.get()), 0) << c.name << " fault " << n;
            }
        }
        EXPECT_GT(failures, 0) << c.name << ": the fault never reached the picker (" << struck << ")";
    }
}

}  // namespace
}  // namespace tw::pick
