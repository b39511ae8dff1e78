// The hatching tool through the tool manager: loops from the picked
// boundaries, the fixed preview grid, the pattern of the command line's
// list on placing, the back steps and the flattening of arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <set>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/entity_settings.h"
#include "entities/line_types.h"
#include "entities/pen_palette.h"
#include "settings/settings.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/hatch_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeArc;
using document::testing::MakeLine;

// A fake view that also answers as the drawing's view, as the program's
// does: the pattern painter clips through it.
class PaintingView : public FakeView, public CDrawView {
public:
    using FakeView::FakeView;
    // The base class fills the context first and m_pView is set after it, so nothing the base
    // stores there can replace this view.
    void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) override {
        FakeView::SetupDrawContext(dc, ctx);
        ctx.m_pView = this;
    }
    int IsWholeSheetVisible() const override { return 1; }
    // Agrees with the client size below: 40 x 25 mm at 4 pixels a millimetre is 160 x 100. Keep
    // the two in step when changing either.
    CDRect GetVisibleRect() const override { return {0, 0, 40, 25}; }
    gdi::Point GetScrollPosition() const override { return {0, 0}; }
    gdi::Size GetClientSize() const override { return {160, 100}; }
    double GetZoom() const override { return 1.0; }
    // The setters of this view do nothing, so drawing code cannot shift the fixed geometry the
    // tests compute their pixels from.
    void SetZoom(double) override {}
    void GetCenter(double& x, double& y) const override { x = y = 0.5; }
    void SetCenter(double, double) override {}
    int GetFitFlag() const override { return 1; }
    void SetFitFlag(int) override {}
    void GetExtent(double& x, double& y) const override { x = y = 0; }
    void SetExtent(double, double) override {}
};

// Draws boundaries, starts the hatching tool with chosen options and reads its state directly:
// m_pFill holds the loops accepted so far and is null while there are none. Placing moves the
// result to the end of the entity list, where Placed() looks for it.
class HatchToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        // Needs the document made by OpenSheet, and takes the place of the fixture's view before
        // Manager() is called and the tools are registered.
        view_ = std::make_unique<PaintingView>(doc_.get());
        Manager();
        RegisterDrawTools();
    }
    void TearDown() override {
        // Unhooks the tools from the document while it still exists. The test guards against a
        // set-up that ended before there was a document.
        if (doc_) doc_->SetTools(nullptr);
        ManagerTest::TearDown();
    }
    // Four separate lines that share their corners, so the tool has to join them into a loop
    // itself. They also count as four entities in the list checks.
    void Box(double x1, double y1, double x2, double y2) {
        Add(MakeLine(x1, y1, x2, y1));
        Add(MakeLine(x2, y1, x2, y2));
        Add(MakeLine(x2, y2, x1, y2));
        Add(MakeLine(x1, y2, x1, y1));
    }
    // Automatic closed loops, pattern item `pattern`.
    COpHatch& Begin(int pattern) {
        // Both options are set before Start, so the tool begins with them already in place.
        SetOption(kOptionPickKind, 0);
        SetOption(kOptionHatchPattern, pattern);
        Start(33611);
        auto* t = dynamic_cast<COpHatch*>(&Tool());
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // Null when the last entity is no hatching, which the tests check before reading its loops.
    const CElemFill* Placed() { return dynamic_cast<const CElemFill*>(Last()); }
};

