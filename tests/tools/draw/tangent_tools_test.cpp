// The tangent arc and circle tools through the tool manager on the drawing
// tools' sheet: what a pick takes (nearest entity, visible layers,
// guidelines while shown, polyline segments), the circles and arcs added,
// refused picks and solves, picks that went away between inputs, the
// highlighted objects, step texts, back steps and the Ctrl dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_text.h"
#include "entities/pen_palette.h"
#include "geometry/lines.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/tangent_arc_tools.h"
#include "tools/draw/tangent_circle_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;

std::unique_ptr<CElemCirc> MakeCircle(double x, double y, double r, int colour = 0) {
    auto c = std::make_unique<CElemCirc>();
    c->m_center = {x, y};
    c->m_radius = r;
    c->m_color = colour;
    return c;
}

// An ellipse of semi-axes 10 and 5 about the origin, its long axis along x.
std::unique_ptr<CElemOval> MakeEllipse() {
    auto e = std::make_unique<CElemOval>();
    e->m_rx = 10;
    e->m_ry = 5;
    return e;
}

// The quarter of the circle (20, 0) r 5 from its top to its left end.
std::unique_ptr<CElemArc> MakeQuarterArc() {
    auto a = std::make_unique<CElemArc>();
    a->m_center = {20, 0};
    a->m_radius = 5;
    a->m_start = {20, -5};
    a->m_end = {15, 0};
    return a;
}

std::unique_ptr<CElemText> MakeText(double x, double y) {
    auto t = std::make_unique<CElemText>();
    t->m_pos = {x, y};
    t->m_height = 5.0;
    t->m_textWidth = 5.0;
    t->m_text = "A";
    return t;
}

// A square hatching of side 10 from (x, y).
std::unique_ptr<CElemFill> MakeHatching(double x, double y) {
    // The loop is closed by giving its first corner again as the fifth point. The fill takes the
    // loop over by move, and the caller then owns the fill alone.
    auto loop = std::make_unique<CElemFillLoop>();
    for (CDPoint p : {CDPoint{x, y}, CDPoint{x + 10, y}, CDPoint{x + 10, y + 10}, CDPoint{x, y + 10}, CDPoint{x, y}})
        loop->AppendPoint(p.x, p.y);
    auto fill = std::make_unique<CElemFill>();
    fill->AddLoop(std::move(loop));
    return fill;
}

// One step of user input. kind decides which members count: the point and flags for a click, the
// text for typing, and none of them for a right click.
struct Input {
    enum Kind { kClick, kType, kRight } kind;
    CDPoint p{};
    unsigned flags = 0;
    const char* text = "";
};
Input At(double x, double y, unsigned flags = 0) { return {Input::kClick, {x, y}, flags}; }
Input Typed(const char* text) { return {Input::kType, {}, 0, text}; }

struct Circle {
    CDPoint c;
    double r;
};

// Each circle command with its arc twin.
struct Twin {
    // The two commands take the same inputs up to the circle; the arc command then asks for a
    // start and an end angle. Keeping them in pairs lets one table row test both.
    int circle, arc;
};
constexpr Twin kCentre{kCmdCircleCenterTangent, kCmdArcCenterTangent};
constexpr Twin kRadiusPoint{kCmdCircleRadiusTangentPoint, kCmdArcRadiusTangentPoint};
constexpr Twin kRadius2{kCmdCircleRadius2Tangents, kCmdArcRadius2Tangents};
constexpr Twin k2Points{kCmdCircle2PointsTangent, kCmdArc2PointsTangent};
constexpr Twin k2Objects{kCmdCircle2TangentsPoint, kCmdArc2TangentsPoint};
constexpr Twin k3Objects{kCmdCircle3Tangents, kCmdArc3Tangents};

// These four commands ask for the radius at step 0, so a test that picks objects has to type one
// first.
bool IsRadiusTool(int command) {
    return command == kCmdCircleRadiusTangentPoint || command == kCmdArcRadiusTangentPoint ||
           command == kCmdCircleRadius2Tangents || command == kCmdArcRadius2Tangents;
}

