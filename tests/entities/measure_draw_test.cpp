// The measure mark's draw on the recording device context: extension lines,
// the arrowhead at the second end, the label's text, height and place, and
// the measure-only pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "entities/draw_bodies.h"
#include "entities/draw_fixture.h"
#include "entities/elem_guide.h"
#include "entities/measure_draw.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw {
namespace {

using tw::testing::Count;
using tw::testing::FakeView;
using tw::testing::Only;

// At a scale of 1:2, 10 mm on the sheet stands for 20 mm, so a test can tell whether the scale was
// applied.
class ScaledDocument : public settings::ActiveDocument {
public:
    double Resolution() const override { return 254; }  // 10 dots a millimetre
    void GetScale(int& num, int& den) const override {
        num = 1;
        den = 2;
    }
};

// Settings, palette, transform and draw bodies are shared by the whole process, so they are put
// into a known state before each test.
class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ResetEntitySettings();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        InstallStandardDrawBodies();
        // The context only points at the fixture's device context and view, which therefore have
        // to outlive each draw.
        ctx_.m_pDC = &dc_;
        ctx_.m_pView = &view_;
        ctx_.m_rcSheet = {0, 0, 1000, 1000};
        ctx_.m_dScaleX = ctx_.m_dScaleY = 10.0;
        ctx_.m_bVectorMode = 1;
        // The source captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        settings::SetActiveDocumentSource([this] { return &doc_; });
    }
    void TearDown() override {
        settings::SetActiveDocumentSource(nullptr);
        ResetDrawBodies();
        settings::ResetSettings();
    }
    // In mode 0 the first two points are measured horizontally, and the third sets the height of
    // the dimension line.
    CElemMeasure Mark(CDPoint p1, CDPoint p2, CDPoint p3, int mode) {
        CElemMeasure m;
        m.m_pts[0] = p1;
        m.m_pts[1] = p2;
        m.m_pts[2] = p3;
        m.m_mode = mode;
        return m;
    }
    // Strokes as "x1,y1-x2,y2" in device units.
    std::vector<std::string> Strokes() const {
        std::vector<std::string> out;
        std::string from;
        for (const std::string& c : Only(dc_, {"MoveTo", "LineTo"})) {
            // Cuts out the text between the brackets: "MoveTo(100,110)" gives "100,110".
            const std::string at = c.substr(c.find('(') + 1, c.size() - c.find('(') - 2);
            // A LineTo starts where the previous stroke ended, so from has to advance after every
            // stroke as well. A move to 0,0 with lines to 5,0 and 5,5 gives "0,0-5,0" and
            // "5,0-5,5".
            if (c.rfind("MoveTo", 0) == 0) from = at;
            else out.push_back(from + "-" + at), from = at;
        }
        return out;
    }

    gdi::RecordingDc dc_;
    FakeView view_;
    CDrawContext ctx_;
    ScaledDocument doc_;
};

TEST_F(MeasureTest, ExtensionLinesStartAtMostTheWholeDistanceFromTheirPoints) {
    // P3 lies 1.7 below P1 and 3.7 below P2: gaps 1 (integer part of 1.7) and 2.
    CElemMeasure m = Mark({10, 10}, {30, 8}, {20, 11.7}, 0);
    EXPECT_EQ(m.Draw(&ctx_), 1);
    const std::vector<std::string> s = Strokes();
    // Two extension lines, the dimension line and two arrowhead strokes are expected in this
    // order. The assertion also stops the test before it indexes a list that is too short.
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[0], "100,110-100,137");  // from y 11 to 11.7 + 2
    EXPECT_EQ(s[1], "300,100-300,137");  // from y 10 to 13.7
    EXPECT_EQ(s[2], "100,117-300,117");  // the dimension line
}

TEST_F(MeasureTest, ArrowheadAtTheSecondEndTwentyDegreesEitherSide) {
    settings::CurrentSettings().dim.terminalLength = 5;
    CElemMeasure m = Mark({10, 10}, {30, 10}, {20, 20}, 0);
    m.Draw(&ctx_);
    const std::vector<std::string> s = Strokes();
    ASSERT_GE(s.size(), 5u);
    // From B = (30, 20) back towards A, turned by +-20 degrees: 5 cos 20 = 4.70, 5 sin 20 = 1.71.
    const double dx = 5 * std::cos(kPi / 9) * 10, dy = 5 * std::sin(kPi / 9) * 10;
    // Adding 0.5 before truncation rounds correctly only for coordinates that are not negative,
    // which holds here.
    auto at = [](double x, double y) { return std::to_string(int(x + 0.5)) + "," + std::to_string(int(y + 0.5)); };
    EXPECT_EQ(s[3], "300,200-" + at(300 - dx, 200 - dy));
    EXPECT_EQ(s[4], "300,200-" + at(300 - dx, 200 + dy));
}