// The first click lies between the two boxes and gives the outer loop, the second inside the small
// box adds the inner one. Placing turns both into one entity with one undo record and leaves the
// tool empty at step 0.
TEST_F(HatchToolTest, NestedBoundariesGiveOneHatchingOfTwoLoopsInOneRecord) {
    Box(10, 10, 110, 60);
    Box(40, 25, 60, 45);
    COpHatch& t = Begin(1);
    Click({20, 20});
    Click({50, 35});
    ASSERT_NE(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_pFill->GetLoopCount(), 2);
    int n = 0;
    const int* ids = t.GetInputFields(&n);
    ASSERT_EQ(n, 4);
    // The place button is the fourth input field of the tool; changing that option is how the test
    // presses it.
    EXPECT_EQ(ids[3], kOptionPlace);
    ChangeOption(kOptionPlace, 0);
    // Eight boundary lines and one hatching: the boundaries stay, and the two loops do not become
    // two entities.
    ASSERT_EQ(List().GetCount(), 9);
    const CElemFill* fill = Placed();
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->GetLoopCount(), 2);
    for (const auto& loop : fill->m_loops) {
        EXPECT_EQ(loop->m_kind, 1);
        // The parameters are stored per loop, so each one must carry the kind and values of
        // pattern item 1.
        EXPECT_EQ(loop->m_params, (std::vector<double>{45, 10}));
        EXPECT_GE(loop->GetCount(), 4);
    }
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    EXPECT_TRUE(UndoTakesBackLast(1));
    EXPECT_EQ(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_contours.GetLoopCount(), 0);
    EXPECT_EQ(t.GetStep(), 0);
}

TEST_F(HatchToolTest, SolidFillTakesTheCurrentTransparency) {
    // The value has to be in the settings before InstallEntitySettings and before placing, as it
    // is expected back as the single parameter of the solid loops.
    settings::CurrentSettings().hatch[27] = 30;
    InstallEntitySettings();
    Box(10, 10, 110, 60);
    Begin(0);
    Click({20, 20});
    // Finishing places the accepted loops too, not just the place button.
    ChangeOption(kOptionFinish, 0);
    const CElemFill* fill = Placed();
    ASSERT_NE(fill, nullptr);
    for (const auto& loop : fill->m_loops) {
        EXPECT_EQ(loop->m_kind, 15);
        EXPECT_EQ(loop->m_params, (std::vector<double>{30}));
    }
}

// Without a click inside the box there is nothing to place, so both buttons must leave the four
// lines alone and write no undo record.
TEST_F(HatchToolTest, PlacingWithoutLoopsDoesNothing) {
    Box(10, 10, 110, 60);
    Begin(1);
    ChangeOption(kOptionPlace, 0);
    ChangeOption(kOptionFinish, 0);
    EXPECT_EQ(List().GetCount(), 4);
    // Zero also shows that the lines drawn by the test itself make no record.
    EXPECT_EQ(UndoKind(), 0);
}

// The grid lines of the preview, in client pixels (4 a millimetre).
struct Grid {
    // Sets drop a line drawn twice and keep the positions sorted, which the spacing check depends
    // on.
    std::set<int> rows, columns;
    // Lines that are neither horizontal nor vertical, such as those of a slanted pattern; a pure
    // grid leaves it at 0.
    int other = 0;
};
// Reads the grid back from the recorded drawing calls. MoveTo(40,60) followed by LineTo(440,60)
// has equal y and is entered as row 60; equal x gives a column. Each LineTo is measured from the
// last MoveTo, so the function suits single segments and not chains of LineTo.
Grid PreviewLines(const std::vector<std::string>& calls) {
    Grid g;
    bool after = false;
    int x0 = 0, y0 = 0;
    for (const std::string& c : calls) {
        // Calls before the first switch to drawing mode 10 do not belong to the preview and are
        // skipped.
        if (c == "SetROP2(10)") after = true;
        if (!after) continue;
        int x = 0, y = 0;
        if (std::sscanf(c.c_str(), "MoveTo(%d,%d)", &x, &y) == 2) {
            x0 = x;
            y0 = y;
        } else if (std::sscanf(c.c_str(), "LineTo(%d,%d)", &x, &y) == 2) {
            if (y == y0) g.rows.insert(y);
            else if (x == x0) g.columns.insert(x);
            else ++g.other;
        }
    }
    return g;
}

