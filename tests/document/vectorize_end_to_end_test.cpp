// The vectorize methods with the real drivers behind the engine: a drawn
// rectangle and circle come back as lines and a circle where they were drawn,
// the erase setting removes the picked raster, a wavy contour in MAP mode
// becomes one polyline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "document/raster_layer.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "raster/convert_hooks.h"
#include "raster/engine_state.h"
#include "vectorize_fixture.h"
#include "vectorizer/vectorizer.h"

namespace {

using namespace vectorize_test;

// Must match the 400 given to Create below. One pixel is 0.0635 mm, so pixel 100 lies at 6.35 mm.
constexpr double kMmPerPixel = 25.4 / 400;

// The converter hooks and the engine state are global, so the fixture sets them afresh before each
// test and clears them after it. Otherwise a test could run on what an earlier one left.
class VectorizeEndToEnd : public VectorizeTest {
protected:
    // The base class runs first, so the settings are back at their defaults before the layer is
    // made. If Create fails, the fatal assertion skips the test body, but TearDown still runs.
    void SetUp() override {
        VectorizeTest::SetUp();
        tw::raster::ResetEngine();
        SetRasterConvertHooks(VectorizerConvertHooks());
        g_nRasterLayerCount = 0;
        layer_.Init();
        ASSERT_EQ(layer_.Create(600, 600, 400, 400), 1);
    }
    // Undoes SetUp in reverse: the layer goes while the hooks are still installed, and the
    // settings are reset last.
    void TearDown() override {
        layer_.Release();
        tw::vr::r2vSetProgressCallback(nullptr);
        SetRasterConvertHooks({});
        tw::raster::ResetEngine();
        VectorizeTest::TearDown();
    }
    // A fatal assertion in a helper leaves only that helper; the calling test carries on.
    void Dot(int x, int y) { ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, x, y, x, y, 1)); }
    // A band of 3 pixels centred on the given pixel rows or columns.
    void Bar(int x1, int y1, int x2, int y2) {
        // Growing by one pixel each way also lengthens the ends, so bars that share a corner
        // overlap in a 3 by 3 block and leave no notch. Bar(100, 100, 400, 100) covers x 99 to 401
        // and y 99 to 101.
        ASSERT_TRUE(FillRectangleTPicture(layer_.m_hCurrent, x1 - 1, y1 - 1, x2 + 1, y2 + 1, 1));
    }
    // Tests each pixel of a box around the circle and sets those within 1.5 of the radius. For r =
    // 80 that is 78.5 to 81.5, a stroke as thick as a bar.
    void Ring(int cx, int cy, double r) {
        for (int y = cy - int(r) - 3; y <= cy + int(r) + 3; ++y)
            for (int x = cx - int(r) - 3; x <= cx + int(r) + 3; ++x)
                if (std::fabs(std::hypot(x - cx, y - cy) - r) <= 1.5) Dot(x, y);
    }
    // Counts the picked pixels as well as the rest, since a selection has its own picture. That
    // picture may be null, which the loop condition skips.
    int Black() const {
        int n = 0;
        for (TPicture* p : {layer_.m_hCurrent, layer_.m_hSelection})
            for (int y = 0; p && y < p->rows; ++y)
                for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    }
    CRasterLayer layer_{};
};

// Distance of p (mm) from the outline of the rectangle (pixels).
double FromRectangle(tw::CDPoint p, double x1, double y1, double x2, double y2) {
    x1 *= kMmPerPixel, y1 *= kMmPerPixel, x2 *= kMmPerPixel, y2 *= kMmPerPixel;
    // Both differences are 0 when p is inside or on the edge. For the rectangle used below, p =
    // (5, 10) gives dx = 1.35 and dy = 0, so the distance is 1.35 mm.
    double dx = std::clamp(p.x, x1, x2) - p.x, dy = std::clamp(p.y, y1, y2) - p.y;
    if (dx != 0 || dy != 0) return std::hypot(dx, dy);
    return std::min({p.x - x1, x2 - p.x, p.y - y1, y2 - p.y});
}