// Fixture for the tangent tools. Play makes a drawing and feeds inputs to one command; Run does
// this for a circle command and its arc twin and compares the result with the same expected
// circle.
class TangentToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
    }

    using Drawing = std::function<void(TangentToolTest&)>;

    // The tool's picked object k, through either family.
    CElement* Object(int k) {
        // The arc and circle tools belong to separate class families, each with its own Object, so
        // both casts are tried. Another tool records a failure and gives nullptr.
        if (auto* arc = dynamic_cast<CTangentArcTool*>(&Tool())) return arc->Object(k);
        if (auto* circle = dynamic_cast<CTangentCircleTool*>(&Tool())) return circle->Object(k);
        ADD_FAILURE() << "no tangent tool";
        return nullptr;
    }
    // The circle the tool shows or builds.
    const CElemCirc& ToolCircle() {
        // The arc is tried by pointer, which may fail quietly. The circle is cast by reference, so
        // a tool of neither kind throws std::bad_cast.
        if (auto* arc = dynamic_cast<COpArc*>(&Tool())) return arc->Circle();
        return dynamic_cast<COpCircle&>(Tool()).Circle();
    }

    void Apply(const Input& in) {
        switch (in.kind) {
        case Input::kClick:
            // The mouse moves to the point before it clicks, as a real one does, so the tool has
            // updated its preview and the object under the cursor by the time of the click.
            Move(in.p, in.flags);
            Click(in.p, in.flags);
            break;
        case Input::kType: Type(in.text); break;
        case Input::kRight: RightClick(); break;
        }
    }

    // The drawing made afresh, the inputs given to command; each addition
    // one record of kind 25.
    void Play(int command, const Drawing& drawing, const std::vector<Input>& inputs) {
        // Guidelines are switched on again for every drawing, because some cases hide them and the
        // setting belongs to the list. The undo records are cleared so that the kind checked later
        // comes from this run.
        List().RemoveAll();
        List().SetShowGuideline(1);
        Store().Clear();
        drawing(*this);
        // Counted after the drawing is made, so that index drawn_ is the first entity the tool
        // adds.
        drawn_ = List().GetCount();
        ASSERT_NE(Start(command), nullptr);
        for (const Input& in : inputs) {
            const int before = List().GetCount();
            Apply(in);
            // An input that adds nothing is accepted here, and the caller checks the final count.
            // One that does add must add exactly one entity and leave a record of the right kind.
            if (List().GetCount() > before) {
                EXPECT_EQ(List().GetCount(), before + 1);
                EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
            }
        }
    }

    // A case run for the circle command and, when it has one, the arc twin;
    // the arc's angle steps are clicked at 0 and 90 degrees about the
    // expected centre after the inputs (when a circle is expected).
    struct Case {
        // One row for both twins: the drawing, the inputs up to the circle, the circles expected
        // and the step the tool ends at. An empty circle list means that the inputs must be
        // refused.
        const char* what;
        Twin tools;
        Drawing drawing;
        std::vector<Input> inputs;
        std::vector<Circle> circles;  // added, after the drawing's own entities
        int step;
        bool arcToo = true;
    };
    void Run(const Case& c) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("circle");
            Play(c.tools.circle, c.drawing, c.inputs);
            // A fatal check, since the loop below reads the added entities by index.
            ASSERT_EQ(List().GetCount(), drawn_ + static_cast<int>(c.circles.size()));
            for (std::size_t i = 0; i < c.circles.size(); ++i)
                EXPECT_TRUE(CircleAt(drawn_ + static_cast<int>(i), c.circles[i].c, c.circles[i].r, 1e-6));
            EXPECT_EQ(Tool().GetStep(), c.step);
        }
        if (!c.arcToo) return;
        SCOPED_TRACE("arc");
        std::vector<Input> inputs = c.inputs;
        // The two angle clicks are placed about a single centre, so a row can expect one circle at
        // most.
        ASSERT_LE(c.circles.size(), 1u);
        if (!c.circles.empty()) {
            const CDPoint k = c.circles[0].c;
            // Just the direction from the centre matters for an angle, so the clicks lie 1000
            // away, clear of the drawing. The first is at 0 degrees; the second has the smaller y,
            // which is up on the sheet and counts as 90 degrees.
            inputs.push_back(At(k.x + 1000, k.y));
            inputs.push_back(At(k.x, k.y - 1000));
        }
        Play(c.tools.arc, c.drawing, inputs);
        ASSERT_EQ(List().GetCount(), drawn_ + static_cast<int>(c.circles.size()));
        // After its two angle clicks the arc tool must stand where the circle tool stood at once.
        // A refused row adds no angle clicks, so both stop at the same step there too.
        EXPECT_EQ(Tool().GetStep(), c.step);
        if (c.circles.empty()) return;
        const Circle& k = c.circles[0];
        // The arc runs from the right end to the top of the circle: for centre (5, 5) and radius
        // 5, from (10, 5) to (5, 0).
        EXPECT_TRUE(ArcAt(List().GetCount() - 1, k.c, k.r, {k.c.x + k.r, k.c.y}, {k.c.x, k.c.y - k.r}, 1e-6));
    }

    int drawn_ = 0;  // the entities of the case's drawing
};

const TangentToolTest::Drawing kVerticalLine = [](TangentToolTest& t) { t.Add(MakeLine(10, -5, 10, 5)); };
const TangentToolTest::Drawing kCrossingLines = [](TangentToolTest& t) {
    t.Add(MakeLine(-20, 0, 20, 0));
    t.Add(MakeLine(0, -20, 0, 20));
};