TEST_F(MeasureTest, MeasureOnlyDrawsNothingButStoresTheValue) {
    CElemMeasure m = Mark({0, 0}, {10, 0}, {5, 5}, 0);
    // DrawNow runs the same mark without output, yet still leaves the length behind: 10 mm at 1:2
    // is 20. The flag has to be back at 0 afterwards, or a later draw could be taken for a
    // measuring pass.
    m.DrawNow(&ctx_);
    EXPECT_TRUE(Only(dc_, {"MoveTo", "LineTo", "TextOut", "Polyline"}).empty());
    EXPECT_DOUBLE_EQ(m.m_length, 20.0);  // 10 mm on the sheet at a scale of 1:2
    EXPECT_EQ(m.m_drawingNow, 0);
}

TEST_F(MeasureTest, LabelTextByDisplayUnit) {
    struct Case {
        int unit;
        const char* text;
    } cases[] = {
        {settings::kUnitMM, "\"20.000000\""},
        {settings::kUnitCM, "\"2.000000\""},
        // Pixels at the document's 10 dots a millimetre, the drawing scale not applied.
        {settings::kUnitPixel, "\"100\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        settings::CurrentSettings().unit = c.unit;
        // The cases share one recorder, so old calls are dropped; otherwise the second case would
        // count two labels.
        dc_.ClearCalls();
        CElemMeasure m = Mark({0, 0}, {10, 0}, {5, 5}, 0);
        m.Draw(&ctx_);
        const std::vector<std::string> texts = Only(dc_, {"TextOut"});
        ASSERT_EQ(texts.size(), 1u);
        // The quotes are part of the search, so "2.000000" cannot match the tail of a longer
        // number.
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
    }
}

TEST_F(MeasureTest, LabelKeepsFifteenUnitsAtEveryZoom) {
    for (double scale : {2.0, 10.0, 37.5}) {
        SCOPED_TRACE(scale);
        ctx_.m_dScaleX = ctx_.m_dScaleY = scale;
        dc_.ClearCalls();
        CElemMeasure m = Mark({0, 0}, {40, 0}, {20, 5}, 0);
        m.Draw(&ctx_);
        // The font in force when the label is written.
        const std::vector<std::string> calls = Only(dc_, {"SelectFont", "TextOut"});
        const auto text = std::find_if(calls.begin(), calls.end(),
                                       [](const std::string& c) { return c.rfind("TextOut", 0) == 0; });
        ASSERT_NE(text, calls.end());
        ASSERT_NE(text, calls.begin());
        // The calls are filtered to fonts and texts in their original order, so the entry before
        // the first text is the font it was written with. The assertion against begin() keeps this
        // step back inside the vector.
        const std::string& font = *(text - 1);
        EXPECT_TRUE(font.rfind("SelectFont(height=15,", 0) == 0 || font.rfind("SelectFont(height=-15,", 0) == 0)
            << font;
    }
}

TEST_F(MeasureTest, CoincidingEndsPlaceTheLabelAlongX) {
    CElemMeasure m = Mark({10, 10}, {10, 10}, {10, 10}, 2);
    // Equal ends give no direction for the label, yet the draw must still succeed and write it
    // once.
    EXPECT_EQ(m.Draw(&ctx_), 1);
    EXPECT_DOUBLE_EQ(m.m_length, 0.0);
    EXPECT_EQ(Count(dc_, "TextOut"), 1);
}

// Modes 0, 1 and 2 may swap the ends so that a label reads from left to right or upwards, where
// the larger y comes first. Mode 7 leaves them as given, although a lies to the right of b.
TEST(MeasureLabel, ReadingOrderOfTheEnds) {
    struct Case {
        int mode;
        CDPoint a, b;
        CDPoint first;
    } cases[] = {
        {0, {5, 0}, {1, 0}, {1, 0}},
        {2, {1, 0}, {1, 3}, {1, 3}},  // vertical: upwards on the sheet
        {1, {0, 1}, {0, 4}, {0, 4}},
        {7, {5, 0}, {1, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        // The function reorders its arguments in place, so it works on copies of the table's
        // points.
        CDPoint a = c.a, b = c.b;
        OrderLabelPoints(c.mode, a, b);
        EXPECT_EQ(a.x, c.first.x);
        EXPECT_EQ(a.y, c.first.y);
    }
}

}  // namespace
}  // namespace tw