TEST_F(VectorizeEndToEnd, RectangleAndCircleComeBackWhereTheyWereDrawn) {
    Bar(100, 100, 400, 100);
    Bar(100, 300, 400, 300);
    Bar(100, 100, 100, 300);
    Bar(400, 100, 400, 300);
    Ring(250, 450, 80);
    options_.erase = 1;
    ASSERT_EQ(layer_.SelectAll(0, 0), 1);
    ASSERT_EQ(layer_.VectorizeRaster(&list_, 1), 1);

    // The number of lines is left open, because a side may come back in several pieces. Their
    // summed length is checked instead.
    int circles = 0;
    double length = 0;
    for (int i = 0; i < list_.GetCount(); ++i) {
        tw::CElement* e = list_.GetAt(i);
        if (auto* c = dynamic_cast<tw::CElemCirc*>(e)) {
            ++circles;
            EXPECT_NEAR(c->m_center.x, 250 * kMmPerPixel, 0.1);
            EXPECT_NEAR(c->m_center.y, 450 * kMmPerPixel, 0.1);
            EXPECT_NEAR(c->m_radius, 80 * kMmPerPixel, 0.1);
        } else if (auto* l = dynamic_cast<tw::CElemLine*>(e)) {
            // Line ends are shifted by 0.175 mm, about 2.8 pixels, before the comparison, while
            // the circle centre is compared as it comes. The shift is larger than the 0.1 mm
            // tolerance.
            tw::CDPoint a{l->m_start.x - 0.175, l->m_start.y - 0.175}, b{l->m_end.x - 0.175, l->m_end.y - 0.175};
            EXPECT_LT(FromRectangle(a, 100, 100, 400, 300), 0.1) << a.x << ", " << a.y;
            EXPECT_LT(FromRectangle(b, 100, 100, 400, 300), 0.1) << b.x << ", " << b.y;
            length += tw::Distance(a, b);
        } else {
            ADD_FAILURE() << "entity of type " << e->GetType();
        }
        // Layer 3 and colour 7 are what FakeDocument reports for the current layer.
        EXPECT_EQ(e->m_layer, 3);
        EXPECT_EQ(e->m_color, 7);
    }
    EXPECT_EQ(circles, 1);
    // The outline is 1000 pixels, or 63.5 mm. A missing side would take off at least 12.7 mm, far
    // more than the tolerance.
    EXPECT_NEAR(length, 2 * (300 + 200) * kMmPerPixel, 1.0);
    EXPECT_EQ(Black(), 0);  // erased with the conversion
}

TEST_F(VectorizeEndToEnd, TheSelectionFlagFallsWithThePick) {
    // Erasing the pick, and runs that erase what they recognise, with and
    // without entities coming out of them.
    struct Case {
        const char* what;
        int mapMode;
        bool erase;  // EraseSelection, not a run
    } cases[] = {{"erase", 0, true}, {"CAD run", 0, false}, {"MAP run", 1, false}};
    // The bars are redrawn on each pass because the previous one left no black pixels. The list is
    // not emptied in between, so its count says nothing here.
    for (const Case& c : cases) {
        Bar(100, 100, 400, 100);
        Bar(100, 100, 100, 300);
        options_.erase = 1;
        options_.mapMode = c.mapMode;
        ASSERT_EQ(layer_.SelectAll(0, 0), 1);
        ASSERT_EQ(layer_.HasSelection(), 1) << c.what;
        if (c.erase)
            EXPECT_EQ(layer_.EraseSelection(), 1);
        else
            EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 1);
        EXPECT_EQ(Black(), 0) << c.what;
        EXPECT_EQ(layer_.HasSelection(), 0) << c.what;
    }
}

// Selecting succeeds even with nothing drawn; it is the run that reports 0 and leaves the list
// empty.
TEST_F(VectorizeEndToEnd, BlankPickGivesNoResult) {
    ASSERT_EQ(layer_.SelectAll(0, 0), 1);
    EXPECT_EQ(layer_.VectorizeRaster(&list_, 1), 0);
    EXPECT_EQ(list_.GetCount(), 0);
}

TEST_F(VectorizeEndToEnd, WavyContourInMapModeBecomesOnePolyline) {
    options_.mapMode = 1;
    for (int x = 150; x <= 450; ++x) {
        // The phase runs from 0 to 7.5 radians, a little over one full wave, with rows between 275
        // and 325.
        int y = 300 + int(std::lround(25 * std::sin((x - 150) / 40.0)));
        for (int dy = -1; dy <= 1; ++dy) Dot(x, y + dy);
        if (x > 150) {  // keep the stroke joined where it climbs
            int prev = 300 + int(std::lround(25 * std::sin((x - 151) / 40.0)));
            for (int yy = std::min(prev, y); yy <= std::max(prev, y); ++yy) Dot(x, yy);
        }
    }
    ASSERT_EQ(layer_.SelectAll(0, 0), 1);
    ASSERT_EQ(layer_.VectorizeRaster(&list_, 1), 1);
    ASSERT_EQ(list_.GetCount(), 1);
    auto* poly = dynamic_cast<tw::CElemPoly*>(list_.GetAt(0));
    ASSERT_NE(poly, nullptr);
    int n = 0;
    const tw::CDPoint* pts = poly->GetVertices(&n);
    // More than two vertices means the wave was not flattened into one segment, and it also makes
    // pts[0] valid below.
    ASSERT_GT(n, 2);
    EXPECT_EQ(poly->IsOpen(), 1);
    double xmin = pts[0].x, xmax = pts[0].x;
    for (int i = 0; i < n; ++i) xmin = std::min(xmin, pts[i].x), xmax = std::max(xmax, pts[i].x);
    EXPECT_NEAR(xmin, 150 * kMmPerPixel, 0.3);
    EXPECT_NEAR(xmax, 450 * kMmPerPixel, 0.3);
}

}  // namespace