TEST_F(HatchToolTest, ThePreviewIsTheFiveMillimetreGridWhateverThePattern) {
    Box(10, 10, 110, 60);
    for (int pattern : {1, 9}) {
        SCOPED_TRACE(pattern);
        COpHatch& t = Begin(pattern);
        Click({20, 20});
        // The pattern is changed once more after the loop is accepted, so a preview that followed
        // the option would differ from the plain grid.
        ChangeOption(kOptionHatchPattern, pattern == 1 ? 2 : 0);
        // Recording covers this one call, so lines drawn by the click or the option change stay
        // out of the result.
        View().record = true;
        View().recorded.clear();
        t.ToggleFeedback();
        View().record = false;
        const Grid g = PreviewLines(View().recorded);
        EXPECT_EQ(g.other, 0);
        // The box is 100 x 50 mm, so a 5 mm grid has about 20 columns and 10 rows. Half of that is
        // asked for, which leaves room at the borders and still rules out an empty preview.
        ASSERT_GE(g.rows.size(), 5u);
        ASSERT_GE(g.columns.size(), 10u);
        for (const std::set<int>* lines : {&g.rows, &g.columns}) {
            int prev = *lines->begin();
            for (int v : *lines) {
                if (v != prev) {
                    // 5 mm at 4 pixels a millimetre. The sets are sorted, so neighbours in them
                    // are neighbours on the screen; the first value meets itself and is skipped.
                    EXPECT_EQ(v - prev, 20);
                }
                prev = v;
            }
        }
        // Drawing the same XOR picture again wipes it out, so the tool goes on with the feedback
        // state it had before the recording.
        t.ToggleFeedback();
    }
}

// Each accepted loop is outlined in XOR (not-XOR pen) with the solid pen of
// the guideline colour, whichever index the colour settings give it.
TEST_F(HatchToolTest, TheAcceptedLoopsAreOutlinedInTheGuidelineColour) {
    Box(10, 10, 30, 20);
    CPenPalette& palette = GetPenPalette();
    // The palette is shared by the whole program. The destructor puts the index back to 12 even
    // when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { GetPenPalette().m_nGuidelineIndex = 12; }
    } restore;
    for (int index : {12, 2}) {
        SCOPED_TRACE(index);
        // Set before the tool starts and draws, so no part of the feedback is made with the old
        // colour.
        palette.m_nGuidelineIndex = index;
        COpHatch& t = Begin(1);
        Click({15, 15});
        View().record = true;
        View().recorded.clear();
        t.ToggleFeedback();
        View().record = false;
        t.ToggleFeedback();
        char pen[80];
        // Spells the expected pen as the fake view records it, with the colour asked from the
        // palette so that the check holds for either index.
        std::snprintf(pen, sizeof pen, "SelectPen(style=0,width=1,color=0x%06X)", unsigned(palette.Color(index)));
        const std::vector<std::string>& calls = View().recorded;
        // The size of the list stands for not found. The search stops at the first solid pen in
        // this colour directly followed by drawing mode 10 and a polyline.
        std::size_t outline = calls.size();
        for (std::size_t i = 0; i + 2 < calls.size() && outline == calls.size(); ++i)
            if (calls[i] == pen && calls[i + 1] == "SetROP2(10)" && calls[i + 2].rfind("Polyline(", 0) == 0) outline = i + 2;
        ASSERT_LT(outline, calls.size());
        // The box's four corners in client pixels, back to the first.
        std::set<std::string> corners;
        std::string first, last, point;
        int n = 0;
        // Cuts the text after the nine characters of Polyline( into points at blanks and the
        // closing bracket. The blank added at the end makes sure the last point is completed.
        for (char ch : calls[outline].substr(9) + " ") {
            if (ch != ' ' && ch != ')') {
                point += ch;
                continue;
            }
            // Two separators in a row, such as the bracket and the added blank, leave no point
            // between them.
            if (point.empty()) continue;
            if (n++ == 0) first = point;
            last = point;
            corners.insert(point);
            point.clear();
        }
        // Four corners and the first one again to close the outline make five points at least.
        EXPECT_GE(n, 5);
        EXPECT_EQ(first, last);
        // The box from (10, 10) to (30, 20) times 4 pixels a millimetre. The set ignores where the
        // outline starts and which way it runs.
        EXPECT_EQ(corners, (std::set<std::string>{"40,40", "120,40", "120,80", "40,80"}));
        // Nothing of the feedback takes the dotted rubber-band pen.
        for (const std::string& c : calls) EXPECT_EQ(c.find("SelectPen(style=2"), std::string::npos) << c;
        // Takes the accepted loop back, so the round with the next colour index starts without
        // one.
        RightClick();
    }
}

