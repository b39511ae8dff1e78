// The ellipse and elliptic-arc tools through the tool manager: the ellipse
// from an axis and a shape point, degenerate clicks refused, the arc's ends
// projected along their rays (the order of the picks choosing the arc),
// typed angles and their error, the back steps and the snap partner, and
// the arc shown at the last step.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "entities/elem_ellipse.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/ellipse_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

// Each test drives a tool through the inherited fixture: it starts a command, then feeds clicks,
// moves or typed text, and reads the result from the document's element list, the tool's step or
// the recorded errors, warps and drawing. The expected return value is 1 for input that is taken
// and 0 for input that is refused. Y runs downward in the coordinates given to clicks, so an angle
// of 90 degrees as shown points toward smaller y.
class EllipseToolTest : public ManagerTest {
public:
    void SetUp() override {
        // This override replaces the base SetUp, so the base must be called here, and first,
        // because the following calls work on what it prepares.
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
    }
    // Gives null when the element is not of the asked type, so a test checks the kind of element
    // and its values in one go.
    const CElemOval* OvalAt(int index) { return dynamic_cast<const CElemOval*>(List().GetAt(index)); }
    const CElemEArc* ArcAt(int index) { return dynamic_cast<const CElemEArc*>(List().GetAt(index)); }
};

TEST_F(EllipseToolTest, EllipsesFromAnAxisAndAShapePoint) {
    // The first two points are the ends of one axis: their midpoint is the centre and half their
    // distance is a. The third gives b as its distance from the axis line, not as a point on the
    // curve: (7, 5) lies 5 off the x axis, so b is 5, whereas an ellipse through it would need
    // about 5.24. The rotation follows the direction from first to second point, hence pi when
    // they are swapped.
    struct Case {
        CDPoint p[3];
        CDPoint centre;
        double a, b, rotation;
    } cases[] = {
        {{{0, 0}, {20, 0}, {7, 5}}, {10, 0}, 10, 5, 0},
        {{{0, 0}, {0, 20}, {5, 3}}, {0, 10}, 10, 5, std::numbers::pi / 2},
        {{{20, 0}, {0, 0}, {7, -5}}, {10, 0}, 10, 5, std::numbers::pi},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty list, so count 1 and index 0 refer to its own ellipse.
        List().RemoveAll();
        Start(kCmdEllipse3Pt);
        for (const CDPoint& p : c.p) EXPECT_EQ(Click(p), 1);
        ASSERT_EQ(List().GetCount(), 1);
        const CElemOval* o = OvalAt(0);
        ASSERT_NE(o, nullptr);
        EXPECT_NEAR(o->m_center.x, c.centre.x, 1e-9);
        EXPECT_NEAR(o->m_center.y, c.centre.y, 1e-9);
        EXPECT_NEAR(o->m_rx, c.a, 1e-9);
        EXPECT_NEAR(o->m_ry, c.b, 1e-9);
        EXPECT_NEAR(o->m_rotation, c.rotation, 1e-9);
        EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
        EXPECT_TRUE(UndoTakesBackLast(1));
        EXPECT_EQ(Tool().GetStep(), 0);
        // The last point remembered is the raw third click, such as (7, 5), not a point derived
        // from the ellipse.
        EXPECT_TRUE(SamePoint(doc_->m_ptLast, c.p[2]));
    }
}

TEST_F(EllipseToolTest, DegenerateClicksAreRefusedAndTypedPointsAreClicks) {
    Start(kCmdEllipse3Pt);
    VCZOperate& tool = Tool();
    EXPECT_TRUE(AtStep(tool, 0, "1点目を指定", "1点目を指定してください。"));
    Click(CDPoint{0, 0});
    EXPECT_EQ(Click(CDPoint{0, 0}), 0) << "the second point on the first";
    EXPECT_TRUE(AtStep(tool, 1, "2点目を指定", "2点目を指定してください。"));
    Click(CDPoint{20, 0});
    EXPECT_TRUE(AtStep(tool, 2, "形状決定点を指定", "形状決定点を指定してください。"));
    // All three points lie on the line through the axis, even (30, 0) beyond its end, so their
    // distance from it is 0 and there would be no second semi-axis.
    for (CDPoint p : {CDPoint{30, 0}, CDPoint{20, 0}, CDPoint{0, 0}}) EXPECT_EQ(Click(p), 0);
    EXPECT_EQ(tool.GetStep(), 2);
    EXPECT_EQ(List().GetCount(), 0);
    // The refused clicks must have left the axis untouched, since this one point completes the
    // ellipse.
    Type("7,249");  // (7, 5) with y upward from 254
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_NEAR(OvalAt(0)->m_ry, 5, 1e-9);
    host_.bar.errors.clear();
    // The finished ellipse put the tool back at its first step, which wants a point; a lone number
    // is not one.
    Type("7");
    EXPECT_EQ(host_.bar.errors, std::vector<int>{kInputPointFormat});
}