TEST_F(TangentToolTest, CentreAndObject) {
    // The radius is the distance from the centre to the touching point. For the circle at (20, 0)
    // with radius 5 that is 20 - 5 = 15 on the near side and 20 + 5 = 25 on the far side, chosen
    // by the click. For the arc it is the root of 20 * 20 + 10 * 10, less 5, or about 17.36.
    const Case cases[] = {
        {"a line: radius 10, touching at (10, 0)", kCentre, kVerticalLine, {At(0, 0), At(10, 4)}, {{{0, 0}, 10}}, 0},
        {"a click on the line far from (10, 0)", kCentre, kVerticalLine, {At(0, 0), At(10, -4.9)}, {{{0, 0}, 10}},
         0},
        {"a click far from every entity takes the nearest", kCentre, kVerticalLine, {At(0, 0), At(60, 90)},
         {{{0, 0}, 10}}, 0},
        {"a circle clicked near (15, 0): radius 15", kCentre, [](TangentToolTest& t) { t.Add(MakeCircle(20, 0, 5)); },
         {At(0, 0), At(15.5, 0.5)}, {{{0, 0}, 15}}, 0},
        {"the same circle near (25, 0): radius 25", kCentre,
         [](TangentToolTest& t) { t.Add(MakeCircle(20, 0, 5)); }, {At(0, 0), At(24.5, 0.5)}, {{{0, 0}, 25}}, 0},
        // The arc is picked on its span and touched off it, at 206 degrees.
        {"an arc counts as its whole circle", kCentre, [](TangentToolTest& t) { t.Add(MakeQuarterArc()); },
         {At(0, 10), At(15.08, -0.87)}, {{{0, 10}, std::sqrt(500.0) - 5}}, 0},
        {"an ellipse: the normal foot nearest the click", kCentre, [](TangentToolTest& t) { t.Add(MakeEllipse()); },
         {At(0, -20), At(1, -6)}, {{{0, -20}, 15}}, 0},
        {"a centre on the picked line adds nothing", kCentre, kVerticalLine, {At(10, 0), At(10, 3)}, {}, 1},
        {"a pick on an empty drawing is ignored", kCentre, [](TangentToolTest&) {}, {At(0, 0), At(10, 0)}, {}, 1},
        {"hidden layers and hidden guidelines: nothing to pick", kCentre,
         [](TangentToolTest& t) {
             const int layer = t.doc_->AddLayer(nullptr, 0, 0);
             // Clears just the lowest bit of the layer's flags, which takes the line on it out of
             // the pick. With the guideline hidden as well, the drawing has entities but none to
             // choose.
             t.doc_->GetLayer(layer)->m_nVisible &= ~1;
             t.Add(MakeLine(10, -5, 10, 5, layer));
             t.Add(MakeGuide(5, -50, 5, 50));
             t.List().SetShowGuideline(0);
         },
         {At(0, 0), At(10, 0)}, {}, 1},
        {"guidelines hidden: a pick beside one takes the nearest other entity", kCentre,
         [](TangentToolTest& t) {
             t.Add(MakeGuide(5, -50, 5, 50));
             t.Add(MakeLine(10, -5, 10, 5));
             // The click at x = 5.1 lies beside the guideline at x = 5. With guidelines hidden the
             // line at x = 10 is taken and the radius is 10; the next row shows them and gets 5.
             t.List().SetShowGuideline(0);
         },
         {At(0, 0), At(5.1, 0)}, {{{0, 0}, 10}}, 0},
        {"guidelines shown: the guideline", kCentre,
         [](TangentToolTest& t) {
             t.Add(MakeGuide(5, -50, 5, 50));
             t.Add(MakeLine(10, -5, 10, 5));
         },
         {At(0, 0), At(5.1, 0)}, {{{0, 0}, 5}}, 0},
        {"a hatching fails the step", kCentre, [](TangentToolTest& t) { t.Add(MakeHatching(30, -5)); },
         {At(0, 0), At(31, 0)}, {}, 1},
        {"a text is never picked", kCentre, [](TangentToolTest& t) { t.Add(MakeText(30, 0)); },
         {At(0, 0), At(31, 0)}, {}, 1},
        {"a closed polyline picked near its closing segment", kCentre,
         [](TangentToolTest& t) { t.Add(MakePoly({{10, -5}, {20, -5}, {20, 5}, {10, 5}}, 0)); },
         {At(0, 0), At(10.2, 0)}, {{{0, 0}, 10}}, 0},
        {"the same polyline open: no closing segment", kCentre,
         [](TangentToolTest& t) { t.Add(MakePoly({{10, -5}, {20, -5}, {20, 5}, {10, 5}}, 1)); },
         {At(0, 0), At(10.2, 0)}, {{{0, 0}, 20}}, 0},
        {"typed points are picked like clicks", kCentre, kVerticalLine, {Typed("0,254"), Typed("10,250")},
         {{{0, 0}, 10}}, 0},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(TangentToolTest, RadiusAndObjects) {
    // The picks choose among the possible circles: clicks on the positive halves of both axes put
    // the radius 5 centre at (5, 5). A circle added leaves the tool at step 1, not 0, since the
    // radius is kept for the next one; a refused input leaves it at its own step.
    const Case cases[] = {
        {"radius 5 and two crossing lines: centre on the quadrant's bisector", kRadius2, kCrossingLines,
         {Typed("5"), At(3, 0), At(0, 3)}, {{{5, 5}, 5}}, 1},
        {"the same line twice is refused", kRadius2, kCrossingLines, {Typed("5"), At(3, 0), At(6, 0)}, {}, 2},
        {"a click at the radius step is ignored", kRadius2, kCrossingLines, {At(3, 0)}, {}, 0},
        {"radius 5, the line y = 0 and the point (0, -10)", kRadiusPoint, kCrossingLines,
         {Typed("5"), At(3, 0.5), At(3, -10)}, {{{3, -5}, 5}}, 1},
        {"radius 5 and a circle: outside it through the point", kRadiusPoint,
         [](TangentToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {Typed("5"), At(0, -5.5), At(0, -15)},
         {{{0, -10}, 5}}, 1},
        {"radius 5 and an ellipse picked at its top", kRadiusPoint, [](TangentToolTest& t) { t.Add(MakeEllipse()); },
         {Typed("5"), At(0, -5.5), At(0, -15)}, {{{0, -10}, 5}}, 1},
        {"a polyline's segment through the first pick", kRadius2,
         [](TangentToolTest& t) {
             // The first pick, at (3, 0), lies on the polyline's long segment along y = 0, so the
             // result must equal the one for two plain crossing lines.
             t.Add(MakePoly({{-20, 0}, {20, 0}, {20, -20}}, 1));
             t.Add(MakeLine(0, -20, 0, 20));
         },
         {Typed("5"), At(3, 0), At(0, 3)}, {{{5, 5}, 5}}, 1},
        {"a point on the object's pick is ignored", kRadiusPoint, kCrossingLines, {Typed("5"), At(3, 0), At(3, 0)},
         {}, 2},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(TangentToolTest, TwoAndThreeObjects) {
    // The hatching can be hit by a click but no circle can touch it. Rows use it as the second or
    // third object to see the tool refuse without losing its step.
    const Drawing lineAndHatching = [](TangentToolTest& t) {
        t.Add(MakeLine(-20, 0, 20, 0));
        t.Add(MakeCircle(0, -20, 5));
        t.Add(MakeHatching(30, -5));
    };
    // Two points (-5, -10) and (5, -10) with the line y = 0 put the centre at (0, -r). Then 25 +
    // (10 - r) squared equals r squared, so 125 = 20r and r is 6.25.
    const Case cases[] = {
        {"two points and a line", k2Points, [](TangentToolTest& t) { t.Add(MakeLine(-20, 0, 20, 0)); },
         {At(-5, -10), At(5, -10), At(1, 1)}, {{{0, -6.25}, 6.25}}, 0},
        {"an object click on the first point is ignored", k2Points,
         [](TangentToolTest& t) { t.Add(MakeLine(-20, 0, 20, 0)); }, {At(-5, -10), At(5, -10), At(-5, -10)}, {}, 2},
        {"the same entity twice: two objects and a point", k2Objects, kCrossingLines, {At(3, 0), At(6, 0)}, {}, 1},
        {"the same entity twice: three objects", k3Objects, kCrossingLines, {At(3, 0), At(0, 3), At(0, 6)}, {}, 2},
        // The solvers answer none for kinds they do not take; the tool stays.
        {"a hatching as second object: the solving click is refused", k2Objects, lineAndHatching,
         {At(0, 0), At(31, 0), At(10, -10)}, {}, 2},
        {"a hatching as third object", k3Objects, lineAndHatching, {At(0, 0), At(0, -15), At(31, 0)}, {}, 2},
        {"a hatching as second object of radius and two objects", kRadius2, lineAndHatching,
         {Typed("5"), At(0, 0), At(31, 0)}, {}, 2},
    };
    for (const Case& c : cases) Run(c);
}

// Parallel lines, concentric circles and configurations without a circle:
// the tools add nothing and keep their step, or add a circle that touches
// every object (a line at distance r, a circle at r plus or minus its radius)
// and passes through the given point.
TEST_F(TangentToolTest, ParallelConcentricAndUnsolvableConfigurations) {
    // The gap is 10, so a circle touching both lines has radius 5 and its centre at y = 5. Through
    // the point (3, 5) that leaves centres at x = -2 or x = 8, and the test accepts either.
    const Drawing parallel = [](TangentToolTest& t) {
        t.Add(MakeLine(-50, 0, 50, 0));
        t.Add(MakeLine(-50, 10, 50, 10));
    };
    const Drawing concentric = [](TangentToolTest& t) {
        t.Add(MakeCircle(0, 0, 2));
        t.Add(MakeCircle(0, 0, 10));
    };
    // Rows with added set do not name a circle, since several may fit. They are judged by touching
    // each line and circle of the drawing and by passing through the points in through.
    struct Row {
        const char* what;
        int command;
        Drawing drawing;
        std::vector<Input> inputs;
        int step;                    // where the tool stands afterwards
        bool added;
        std::vector<CDPoint> through = {};  // points the added circle passes through
    };
    const Row rows[] = {
        {"radius and two parallel lines: the solver takes none", kCmdCircleRadius2Tangents, parallel,
         {Typed("5"), At(0, 0), At(0, 10)}, 2, false},
        {"a radius too small for the gap", kCmdCircleRadius2Tangents, parallel, {Typed("3"), At(0, 0), At(0, 10)}, 2,
         false},
        {"two parallel lines and a point between", kCmdCircle2TangentsPoint, parallel,
         {At(0, 0), At(0, 10), At(3, 5)}, 0, true, {{3, 5}}},
        {"two parallel lines and a point outside the strip", kCmdCircle2TangentsPoint, parallel,
         {At(0, 0), At(0, 10), At(3, 15)}, 2, false},
        {"three parallel lines", kCmdCircle3Tangents,
         [](TangentToolTest& t) {
             for (double y : {0.0, 10.0, 20.0}) t.Add(MakeLine(-50, y, 50, y));
         },
         {At(0, 0), At(5, 10), At(10, 20)}, 2, false},
        {"two parallel lines and one across", kCmdCircle3Tangents,
         [](TangentToolTest& t) {
             t.Add(MakeLine(-50, 0, 50, 0));
             t.Add(MakeLine(-50, 10, 50, 10));
             t.Add(MakeLine(20, -50, 20, 50));
         },
         {At(0, 0), At(5, 10), At(20, 5)}, 0, true},
        {"a centre at the circle's centre", kCmdCircleCenterTangent,
         [](TangentToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {At(0, 0), At(5, 0)}, 1, false},
        {"the same for the arc", kCmdArcCenterTangent, [](TangentToolTest& t) { t.Add(MakeCircle(0, 0, 5)); },
         {At(0, 0), At(5, 0)}, 1, false},
        {"concentric circles and a third inside the ring", kCmdCircle3Tangents,
         [](TangentToolTest& t) {
             t.Add(MakeCircle(0, 0, 2));
             t.Add(MakeCircle(0, 0, 10));
             t.Add(MakeCircle(6, 1, 1));
         },
         {At(2, 0), At(10, 0), At(5, 1)}, 0, true},
        {"radius and concentric circles", kCmdCircleRadius2Tangents, concentric, {Typed("4"), At(2, 0), At(10, 0)},
         2, false},
        {"two points on the picked line", kCmdCircle2PointsTangent,
         [](TangentToolTest& t) { t.Add(MakeLine(-50, 0, 50, 0)); }, {At(-5, 0), At(5, 0), At(0, 1)}, 2, false},
        {"two points on both sides of the line", kCmdCircle2PointsTangent,
         [](TangentToolTest& t) { t.Add(MakeLine(-50, 0, 50, 0)); }, {At(0, -5), At(3, 5), At(0, 0.5)}, 2, false},
        {"a point more than a diameter from the line", kCmdCircleRadiusTangentPoint,
         [](TangentToolTest& t) { t.Add(MakeLine(-50, 0, 50, 0)); }, {Typed("5"), At(0, 0), At(0, -30)}, 2, false},
        {"a point inside the picked circle", kCmdCircleRadiusTangentPoint,
         [](TangentToolTest& t) { t.Add(MakeCircle(0, 0, 20)); }, {Typed("5"), At(20, 0), At(12, 0)}, 1, true,
         {{12, 0}}},
        {"a radius too large for the inside", kCmdCircleRadiusTangentPoint,
         [](TangentToolTest& t) { t.Add(MakeCircle(0, 0, 5)); }, {Typed("20"), At(5, 0), At(2, 0)}, 2, false},
        {"two circles farther apart than a diameter", kCmdCircleRadius2Tangents,
         [](TangentToolTest& t) {
             t.Add(MakeCircle(0, 0, 2));
             t.Add(MakeCircle(50, 0, 2));
         },
         {Typed("5"), At(2, 0), At(48, 0)}, 2, false},
        {"a polyline of one point", kCmdCircle3Tangents,
         [](TangentToolTest& t) {
             t.Add(MakePoly({{0, 0}}, 1));
             t.Add(MakeLine(-50, 10, 50, 10));
             t.Add(MakeLine(20, -50, 20, 50));
         },
         {At(0, 0), At(5, 10), At(20, 5)}, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Play(r.command, r.drawing, r.inputs);
        EXPECT_EQ(Tool().GetStep(), r.step);
        ASSERT_EQ(List().GetCount(), drawn_ + (r.added ? 1 : 0));
        if (!r.added) continue;
        // The tool's circle follows the drawing's own entities, so it is at index drawn_; the
        // count was asserted above.
        const auto* c = dynamic_cast<const CElemCirc*>(List().GetAt(drawn_));
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < drawn_; ++i) {
            const CElement* e = List().GetAt(i);
            // Entities other than lines and circles keep a gap of 0 and so are not measured.
            double gap = 0;
            if (const auto* line = dynamic_cast<const CElemLine*>(e)) {
                CDPoint foot;
                gap = std::fabs(PointLineDistance(line->m_start, line->m_end, c->m_center, foot) - c->m_radius);
            } else if (const auto* k = dynamic_cast<const CElemCirc*>(e)) {
                const double d = Distance(c->m_center, k->m_center);
                // Two circles touch from outside when their centres are the sum of the radii
                // apart, and from inside when they are the difference apart. The smaller error
                // counts, so either way is accepted: radii 20 and 5 touch at a distance of 25 or
                // 15.
                gap = std::min(std::fabs(d - (c->m_radius + k->m_radius)),
                               std::fabs(d - std::fabs(c->m_radius - k->m_radius)));
            }
            EXPECT_LE(gap, 1e-5) << "entity " << i << ": circle (" << c->m_center.x << ", " << c->m_center.y << ") r "
                                 << c->m_radius;
        }
        for (const CDPoint& p : r.through) EXPECT_NEAR(Distance(c->m_center, p), c->m_radius, 1e-6);
    }
}

// The circle of three circles of radius 2 touches each: its distance to
// each centre is its radius plus or minus 2.
TEST_F(TangentToolTest, ThreeCirclesPickedOnTheirInnerSides) {
    const CDPoint centres[] = {{0, 0}, {10, 0}, {5, 10}};
    // The mean of the three centres. Each pick is made on the side of its circle that faces this
    // point.
    const CDPoint middle{5, 10.0 / 3};
    for (int command : {kCmdCircle3Tangents, kCmdArc3Tangents}) {
        SCOPED_TRACE(command);
        std::vector<Input> inputs;
        for (const CDPoint& k : centres) {
            const double d = Distance(k, middle);
            // Goes from the circle's centre 2 units, its radius, toward the middle point. For the
            // circle at the origin the distance is about 6.01, so the click lands near (1.66,
            // 1.11), exactly on the circle.
            inputs.push_back(At(k.x + 2 * (middle.x - k.x) / d, k.y + 2 * (middle.y - k.y) / d));
        }
        // The arc command needs a start and an end direction after the third object before it adds
        // anything.
        if (command == kCmdArc3Tangents) {
            inputs.push_back(At(100, 0));
            inputs.push_back(At(5, -100));
        }
        Play(command, [&](TangentToolTest& t) { for (const CDPoint& k : centres) t.Add(MakeCircle(k.x, k.y, 2)); },
             inputs);
        ASSERT_EQ(List().GetCount(), 4);
        const CElement* added = List().GetAt(3);
        CDPoint c;
        double r = 0;
        // The two commands add different classes, so centre and radius are copied out and a single
        // check serves both.
        if (const auto* circle = dynamic_cast<const CElemCirc*>(added)) {
            c = circle->m_center;
            r = circle->m_radius;
        } else {
            const auto* arc = dynamic_cast<const CElemArc*>(added);
            ASSERT_NE(arc, nullptr);
            c = arc->m_center;
            r = arc->m_radius;
        }
        for (const CDPoint& k : centres) {
            const double d = Distance(c, k);
            // Touching from outside or from inside is accepted for each circle separately, because
            // the test does not fix which of the possible circles the solver gives.
            EXPECT_TRUE(std::fabs(d - (r + 2)) <= 1e-5 || std::fabs(d - std::fabs(r - 2)) <= 1e-5)
                << "centre (" << c.x << ", " << c.y << ") r " << r << " to (" << k.x << ", " << k.y << ")";
        }
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

TEST_F(TangentToolTest, APointInsideASecondCircleAddsNothingThoughACircleWasShown) {
    const Drawing drawing = [](TangentToolTest& t) {
        t.Add(MakeLine(-50, 0, 50, 0));
        t.Add(MakeCircle(0, -10, 20));
    };
    // The second pick is the lowest point of the circle about (0, -10) with radius 20, at y = 10.
    Play(kCmdCircle2TangentsPoint, drawing, {At(-30, 0), At(0, 10)});
    ASSERT_EQ(Tool().GetStep(), 2);
    // About 7.07 from the circle's centre and so well inside its radius of 20. The preview has a
    // circle for this point, but the click must still be refused and the step kept.
    const CDPoint inside{5, -5};
    Move(inside);
    EXPECT_GT(ToolCircle().m_radius, 0) << "the rubber band shows a circle";
    EXPECT_EQ(Click(inside), 0);
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Tool().GetStep(), 2);

    // About 25.96 from the same centre, so outside the circle. The same tool, without a restart,
    // must now add its circle.
    const CDPoint outside{-25, -3};
    Move(outside);
    EXPECT_EQ(Click(outside), 1);
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    const auto* circle = dynamic_cast<const CElemCirc*>(List().GetAt(2));
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(Distance(circle->m_center, outside), circle->m_radius, 1e-6) << "through the point";
    // The line is y = 0, so the distance of the centre from it is simply the size of its y.
    EXPECT_NEAR(std::fabs(circle->m_center.y), circle->m_radius, 1e-5) << "touching the line";
    EXPECT_NEAR(Distance(circle->m_center, {0, -10}), circle->m_radius + 20, 1e-5) << "touching the circle outside";
    EXPECT_TRUE(UndoTakesBackLast(1));
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(TangentToolTest, TheRadiusToolsFitTheNextObjectWithTheSameRadius) {
    Play(kCmdCircleRadiusTangentPoint,
         [](TangentToolTest& t) {
             t.Add(MakeLine(-20, 0, 20, 0));
             t.Add(MakeLine(50, -50, 50, 50));
         },
         {Typed("5"), At(0, 0.5), At(0, -10)});
    EXPECT_EQ(Tool().GetStep(), 1);
    // Picks the second line at x = 50 without typing a radius again. With the point (40, 20) the
    // centre must be 5 from both, which gives (45, 20).
    Click({49, 20});
    Click({40, 20});
    ASSERT_EQ(List().GetCount(), 4);
    EXPECT_TRUE(CircleAt(2, {0, -5}, 5, 1e-6));
    EXPECT_TRUE(CircleAt(3, {45, 20}, 5, 1e-6));
    EXPECT_EQ(Tool().GetStep(), 1);
}

// The first object goes while the tool holds it: taken off by the undo and
// freed when the next record replaces the undo's (its slot left empty or
// filled by another entity). The tool's moves, clicks and feedback that
// follow use nothing of it (run under ASan).
TEST_F(TangentToolTest, AnObjectThatWentCountsAsNone) {
    for (int command : {kCmdCircle3Tangents, kCmdArc3Tangents, kCmdCircle2TangentsPoint, kCmdArc2TangentsPoint,
                        kCmdCircleRadius2Tangents, kCmdArcRadius2Tangents}) {
        for (bool slotRefilled : {false, true}) {
            SCOPED_TRACE(::testing::Message() << command << (slotRefilled ? " refilled" : " emptied"));
            List().RemoveAll();
            Store().Clear();
            Add(MakeCircle(20, 0, 5));
            Add(MakeCircle(10, 20, 5));
            // The first object is added through a tool's AddElement, which leaves an undo record,
            // so that a later undo can take this very circle off while the tested tool still holds
            // it. release() hands the entity over.
            VCZOperate adder;
            adder.m_pDoc = doc_.get();
            adder.AddElement(MakeCircle(0, 0, 5).release(), 0, -1, 0);
            View().record = true;
            Start(command);
            // The radius commands must be past step 0 before a click can pick an object.
            if (IsRadiusTool(command)) Type("3");
            Move({0, -5});
            ASSERT_EQ(Click({0, -5}), 1);
            ASSERT_NE(Object(0), nullptr);

            ASSERT_EQ(Store().Undo(), 1);
            // Two ways for the object to go: a new record replaces the undone one and a text fills
            // the place in the list, or the records are cleared and the place stays empty. A text
            // is used because these tools do not pick it.
            if (slotRefilled) adder.AddElement(MakeText(40, 0).release(), 0, -1, 0);
            else Store().Clear();
            const int count = List().GetCount();
            // The first two points lie on the two circles that remain, so the tool gets good picks
            // and has every chance to solve. The third serves as a further pick or as a point.
            for (const CDPoint& p : {CDPoint{20, -5}, CDPoint{10, 15}, CDPoint{30, 30}}) {
                Move(p);
                Click(p);
                // Draws the feedback and takes it away again, since the highlight of picked
                // objects is another place where the held object is used.
                Manager().ToggleFeedback();
                Manager().ToggleFeedback();
            }
            EXPECT_EQ(Object(0), nullptr);
            EXPECT_EQ(List().GetCount(), count) << "no circle from an object that went";
            View().record = false;
            // Steps back to the start before the drawing is cleared for the next round. The limit
            // of three keeps a tool that refuses to step back from looping forever.
            for (int i = 0; i < 3 && Tool().GetStep() > 0; ++i) RightClick();
        }
    }
}

// Objects are drawn over in exclusive-or in their own colours while their
// steps are under way; a printing context gets nothing.
TEST_F(TangentToolTest, PickedObjectsAreHighlightedInTheirOwnColours) {
    // Colours 2, 4 and 6: blue, green and red.
    Add(MakeCircle(0, 0, 5, 2));
    Add(MakeCircle(20, 0, 5, 4));
    Add(MakeCircle(10, 20, 5, 6));
    const CPenPalette& palette = GetPenPalette();
    auto pen = [&](int colour) {
        // In exclusive-or drawing, a pen of background ^ colour over the background gives the
        // colour itself, so each object's own colour can be recognised by its pen.
        char text[80];
        std::snprintf(text, sizeof text, "SelectPen(style=0,width=1,color=0x%06X)",
                      unsigned(palette.m_background ^ palette.Color(colour)));
        return std::string(text);
    };
    auto shown = [&] {
        View().recorded.clear();
        Manager().ToggleFeedback();
        // Copied and not referenced, because the second toggle goes on recording. That toggle also
        // leaves the feedback in the state it was found in.
        std::vector<std::string> calls = View().recorded;
        Manager().ToggleFeedback();
        return calls;
    };
    auto has = [](const std::vector<std::string>& calls, const std::string& call) {
        return std::count(calls.begin(), calls.end(), call);
    };
    View().record = true;

    Start(kCmdCircle3Tangents);
    Click({0, -5});
    std::vector<std::string> calls = shown();
    EXPECT_EQ(has(calls, "SetROP2(7)"), 1);
    EXPECT_EQ(has(calls, pen(2)), 1);
    Move({20, -5});
    calls = shown();
    // The mouse is over the second circle but it has not been clicked. The sum of 1 means that
    // just one of the two is marked.
    EXPECT_EQ(has(calls, pen(2)) + has(calls, pen(4)), 1) << "the circle tool marks the second from step 2";
    Click({20, -5});
    Move({10, 15});
    calls = shown();
    // Two picked objects and the one under the cursor, each drawn once, whatever their order.
    EXPECT_EQ(has(calls, pen(2)) + has(calls, pen(4)) + has(calls, pen(6)), 3);
    EXPECT_GT(ToolCircle().m_radius, 0) << "the circle tool previews its circle";
    EXPECT_EQ(has(calls, "SetROP2(10)"), 1) << "and draws it";

    View().recordPrinting = true;
    // The tool is still at its third step with three objects to mark, so an empty record here
    // comes from the printing state alone.
    EXPECT_TRUE(shown().empty());
    View().recordPrinting = false;
    RightClick();
    RightClick();

    // The arc twin shows no circle before the third click.
    Start(kCmdArc3Tangents);
    Click({0, -5});
    Click({20, -5});
    Move({10, 15});
    calls = shown();
    EXPECT_EQ(has(calls, pen(2)) + has(calls, pen(4)) + has(calls, pen(6)), 3);
    // A radius of 0 means no circle is ready. The arc command marks the same three objects at this
    // point but draws no circle yet.
    EXPECT_EQ(ToolCircle().m_radius, 0);
    EXPECT_EQ(has(calls, "SetROP2(10)"), 0);

    Start(kCmdArcCenterTangent);
    Click({40, -40});
    // The centre is the only point given so far. The object is found from the cursor, and the
    // circle touching it is already shown before the click.
    Move({20, -5});
    calls = shown();
    EXPECT_EQ(has(calls, pen(4)), 1) << "the object under the cursor";
    EXPECT_EQ(has(calls, "SetROP2(10)"), 1) << "the circle touching it";
}

TEST_F(TangentToolTest, BackStepsLetGoOfTheirObjects) {
    Add(MakeCircle(0, 0, 5));
    Add(MakeCircle(20, 0, 5));
    Add(MakeCircle(10, 20, 5));

    Start(kCmdCircle2TangentsPoint);
    Click({0, -5});
    Click({20, -5});
    ASSERT_NE(Object(1), nullptr);
    // Cleared so that the single warp counted below belongs to this right click.
    View().warps.clear();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Object(1), nullptr);
    EXPECT_NE(Object(0), nullptr);
    ASSERT_EQ(View().warps.size(), 1u);
    // The cursor goes back to where the second object was picked, so the same pick can be made
    // again.
    EXPECT_EQ(View().warps[0].x, Client({20, -5}).x) << "to the point of the step taken again";
    RightClick();
    EXPECT_EQ(Object(0), nullptr);

    Start(kCmdArc3Tangents);
    Click({0, -5});
    Click({20, -5});
    Click({10, 15});
    // Three picks have given the circle and the tool waits for the start angle. Two back steps
    // must drop the third and second objects and keep the first.
    ASSERT_EQ(Tool().GetStep(), 3);
    RightClick();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Object(1), nullptr);
    EXPECT_EQ(Object(2), nullptr);
    EXPECT_NE(Object(0), nullptr);

    Start(kCmdCircleCenterTangent);
    Click({40, -40});
    // This move lets the tool take the object under the cursor without a click; the back step has
    // to let go of that one too.
    Move({20, -5});
    View().warps.clear();
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Object(0), nullptr);
    EXPECT_TRUE(View().warps.empty()) << "the cursor stays";
}

TEST_F(TangentToolTest, CtrlOpensTheRadiusAndCentreDialogExceptForTheCentreCircle) {
    // Stands in for the user: sets the radius to 7 and accepts. The host lists each showing in
    // radiusCenterShown, and it is that list the rows count.
    DocHost().radiusCenter = [](document::RadiusCenterValues& v) {
        v.radius = 7;
        return true;
    };
    // The inputs put Ctrl on the click that completes the circle, as that is where the dialog
    // would open. In the last row the three picks are all on the same line, so no circle is
    // solved.
    struct Row {
        int command;
        std::vector<Input> inputs;
        int dialogs;
    } rows[] = {
        {kCmdCircleCenterTangent, {At(0, 0), At(10, 4, MK_CONTROL)}, 0},
        {kCmdArcCenterTangent, {At(0, 0), At(10, 4, MK_CONTROL), At(100, 0), At(0, -100)}, 1},
        {kCmdCircle2PointsTangent, {At(-5, -10), At(5, -10), At(10, 1, MK_CONTROL)}, 1},
        {kCmdArc3Tangents, {At(10, 0), At(0, 0), At(0, 1, MK_CONTROL)}, 0},  // refused: no solve, no dialog
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        DocHost().radiusCenterShown.clear();
        Play(r.command, [](TangentToolTest& t) { t.Add(MakeLine(10, -50, 10, 50)); }, r.inputs);
        EXPECT_EQ(static_cast<int>(DocHost().radiusCenterShown.size()), r.dialogs);
    }
    DocHost().radiusCenter = nullptr;
}

TEST_F(TangentToolTest, StepTextsAndPointKinds) {
    // The arc commands share these texts for their two angle steps, so they are named once and
    // appended to each arc row.
    const char* start = "開始点(角)を指定";
    const char* end = "終了点(角)を指定";
    const char* startPrompt = "弧の開始角を入力、または開始点を指定してください。";
    const char* endPrompt = "弧の終了角を入力、または終了点を指定してください。";
    // One entry per step in each list. In these rows the point kind is 3 where a radius is
    // entered, 2 where an object is picked and 0 where a point or an angle is given.
    struct Row {
        int command;
        const char* name;
        std::vector<const char*> captions, prompts;
        std::vector<int> kinds;
    };
    const Row rows[] = {
        {kCmdCircleCenterTangent, "中心と接物円", {"中心点を指定", "接物を指定"},
         {"中心点を指定してください。", "接物を指定してください。"}, {0, 2}},
        {kCmdCircleRadiusTangentPoint, "半径と接物点円", {"半径を入力", "接物を指定", "円周上の点を指定"},
         {"半径を入力してください。", "接物を指定してください。", "円周上の点を指定してください。"}, {3, 2, 0}},
        {kCmdCircleRadius2Tangents, "半径と２接物円", {"半径を入力", "1番目の接物を指定", "2番目の接物を指定"},
         {"半径を入力してください。", "接物1を指定してください。", "接物2を指定してください。"}, {3, 2, 2}},
        {kCmdCircle2PointsTangent, "２点と接物円", {"1点目を指定", "2点目を指定", "接物を指定"},
         {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。", "接物を指定してください。"},
         {0, 0, 2}},
        {kCmdCircle2TangentsPoint, "２接物と点円", {"1番目の接物を指定", "2番目の接物を指定", "円周上の点を指定"},
         {"接物1を指定してください。", "接物2を指定してください。", "円周上点を指定してください。"}, {2, 2, 0}},
        {kCmdCircle3Tangents, "３接物円", {"1番目の接物を指定", "2番目の接物を指定", "3番目の接物を指定"},
         {"接物1を指定してください。", "接物2を指定してください。", "接物3を指定してください。"}, {2, 2, 2}},
        {kCmdArcCenterTangent, "中心と接物弧", {"中心点を指定", "接物を指定", start, end},
         {"中心点を指定してください。", "接物を指定してください。", startPrompt, endPrompt}, {0, 2, 0, 0}},
        {kCmdArcRadiusTangentPoint, "半径と接物点弧", {"半径を入力", "接物を指定", "円周上の点を指定", start, end},
         {"半径を入力してください。", "接物を指定してください。", "円周上の点を指定してください。", startPrompt,
          endPrompt},
         {3, 2, 0, 0, 0}},
        {kCmdArc2PointsTangent, "２点と接物弧", {"1点目を指定", "2点目を指定", "接物を指定", start, end},
         {"円周上点(1点目)を指定してください。", "円周上点(2点目)を指定してください。", "接物を指定してください。",
          startPrompt, endPrompt},
         {0, 0, 2, 0, 0}},
        {kCmdArc2TangentsPoint, "２接物と点弧", {"1番目の接物を指定", "2番目の接物を指定", "円周上の点を指定", start, end},
         {"接物1を指定してください。", "接物2を指定してください。", "円周上点を指定してください。", startPrompt,
          endPrompt},
         {2, 2, 0, 0, 0}},
        {kCmdArcRadius2Tangents, "半径と２接物", {"半径を入力", "1番目の接物を指定", "2番目の接物を指定", start, end},
         {"半径を入力してください。", "接物1を指定してください。", "接物2を指定してください。", startPrompt,
          endPrompt},
         {3, 2, 2, 0, 0}},
        {kCmdArc3Tangents, "３接物弧", {"1番目の接物を指定", "2番目の接物を指定", "3番目の接物を指定", start, end},
         {"接物1を指定してください。", "接物2を指定してください。", "接物3を指定してください。", startPrompt,
          endPrompt},
         {2, 2, 2, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(Start(r.command), nullptr);
        EXPECT_EQ(Tool().GetToolName(), r.name);
        // Runs one step past the last entry on purpose, to see the fallback to the first text.
        // Point kinds are compared just for the steps that have one.
        for (std::size_t step = 0; step <= r.captions.size(); ++step) {
            // The step is set directly, so the texts can be read without a drawing or any input to
            // reach each step.
            Tool().m_nStep = static_cast<int>(step);
            // A step beyond the table shows its first entry.
            const std::size_t row = step < r.captions.size() ? step : 0;
            EXPECT_EQ(Tool().GetStepCaption(), r.captions[row]) << step;
            EXPECT_EQ(Tool().GetStepPrompt(), r.prompts[row]) << step;
            if (step < r.kinds.size()) {
                EXPECT_EQ(Tool().GetPointKind(), r.kinds[step]) << step;
            }
        }
        // Put back to 0 before the next command starts, because the loop leaves the tool at a step
        // beyond its table.
        Tool().m_nStep = 0;
    }
}

// Every circle command must share one cursor and every arc command another. The value from the
// circle is still in cursor when the arc is created, but the two numbers differ, so a cursor that
// was not written would fail the arc's check.
TEST(TangentToolRegistration, EveryTangentCommandHasItsClassAndCursor) {
    factory_testing::ResetRegistrations();
    RegisterDrawTools();
    for (const Twin& t : {kCentre, kRadiusPoint, kRadius2, k2Points, k2Objects, k3Objects}) {
        int cursor = 0;
        EXPECT_NE(CreateTool(t.circle, &cursor), nullptr) << t.circle;
        EXPECT_EQ(cursor, 3348) << t.circle;
        EXPECT_NE(CreateTool(t.arc, &cursor), nullptr) << t.arc;
        EXPECT_EQ(cursor, 3347) << t.arc;
    }
    factory_testing::ResetRegistrations();
}

}  // namespace
}  // namespace tw::tools::testing