// The loop accepted last goes first. With the final one gone the fill itself is dropped, which the
// other tests read as no loops.
TEST_F(HatchToolTest, RightClicksTakeTheLoopsBackOneByOne) {
    Box(10, 10, 110, 60);
    Box(40, 25, 60, 45);
    COpHatch& t = Begin(1);
    Click({20, 20});
    Click({50, 35});
    RightClick();
    ASSERT_NE(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_pFill->GetLoopCount(), 1);
    RightClick();
    EXPECT_EQ(t.m_pFill, nullptr);
}

TEST_F(HatchToolTest, ArcsAreFlattenedWithinAThousandthOfAMillimetre) {
    struct Case {
        // The angles match 2 * acos(1 - 0.001 / r), the step at which a chord strays 0.001 mm from
        // its arc. For r = 1 that is 2 * 2.5626 = 5.1252 degrees. For r = 0.01 it would be about
        // 51.7, so the 45 shows the upper limit.
        double r, degrees;
    } cases[] = {{0.01, 45}, {1, 5.1252}, {100, 0.51247}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_NEAR(ArcStepAngle(c.r) * 180 / std::numbers::pi, c.degrees, 1e-3);
        auto circle = std::make_unique<CElemCirc>();
        circle->m_center = {50, 50};
        circle->m_radius = c.r;
        CElemList list;
        list.AddElement(std::move(circle));
        CContourSource source;
        source.list = &list;
        CContourPiece piece;
        piece.element = 0;
        // Takes the entire circle, which is why the piece gets no start or end point here.
        piece.whole = 1;
        std::vector<CDPoint> pts;
        PieceToPoints(piece, &source, true, pts);
        ASSERT_GE(pts.size(), 3u);
        // The angle between the first two points as seen from the centre, with y turned over
        // because it grows downward. The absolute value below makes the direction of travel
        // irrelevant.
        const double a = std::atan2(-(pts[1].y - 50), pts[1].x - 50) - std::atan2(-(pts[0].y - 50), pts[0].x - 50);
        EXPECT_NEAR(std::fabs(a) * 180 / std::numbers::pi, c.degrees, 1e-3);
    }
}

// The area a loop of points encloses and the box it spans.
struct LoopShape {
    double area = 0;
    CDRect box;
};
LoopShape ShapeOf(const std::vector<CDPoint>& p) {
    LoopShape s;
    // The box starts from the first point, so the list must not be empty.
    s.box = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const CDPoint& a = p[i];
        // The last point is joined to the first one. A list that already repeats its first point
        // at the end gives the same area, as that extra step adds zero.
        const CDPoint& b = p[(i + 1) % p.size()];
        s.area += a.x * b.y - b.x * a.y;
        s.box = {std::min(s.box.x1, a.x), std::min(s.box.y1, a.y), std::max(s.box.x2, a.x), std::max(s.box.y2, a.y)};
    }
    // The sum is twice the area, signed by the direction of travel; the box from (10, 10) to (110,
    // 60) gives 5000 either way round.
    s.area = std::fabs(s.area) / 2;
    return s;
}