TEST_F(EllipseToolTest, ArcEndsAreProjectedAlongTheirRaysAndTheirOrderChoosesTheArc) {
    // The ellipse has centre (10, 0) and semi-axes 10 and 5. A pick only gives a ray from the
    // centre: (10, -20) lands on (10, -5), and (30, 0) on (20, 0). A typed entry that is not null
    // replaces the pick of the same index. Negative angles turn the other way, so -90 gives (10,
    // 5), and 360 ends where 0 does.
    struct Case {
        const char* what;
        const char* typed[2];
        CDPoint picks[2];
        CDPoint start, end;
    } cases[] = {
        {"clicked", {nullptr, nullptr}, {{30, 0}, {10, -20}}, {20, 0}, {10, -5}},
        {"the other order: the complement", {nullptr, nullptr}, {{10, -20}, {30, 0}}, {10, -5}, {20, 0}},
        {"typed 90 and 0 degrees", {"90", "0"}, {}, {10, -5}, {20, 0}},
        {"typed -90, on the circle of the first semi-axis", {"-90", "360"}, {}, {10, 5}, {20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Start(kCmdEllipseArc3Pt);
        for (CDPoint p : {CDPoint{0, 0}, CDPoint{20, 0}, CDPoint{7, 5}}) Click(p);
        EXPECT_TRUE(AtStep(Tool(), 3, "開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"));
        if (c.typed[0]) Type(c.typed[0]);
        else Click(c.picks[0]);
        EXPECT_TRUE(AtStep(Tool(), 4, "終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"));
        if (c.typed[1]) Type(c.typed[1]);
        else Click(c.picks[1]);
        ASSERT_EQ(List().GetCount(), 1);
        const CElemEArc* a = ArcAt(0);
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->m_start.x, c.start.x, 1e-9);
        EXPECT_NEAR(a->m_start.y, c.start.y, 1e-9);
        EXPECT_NEAR(a->m_end.x, c.end.x, 1e-9);
        EXPECT_NEAR(a->m_end.y, c.end.y, 1e-9);
        EXPECT_NEAR(a->m_rx, 10, 1e-9);
        EXPECT_NEAR(a->m_ry, 5, 1e-9);
        // The direction is the same in every case; only the exchange of start and end tells an arc
        // from its complement.
        EXPECT_EQ(a->m_direction, 0);
        EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
        EXPECT_EQ(Tool().GetStep(), 0);
    }
}

// At the last step the arc to be placed is drawn solid where the dotted
// ellipse would run, and the ellipse goes round the rest of the way, dotted.
TEST_F(EllipseToolTest, TheArcToBePlacedStandsOutOfItsEllipse) {
    // Large enough for the ellipse's 5 degree chords to show their dots.
    View().image = QImage(800, 500, QImage::Format_RGB32);
    // A white ground lets any pixel of another colour count as ink.
    View().image.fill(Qt::white);
    const CDPoint c{100, 60};
    const double a = 90, b = 45;
    Start(kCmdEllipseArc3Pt);
    for (const CDPoint& p : {CDPoint{c.x - a, c.y}, CDPoint{c.x + a, c.y}, CDPoint{c.x, c.y - b}}) Click(p);
    Click(CDPoint{c.x + a, c.y});  // the start, at 0 degrees
    // This point lies above the image, at y = -30, which does no harm because only its ray from
    // the centre matters.
    Move(CDPoint{c.x, c.y - a});   // the end, at 90 degrees as shown
    ASSERT_EQ(Tool().GetStep(), 4);
    // The inked pixels next to the ellipse between two parameters (degrees,
    // counter-clockwise as shown).
    auto inked = [&](double from, double to) {
        std::set<std::pair<int, int>> pixels;
        for (double d = from; d <= to; d += 0.05) {
            const double t = d * std::numbers::pi / 180;
            const int x = static_cast<int>(std::lround((c.x + a * std::cos(t)) * 4));
            const int y = static_cast<int>(std::lround((c.y - b * std::sin(t)) * 4));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (View().image.pixel(x + dx, y + dy) != qRgb(255, 255, 255)) pixels.insert({x + dx, y + dy});
        }
        return static_cast<double>(pixels.size());
    };
    // The two spans are half a turn apart, so by symmetry they have equal length and their counts
    // can be compared directly. Both stay 10 degrees clear of the arc's ends at 0 and 90.
    const double arc = inked(10, 80), rest = inked(190, 260);
    EXPECT_GT(rest, 0) << "the ellipse is shown";
    EXPECT_GT(arc, 1.6 * rest) << "solid against dotted: " << arc << " against " << rest;
    // Drawn again, all of it goes.
    Tool().ToggleFeedback();
    EXPECT_EQ(inked(0, 360), 0);
}

// The limit itself is allowed, as the typed 360 in the arc test shows; 360.5 and -361 fall just
// outside. An unfinished expression gets its own code, and after each refusal the tool still waits
// for the start.
TEST_F(EllipseToolTest, TypedAnglesOutsideAFullTurnAreRefused) {
    Start(kCmdEllipseArc3Pt);
    for (CDPoint p : {CDPoint{0, 0}, CDPoint{20, 0}, CDPoint{7, 5}}) Click(p);
    for (auto [text, code] : {std::pair{"360.5", kInputAngle}, std::pair{"-361", kInputAngle},
                              std::pair{"1+", kInputExpression}}) {
        // Cleared each time so that the comparison proves exactly one error for this text.
        host_.bar.errors.clear();
        EXPECT_EQ(Type(text), 0) << text;
        EXPECT_EQ(host_.bar.errors, std::vector<int>{code}) << text;
        EXPECT_EQ(Tool().GetStep(), 3);
    }
    EXPECT_EQ(List().GetCount(), 0);
}

TEST_F(EllipseToolTest, BackStepsWarpToThePointOfTheStepTakenAgain) {
    Start(kCmdEllipseArc3Pt);
    VCZOperate& tool = Tool();
    EXPECT_EQ(tool.GetSnapReference(), nullptr);
    const CDPoint pts[] = {{10, 10}, {30, 10}, {17, 15}, {40, 10}};
    for (const CDPoint& p : pts) Click(p);
    EXPECT_NE(tool.GetSnapReference(), nullptr) << "the ellipse, from the start pick on";
    // Four clicks lead to step 4, so the first right click returns to step 3 and warps to pts[3],
    // the start pick, and the last returns to step 0 and pts[0]. Comparing the whole list also
    // demands exactly one warp per step back, in client coordinates.
    for (int step = 3; step >= 0; --step) {
        View().warps.clear();
        EXPECT_EQ(RightClick(), 1);
        EXPECT_EQ(tool.GetStep(), step);
        EXPECT_EQ(View().warps, std::vector<gdi::Point>{Client(pts[step])});
    }
    managerHost_.menus.clear();
    RightClick();
    EXPECT_EQ(managerHost_.menus.size(), 1u) << "at step 0 the manager's";
}

// With Ctrl held, an axis drawn at 40 degrees is turned to 45 while the pointer stays where it
// was.
TEST_F(EllipseToolTest, CtrlTurnsTheAxisAndTheFeedbackFollows) {
    View().record = true;
    Start(kCmdEllipse3Pt);
    Click(CDPoint{10, 10});
    const double a = 40 * std::numbers::pi / 180;
    Move(CDPoint{10 + 20 * std::cos(a), 10 + 20 * std::sin(a)}, MK_CONTROL);
    Click(CDPoint{10 + 20 * std::cos(a), 10 + 20 * std::sin(a)}, MK_CONTROL);
    // A cast to a reference throws if the running tool is of another type, so no null check is
    // needed.
    const auto& tool = dynamic_cast<const COpEllipse3Pt&>(Tool());
    EXPECT_NEAR(tool.Oval().m_rotation, std::numbers::pi / 4, 1e-9);
    // Drops what the earlier moves and clicks drew, so that only the drawing for the next move can
    // satisfy the check.
    View().recorded.clear();
    Move(CDPoint{10, 25});
    EXPECT_FALSE(View().recorded.empty()) << "the ellipse under way";
}

}  // namespace
}  // namespace tw::tools::testing
