// Entities from vector records: the kinds' fields, straightening, the
// polyline limit, the resolution of each axis, and the document's layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "entities/factory.h"
#include "settings/active_document.h"
#include "vectorize_fixture.h"

namespace {

using namespace vectorize_test;
using tw::document::CurrentConvertState;

// These tests hand hand-made vector records to OnVectorRecord, the callback a vectorize driver
// calls, and read the entities it leaves in list_. CurrentConvertState carries what a record
// itself lacks: the divisor of each axis and the list that receives the entity. SetUp must
// therefore fill that state before a record is sent. FromVectorRecord and FromDoubles are also
// called directly, to separate what they fill in from what the callback adds. The last tests check
// StraightenLine and MakeRectifyPolygon by themselves.
class VectorRecords : public VectorizeTest {
protected:
    void SetUp() override {
        VectorizeTest::SetUp();
        auto& s = CurrentConvertState();
        s.dotsPerMmX = s.dotsPerMmY = Divisor(400);
        s.convertTarget = &list_;
    }
    template <class T>
    T& Last() {
        // The newest entity is the one returned, so call this straight after the record under
        // test. EXPECT stands here because gtest's ASSERT macros work only in functions returning
        // void.
        EXPECT_GT(list_.GetCount(), 0);
        auto* e = dynamic_cast<T*>(list_.GetAt(list_.GetCount() - 1));
        EXPECT_NE(e, nullptr);
        return *e;
    }
    // A line record through two points in mm (the 0.175 offset taken off).
    static std::vector<std::int32_t> LineRecord(tw::CDPoint a, tw::CDPoint b) {
        // This inverts the callback's conversion, which divides by the divisor and then adds
        // 0.175. Rounding to whole units moves a point by at most half a unit, about 0.00003 mm at
        // 400 dpi, so the tests built on it compare to 1e-4.
        auto ext = [](double mm) { return static_cast<std::int32_t>(std::lround((mm - 0.175) * Divisor(400))); };
        return {ext(a.x), ext(a.y), ext(b.x), ext(b.y), 2048};
    }
};

TEST_F(VectorRecords, LineTakesTheOffsetWidthClassAndTheCurrentLayer) {
    std::int32_t rec[] = {102400, 204800, 307200, 204800, 2048};
    // The flag starts at 1 so that the 0 below can only come from the accepted record.
    CurrentConvertState().nothingRecognised = 1;
    EXPECT_EQ(OnVectorRecord(1, rec), 1);
    EXPECT_EQ(CurrentConvertState().nothingRecognised, 0);
    auto& line = Last<tw::CElemLine>();
    // Line coordinates are 1024ths of a pixel: 102400 is 100 pixels, 6.35 mm at 400 dpi, and the
    // callback adds 0.175 to make 6.525. The width gets no offset: 2048 is 2 pixels, 0.127 mm,
    // which falls in width class 0.
    EXPECT_NEAR(line.m_start.x, 6.525, 1e-9);
    EXPECT_NEAR(line.m_start.y, 12.875, 1e-9);
    EXPECT_NEAR(line.m_end.x, 19.225, 1e-9);
    EXPECT_NEAR(line.m_end.y, 12.875, 1e-9);
    EXPECT_NEAR(line.m_style.measured, 0.127, 1e-9);
    EXPECT_EQ(line.m_style.width, 0);
    EXPECT_EQ(line.m_style.type, 0);
    EXPECT_EQ(line.m_flags, 0);
    EXPECT_EQ(line.m_layer, 3);
    EXPECT_EQ(line.m_color, 7);
}

TEST_F(VectorRecords, FromDoublesFillsALineWithoutTheOffset) {
        tw::CElemLine line;
    // A selected flag is set beforehand to show that filling the line resets its flags to 0.
    line.m_flags = tw::EF_SELECTED;
    EXPECT_EQ(tw::document::FromDoubles(line, nullptr, 102400, 204800, 307200, 204800, 16384), 1);
    // The same coordinates give 6.35 here and 6.525 through OnVectorRecord, so the 0.175 belongs
    // to the callback and not to the conversion.
    EXPECT_NEAR(line.m_start.x, 6.35, 1e-9);
    EXPECT_NEAR(line.m_start.y, 12.7, 1e-9);
    EXPECT_NEAR(line.m_end.x, 19.05, 1e-9);
    EXPECT_NEAR(line.m_style.measured, 1.016, 1e-9);
    EXPECT_EQ(line.m_style.width, 4);
    EXPECT_EQ(line.m_flags, 0);
    EXPECT_EQ(line.m_layer, 3);
}

TEST_F(VectorRecords, ArcsCirclesAndArrowheadsTakeTheirPoints) {
    // The order is centre, radius, start point, end point, width. The radius 51200 is 50 pixels or
    // 3.175 mm, and the start lies that far right of the centre: 6.35 + 3.175 = 9.525. Unlike
    // lines, arcs and circles take no 0.175 offset.
    std::int32_t arc[] = {102400, 204800, 51200, 153600, 204800, 102400, 153600, 4096};
    EXPECT_EQ(OnVectorRecord(2, arc), 1);
    auto& a = Last<tw::CElemArc>();
    EXPECT_NEAR(a.m_center.x, 6.35, 1e-9);
    EXPECT_NEAR(a.m_center.y, 12.7, 1e-9);
    EXPECT_NEAR(a.m_radius, 3.175, 1e-9);
    EXPECT_NEAR(a.m_start.x, 9.525, 1e-9);
    EXPECT_NEAR(a.m_start.y, 12.7, 1e-9);
    EXPECT_NEAR(a.m_end.x, 6.35, 1e-9);
    EXPECT_NEAR(a.m_end.y, 9.525, 1e-9);
    EXPECT_NEAR(a.m_style.measured, 0.254, 1e-9);
    EXPECT_EQ(a.m_style.width, 1);
    EXPECT_EQ(a.m_color, 7);

    std::int32_t circle[] = {102400, 204800, 51200, 2048};
    EXPECT_EQ(OnVectorRecord(3, circle), 1);
    auto& c = Last<tw::CElemCirc>();
    EXPECT_NEAR(c.m_center.x, 6.35, 1e-9);
    EXPECT_NEAR(c.m_center.y, 12.7, 1e-9);
    EXPECT_NEAR(c.m_radius, 3.175, 1e-9);
    EXPECT_NEAR(c.m_style.measured, 0.127, 1e-9);
    EXPECT_EQ(c.m_layer, 3);
    EXPECT_EQ(list_.GetCount(), 2);

    tw::CElemArrow arrow;
    arrow.m_style.width = 5;
    std::int32_t corners[] = {1024, 2048, 3072, 4096, 5120, 6144};
    EXPECT_EQ(tw::document::FromVectorRecord(arrow, nullptr, corners), 1);
    // One pixel at 400 dpi, 0.0635 mm. The second corner of the record lands in m_pts[2] and the
    // third in m_pts[1], so the last two change places on the way in.
    const double k = 1024 / Divisor(400);
    EXPECT_NEAR(arrow.m_pts[0].x, 1 * k, 1e-12);
    EXPECT_NEAR(arrow.m_pts[0].y, 2 * k, 1e-12);
    EXPECT_NEAR(arrow.m_pts[2].x, 3 * k, 1e-12);
    EXPECT_NEAR(arrow.m_pts[2].y, 4 * k, 1e-12);
    EXPECT_NEAR(arrow.m_pts[1].x, 5 * k, 1e-12);
    EXPECT_NEAR(arrow.m_pts[1].y, 6 * k, 1e-12);
    EXPECT_EQ(arrow.m_style.width, 0);
    EXPECT_EQ(arrow.m_color, 7);
}

TEST_F(VectorRecords, PolylineKeepsAtMost32000VerticesAndStaysOpen) {
    const int n = 40000;
    // A polyline record is made of doubles: the width, the vertex count, then x and y pairs. Its
    // coordinates are whole pixels, so they are multiplied by 1024 before the division, while the
    // width 4096 is already in 1024ths and gives 0.254 mm.
    std::vector<double> rec = {4096, double(n)};
    for (int i = 0; i < n; ++i) rec.insert(rec.end(), {double(i % 7), 5.0});  // repeats are kept
    EXPECT_EQ(OnVectorRecord(5, rec.data()), 1);
    auto& poly = Last<tw::CElemPoly>();
    int count = 0;
    const tw::CDPoint* pts = poly.GetVertices(&count);
    ASSERT_EQ(count, 32000);
    EXPECT_NEAR(pts[1].x, 1 * 1024 / Divisor(400), 1e-12);
    EXPECT_NEAR(pts[1].y, 5 * 1024 / Divisor(400), 1e-12);
    EXPECT_EQ(poly.IsOpen(), 1);
    EXPECT_NEAR(poly.m_style.measured, 0.254, 1e-9);
    EXPECT_EQ(poly.m_style.width, 1);
    EXPECT_EQ(poly.m_layer, 3);
    EXPECT_EQ(poly.m_color, 7);

    // A negative count is taken as no vertices: the record still returns 1 and adds an empty
    // polyline.
    std::vector<double> empty = {2048, -3};
    EXPECT_EQ(OnVectorRecord(5, empty.data()), 1);
    int none = -1;
    Last<tw::CElemPoly>().GetVertices(&none);
    EXPECT_EQ(none, 0);
}

// A fax-like scan: 200 dpi across, 400 dpi down.
TEST_F(VectorRecords, EachAxisUsesItsOwnResolution) {
    auto& s = CurrentConvertState();
    s.dotsPerMmX = Divisor(200);
    s.dotsPerMmY = Divisor(400);
    // The same 100 pixels are 12.7 mm across at 200 dpi and 6.35 mm down at 400 dpi, so swapped
    // axes would show.
    std::vector<double> poly = {0, 1, 100, 100};
    EXPECT_EQ(OnVectorRecord(5, poly.data()), 1);
    int count = 0;
    const tw::CDPoint* p = Last<tw::CElemPoly>().GetVertices(&count);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(p[0].x, 12.7, 1e-9);
    EXPECT_NEAR(p[0].y, 6.35, 1e-9);

    std::int32_t line[] = {0, 102400, 0, 204800, 1024};
    EXPECT_EQ(OnVectorRecord(1, line), 1);
    auto& l = Last<tw::CElemLine>();
    EXPECT_NEAR(l.m_start.y, 6.35 + 0.175, 1e-9);
    EXPECT_NEAR(l.m_end.y, 12.7 + 0.175, 1e-9);
    // The width goes by the horizontal resolution: 1024 is one pixel, 0.127 mm at 200 dpi. The
    // vertical one would give 0.0635.
    EXPECT_NEAR(l.m_style.measured, 0.127, 1e-9);
}

TEST_F(VectorRecords, TrianglesAndUnknownCodesMakeNoEntity) {
    std::int32_t rec[8] = {1024, 1024, 2048, 2048, 3072, 1024, 0, 0};
    CurrentConvertState().nothingRecognised = 1;
    // A triangle counts as something recognised, so it returns 1 and clears the flag, yet it adds
    // nothing to the list. Unknown codes return 0.
    EXPECT_EQ(OnVectorRecord(4, rec), 1);
    EXPECT_EQ(CurrentConvertState().nothingRecognised, 0);
    for (std::int32_t code : {0, 6, 17, 18, 257, 273}) EXPECT_EQ(OnVectorRecord(code, rec), 0) << code;
    EXPECT_EQ(list_.GetCount(), 0);
}

TEST_F(VectorRecords, WithoutAnActiveDocumentNothingIsAdded) {
    doc_.active = false;
    std::int32_t line[] = {102400, 204800, 307200, 204800, 2048};
    std::vector<double> poly = {0, 2, 1, 1, 2, 2};
    EXPECT_EQ(OnVectorRecord(1, line), 0);
    EXPECT_EQ(OnVectorRecord(5, poly.data()), 0);
    tw::settings::SetActiveDocumentSource(nullptr);
    EXPECT_EQ(OnVectorRecord(1, line), 0);
    EXPECT_EQ(list_.GetCount(), 0);
    // With the document back in place, the missing target list alone must be enough to refuse the
    // record.
    CurrentConvertState().convertTarget = nullptr;  // between runs
    InstallDocument();
    EXPECT_EQ(OnVectorRecord(1, line), 0);
}

TEST_F(VectorRecords, KindsWithoutARecordFormFillNothing) {
    const std::int32_t payload[8] = {};
    struct Case {
        // The expected return values of FromVectorRecord and FromDoubles. Of the kinds tried in
        // this file, only the line gets 1 from FromDoubles; even the arc, which has a record form,
        // gets 0.
        std::int32_t type;
        int record, doubles;
    } cases[] = {{tw::ELEM_OVAL, 1, 0}, {tw::ELEM_EARC, 1, 0}, {tw::ELEM_FILL, 1, 0},
                 {tw::ELEM_TEXT, 0, 0}, {tw::ELEM_ARC, 1, 0}};
    for (const auto& c : cases) {
        auto e = tw::CreateElement(c.type);
        ASSERT_TRUE(e) << c.type;
        EXPECT_EQ(tw::document::FromVectorRecord(*e, nullptr, payload), c.record) << c.type;
        EXPECT_EQ(tw::document::FromDoubles(*e, nullptr, 0, 0, 1024, 0, 1024), c.doubles) << c.type;
        e->FreeData();
    }
}

TEST(StraightenLine, ClassesDirectionsByTheAngleAndLength) {
    tw::settings::ResetSettings();  // 5 degrees, 10 mm
    struct Case {
        double degrees, length;
        // Result 1 means nearly horizontal, 2 nearly vertical, 0 leave alone. A line already at 0
        // degrees gives 0, as do 95 degrees, right at the 5 degree limit, and 88 degrees at 9.999
        // mm, just too short. Directions count both ways round, so 177 and 183 are also nearly
        // horizontal.
        int result;
    } cases[] = {{3, 20, 1},  {6, 20, 0},   {3, 8, 0},    {88, 20, 2},  {0, 20, 0},   {177, 20, 1},
                 {183, 20, 1}, {358, 20, 1}, {272, 20, 2}, {95, 20, 0},  {88, 9.999, 0}, {45, 20, 0}};
    for (const auto& c : cases) {
        const double a = c.degrees * M_PI / 180;
        tw::CDPoint s{50, 50}, e{50 + c.length * std::cos(a), 50 + c.length * std::sin(a)}, mid{-1, -1};
        EXPECT_EQ(StraightenLine(s, e, &mid), c.result) << c.degrees << " " << c.length;
        if (c.result) {
            EXPECT_DOUBLE_EQ(mid.x, (s.x + e.x) / 2);
            EXPECT_DOUBLE_EQ(mid.y, (s.y + e.y) / 2);
        }
    }
}

TEST_F(VectorRecords, CadLinesAreStraightenedWhenTheSettingAsks) {
    const double a3 = 3 * M_PI / 180, a88 = 88 * M_PI / 180;
    auto near3 = LineRecord({10, 10}, {10 + 20 * std::cos(a3), 10 + 20 * std::sin(a3)});
    auto near88 = LineRecord({10, 10}, {10 + 20 * std::cos(a88), 10 + 20 * std::sin(a88)});
    struct Case {
        int mapMode, straighten;
        bool changed;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}};
    for (const auto& c : cases) {
        options_.mapMode = c.mapMode;
        options_.straightenLines = c.straighten;
        ASSERT_EQ(OnVectorRecord(1, near3.data()), 1);
        auto& h = Last<tw::CElemLine>();
        // The comparison is exact on purpose: straightening gives both ends the same coordinate,
        // whereas the slanted line keeps two different ones.
        EXPECT_EQ(h.m_start.y == h.m_end.y, c.changed);
        if (c.changed) {
            // The line settles at the height of its middle: 10 + 10 * sin(3°) is about 10.523,
            // halfway between the two ends.
            EXPECT_NEAR(h.m_start.y, 10 + 10 * std::sin(a3), 1e-4);
        }
        ASSERT_EQ(OnVectorRecord(1, near88.data()), 1);
        auto& v = Last<tw::CElemLine>();
        EXPECT_EQ(v.m_start.x == v.m_end.x, c.changed);
        if (c.changed) {
            EXPECT_NEAR(v.m_start.x, 10 + 10 * std::cos(a88), 1e-4);
        }
    }
}

TEST(RectifyPolygon, ClosesTheRectangleOfTwoCorners) {
    gPoint p[5];
    MakeRectifyPolygon(1, 2, 3, 4, p);
    // The two opposite corners (1, 2) and (3, 4) become four, and the first is repeated to close
    // the outline, so the caller's array needs room for five points.
    const double want[5][2] = {{1, 2}, {1, 4}, {3, 4}, {3, 2}, {1, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p[i].x, want[i][0]);
        EXPECT_EQ(p[i].y, want[i][1]);
    }
    EXPECT_EQ(OnConvertProgress(42), 42);
}

}  // namespace