// A boundary with an arc in it, drawn either way round: the loop follows
// the boundary as the view draws it, so the fill covers the area inside
// it and nothing of the other side of the curve.
TEST_F(HatchToolTest, ABoundaryWithAnArcIsFilledOnTheSideItIsDrawn) {
    constexpr double pi = std::numbers::pi;
    // Half the chord at 10 mm from the centre: sqrt(20 * 20 - 10 * 10) = 17.32.
    const double halfChord = std::sqrt(300.0);
    // The circle (50, 30) r 20 cut at y = 40 keeps a segment of this area below the chord.
    const double segment = 400 * std::acos(0.5) - 10 * halfChord;
    auto earc = [](CDPoint a, CDPoint b) {
        auto e = std::make_unique<CElemEArc>();
        e->m_center = {50, 30};
        e->m_rx = 25;
        e->m_ry = 15;
        e->m_start = a;
        e->m_end = b;
        return e;
    };
    struct Case {
        const char* name;
        std::function<void(HatchToolTest&)> draw;
        CDPoint inside;
        double area;
        CDRect box;
    } cases[] = {
        {"D to the right, line down",
         [](HatchToolTest& t) {
             t.Add(MakeLine(30, 10, 30, 50));
             // From the bottom (30, 50) counter-clockwise over the right to the top (30, 10): half
             // a disc of radius 20, with an area of 200 * pi = 628.3.
             t.Add(MakeArc({30, 30}, 20, {30, 50}, {30, 10}));
         },
         {40, 30}, 200 * pi, {30, 10, 50, 50}},
        {"D to the right, line up",
         [](HatchToolTest& t) {
             t.Add(MakeLine(30, 50, 30, 10));
             t.Add(MakeArc({30, 30}, 20, {30, 50}, {30, 10}));
         },
         {40, 30}, 200 * pi, {30, 10, 50, 50}},
        {"D to the left, line down",
         [](HatchToolTest& t) {
             t.Add(MakeLine(30, 10, 30, 50));
             t.Add(MakeArc({30, 30}, 20, {30, 10}, {30, 50}));
         },
         {20, 30}, 200 * pi, {10, 10, 30, 50}},
        {"D to the left, line up",
         [](HatchToolTest& t) {
             t.Add(MakeLine(30, 50, 30, 10));
             t.Add(MakeArc({30, 30}, 20, {30, 10}, {30, 50}));
         },
         {20, 30}, 200 * pi, {10, 10, 30, 50}},
        {"D to the right, its side in two lines drawn apart",
         [](HatchToolTest& t) {
             // Both halves of the side start in the middle and run apart, so one of them has to be
             // followed against its own direction.
             t.Add(MakeLine(30, 30, 30, 10));
             t.Add(MakeLine(30, 30, 30, 50));
             t.Add(MakeArc({30, 30}, 20, {30, 50}, {30, 10}));
         },
         {40, 30}, 200 * pi, {30, 10, 50, 50}},
        {"circle cut by a chord, the larger part",
         [](HatchToolTest& t) {
             auto c = std::make_unique<CElemCirc>();
             c->m_center = {50, 30};
             c->m_radius = 20;
             t.Add(std::move(c));
             // The line reaches past the circle on both sides, so the loop must be cut at the
             // crossings, x = 50 - 17.32 and 50 + 17.32, and not at the line's ends.
             t.Add(MakeLine(25, 40, 75, 40));
         },
         {50, 25}, 400 * pi - segment, {30, 10, 70, 40}},
        {"circle cut by a chord, the smaller part",
         [](HatchToolTest& t) {
             auto c = std::make_unique<CElemCirc>();
             c->m_center = {50, 30};
             c->m_radius = 20;
             t.Add(std::move(c));
             t.Add(MakeLine(75, 40, 25, 40));
         },
         {50, 45}, segment, {50 - halfChord, 40, 50 + halfChord, 50}},
        // An elliptic arc (50, 30) 25 x 15, its upper or lower half, closed by its axis.
        {"upper half ellipse, line right",
         [earc](HatchToolTest& t) {
             // Start on the right and end on the left makes the upper half; the lower half further
             // down has the ends exchanged. Either has the area pi * 25 * 15 / 2 = 589.05.
             t.Add(earc({75, 30}, {25, 30}));
             t.Add(MakeLine(25, 30, 75, 30));
         },
         {50, 25}, pi * 25 * 15 / 2, {25, 15, 75, 30}},
        {"upper half ellipse, line left",
         [earc](HatchToolTest& t) {
             t.Add(earc({75, 30}, {25, 30}));
             t.Add(MakeLine(75, 30, 25, 30));
         },
         {50, 25}, pi * 25 * 15 / 2, {25, 15, 75, 30}},
        {"lower half ellipse, line right",
         [earc](HatchToolTest& t) {
             t.Add(earc({25, 30}, {75, 30}));
             t.Add(MakeLine(25, 30, 75, 30));
         },
         {50, 35}, pi * 25 * 15 / 2, {25, 30, 75, 45}},
        {"lower half ellipse, line left",
         [earc](HatchToolTest& t) {
             t.Add(earc({25, 30}, {75, 30}));
             t.Add(MakeLine(75, 30, 25, 30));
         },
         {50, 35}, pi * 25 * 15 / 2, {25, 30, 75, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw(*this);
        COpHatch& t = Begin(1);
        Click(c.inside);
        ASSERT_NE(t.m_pFill, nullptr);
        ASSERT_EQ(t.m_pFill->GetLoopCount(), 1);
        const LoopShape s = ShapeOf(t.m_pFill->m_loops[0]->m_pts);
        // Chords lie slightly inside the arc, so the area comes out a little small. Half a square
        // millimetre covers that and is far below the difference a wrong part would make.
        EXPECT_NEAR(s.area, c.area, 0.5);
        EXPECT_NEAR(s.box.x1, c.box.x1, 2e-3);
        EXPECT_NEAR(s.box.y1, c.box.y1, 2e-3);
        EXPECT_NEAR(s.box.x2, c.box.x2, 2e-3);
        EXPECT_NEAR(s.box.y2, c.box.y2, 2e-3);
        // The placed hatching keeps the loop.
        ChangeOption(kOptionPlace, 0);
        const CElemFill* fill = Placed();
        ASSERT_NE(fill, nullptr);
        // Measured again on the placed entity, as placing could still turn or change the points
        // that were right in the tool.
        EXPECT_NEAR(ShapeOf(fill->m_loops[0]->m_pts).area, c.area, 0.5);
        while (List().GetCount() > 0) List().Detach(0);
    }
}

// Traced by hand the other way round, along the arc in its own sense.
TEST_F(HatchToolTest, AFreeTraceAlongAnArcIsFilledOnTheSideItIsDrawn) {
    Add(MakeLine(30, 10, 30, 50));
    Add(MakeArc({30, 30}, 20, {30, 50}, {30, 10}));
    SetOption(kOptionPickKind, 1);
    SetOption(kOptionHatchPattern, 1);
    Start(33611);
    auto* t = dynamic_cast<COpHatch*>(&Tool());
    ASSERT_NE(t, nullptr);
    // The option value 1 appears in the tool as pick kind 2, the free trace this test depends on.
    ASSERT_EQ(t->m_nPickKind, 2);
    // From the bottom of the arc over its rightmost point to the top, then down the line through
    // its middle. The fifth point equals the first and closes the loop.
    for (const CDPoint& p : {CDPoint{30, 50}, CDPoint{50, 30}, CDPoint{30, 10}, CDPoint{30, 30}, CDPoint{30, 50}})
        Click(p);
    ASSERT_NE(t->m_pFill, nullptr);
    ASSERT_EQ(t->m_pFill->GetLoopCount(), 1);
    const LoopShape s = ShapeOf(t->m_pFill->m_loops[0]->m_pts);
    EXPECT_NEAR(s.area, 200 * std::numbers::pi, 0.5);
    // The area alone would also fit a half disc to the left; the range from 30 to 50 proves the
    // right side.
    EXPECT_NEAR(s.box.x1, 30, 2e-3);
    EXPECT_NEAR(s.box.x2, 50, 2e-3);
}

// Radii under half a thousandth once gave no step at all.
TEST_F(HatchToolTest, ATinyArcStillGivesFinitePoints) {
    // Here 1 - 0.001 / 0.0004 = -1.5 lies outside the range of acos, so the step must come from
    // the limit of 45 degrees.
    EXPECT_EQ(ArcStepAngle(0.0004), std::numbers::pi / 4);
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {50, 50};
    arc->m_radius = 0.0004;
    arc->m_start = {50.0004, 50};
    arc->m_end = {49.9996, 50};
    CElemList list;
    list.AddElement(std::move(arc));
    CContourSource source;
    source.list = &list;
    CContourPiece piece;
    piece.element = 0;
    // Repeats the arc's own ends, so the piece covers the whole arc although the flag for a whole
    // element is not set.
    piece.start = {50.0004, 50};
    piece.end = {49.9996, 50};
    std::vector<CDPoint> pts;
    PieceToPoints(piece, &source, true, pts);
    EXPECT_GE(pts.size(), 2u);
    // A step that is not a number would spread into the coordinates, and isfinite catches that as
    // well as infinity.
    for (const CDPoint& p : pts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
}  // namespace tw::tools::testing
