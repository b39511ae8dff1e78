// The object panel's pages of lines, circles, arcs, ellipses and elliptic
// arcs: what they show, what a ticked field writes into every entity of
// the kind, and the ranges checked only while a field is ticked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QLineEdit>
#include <cmath>

#include "dialogs/prop_curve_pages.h"
#include "entities/elem_ellipse.h"
#include "object_panel_fixture.h"

namespace tw::dialogs {
namespace {

using document::testing::MakeLine;
using document::testing::Record;
using testing::PanelTest;

constexpr double kPi = 3.141592653589793;

// Document points of a shape about centre c (y down): angle a counter-clockwise as shown.
CDPoint At(const CDPoint& c, double r, double deg) {
    return {c.x + r * std::cos(deg * kPi / 180), c.y - r * std::sin(deg * kPi / 180)};
}

std::unique_ptr<CElemArc> MakeArc(CDPoint c, double r, double from, double to) {
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = c;
    arc->m_radius = r;
    arc->m_start = At(c, r, from);
    arc->m_end = At(c, r, to);
    return arc;
}

std::unique_ptr<CElemCirc> MakeCircle(CDPoint c, double r) {
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = c;
    circle->m_radius = r;
    return circle;
}

// An elliptic arc whose end points lie on its ellipse at the parameters t1,
// t2 (degrees; the parameter turns clockwise as shown).
std::unique_ptr<CElemEArc> MakeEArc(CDPoint c, double rx, double ry, double rotation, double t1, double t2) {
    auto arc = std::make_unique<CElemEArc>();
    arc->m_center = c;
    arc->m_rx = rx;
    arc->m_ry = ry;
    arc->m_rotation = rotation;
    arc->m_start = arc->PointAt(t1 * kPi / 180);
    arc->m_end = arc->PointAt(t2 * kPi / 180);
    return arc;
}

// The angle of p about the arc's centre, measured from its first axis
// counter-clockwise as shown, in degrees 0 .. 360.
double AxisAngle(const CElemEArc& arc, const CDPoint& p) {
    const double shown = std::atan2(arc.m_center.y - p.y, p.x - arc.m_center.x);
    double d = (shown + arc.m_rotation) * 180 / kPi;
    while (d < 0) d += 360;
    while (d >= 360) d -= 360;
    return d;
}

bool NearPoint(const CDPoint& p, const CDPoint& q, double tol = 1e-9) {
    return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol;
}

class CurvePageTest : public PanelTest {
protected:
    // Runs the panel on at with edits (id, text) on the kind's page, then OK;
    // answers the sheet's result.
    int Apply(const std::vector<int>& at, int page, std::vector<std::pair<int, QString>> edits,
              std::vector<int> untick = {}) {
        return RunPanel(at, [&](CDlgPropMain& sheet) {
            QWidget& p = *sheet.Page(page);
            for (const auto& [id, text] : edits) Type(p, id, text);
            for (int id : untick) Tick(p, id)->setChecked(false);
            return tw::testing::ScopedModalRunner::PressOk(sheet);
        });
    }
    // The texts of the page's edits as it opened, and whether any box was ticked.
    std::vector<QString> Shown(int i, int page, std::vector<int> ids, bool* ticked = nullptr) {
        std::vector<QString> out;
        RunPanel({i}, [&](CDlgPropMain& sheet) {
            QWidget& p = *sheet.Page(page);
            for (int id : ids) out.push_back(Edit(p, id)->text());
            if (ticked) {
                *ticked = false;
                for (QCheckBox* b : p.findChildren<QCheckBox*>()) *ticked = *ticked || b->isChecked();
            }
            return 2;
        });
        return out;
    }
    CElemArc& Arc(int i) { return *dynamic_cast<CElemArc*>(List().GetAt(i)); }
    CElemEArc& EArc(int i) { return *dynamic_cast<CElemEArc*>(List().GetAt(i)); }
};

TEST_F(CurvePageTest, ALineWritesOnlyItsTickedCoordinates) {
    const int line = Add(MakeLine(10.123456789, 20.987654321, 30.5, 40.25));
    const CElemLine before = Line(line);
    // Start at (10.1235, 254 - 20.9877) as shown, four decimals.
    EXPECT_EQ(Shown(line, 1042, {4006, 3263, 4007, 3264}),
              (std::vector<QString>{"10.1235", "233.0123", "30.5", "213.75"}));
    EXPECT_EQ(Apply({line}, 1042, {{4006, "12"}}), 1);
    EXPECT_EQ(Line(line).m_start.x, 12);
    // The untouched coordinates keep every bit, not their shown text.
    EXPECT_EQ(Line(line).m_start.y, before.m_start.y);
    EXPECT_EQ(Line(line).m_end.x, before.m_end.x);
    EXPECT_EQ(Line(line).m_end.y, before.m_end.y);
    // A shown Y is measured upward.
    EXPECT_EQ(Apply({line}, 1042, {{3264, "200"}}), 1);
    EXPECT_EQ(Line(line).m_end.y, 54);
}

TEST_F(CurvePageTest, AnArcShowsItsAnglesAndKeepsThemWhenItsCircleChanges) {
    const CDPoint c{100, 100};
    const int arc = Add(MakeArc(c, 10, 0, 90));
    EXPECT_EQ(Shown(arc, 1044, {4020, 4021, 4015, 4017, 4027}),
              (std::vector<QString>{"100", "154", "10", "0", "90"}));
    // A new radius alone: both ends onto the new circle at 0° and 90°.
    EXPECT_EQ(Apply({arc}, 1044, {{4015, "20"}}), 1);
    EXPECT_EQ(Arc(arc).m_radius, 20);
    EXPECT_TRUE(NearPoint(Arc(arc).m_start, {120, 100}));
    EXPECT_TRUE(NearPoint(Arc(arc).m_end, {100, 80}));
    // A centre moved with X carries the ends along.
    EXPECT_EQ(Apply({arc}, 1044, {{4020, "150"}}), 1);
    EXPECT_EQ(Arc(arc).m_center.x, 150);
    EXPECT_TRUE(NearPoint(Arc(arc).m_start, {170, 100}));
    EXPECT_TRUE(NearPoint(Arc(arc).m_end, {150, 80}));
}

TEST_F(CurvePageTest, AStartAngleAloneKeepsEachArcsOwnEnd) {
    const int a = Add(MakeArc({50, 50}, 10, 0, 90));
    const int b = Add(MakeArc({80, 60}, 5, 30, 200));
    const CDPoint endA = Arc(a).m_end, endB = Arc(b).m_end;
    EXPECT_EQ(Apply({a, b}, 1044, {{4017, "45"}}), 1);
    EXPECT_TRUE(NearPoint(Arc(a).m_start, At({50, 50}, 10, 45)));
    EXPECT_TRUE(NearPoint(Arc(b).m_start, At({80, 60}, 5, 45)));
    EXPECT_EQ(Arc(a).m_end.x, endA.x);
    EXPECT_EQ(Arc(a).m_end.y, endA.y);
    EXPECT_EQ(Arc(b).m_end.x, endB.x);
    EXPECT_EQ(Arc(b).m_end.y, endB.y);
}

TEST_F(CurvePageTest, RangesApplyOnlyWhileTheBoxIsTicked) {
    const int arc = Add(MakeArc({50, 50}, 10, 0, 90));
    const int circle = Add(MakeCircle({20, 20}, 4));
    struct Case {
        const char* name;
        int index, page;
        std::vector<std::pair<int, QString>> edits;
        std::vector<int> untick;
        int result;
        unsigned message;
    } cases[] = {
        {"an end angle of 450", arc, 1044, {{4027, "450"}}, {}, 0, 61716},
        {"-360.5", arc, 1044, {{4017, "-360.5"}}, {}, 0, 61716},
        {"-360", arc, 1044, {{4017, "-360"}}, {}, 1, 0},
        {"450 unticked", arc, 1044, {{4027, "450"}}, {4029}, 1, 0},
        {"a radius of 0", circle, 1043, {{4015, "0"}}, {}, 0, 61716},
        {"a radius of 0 unticked", circle, 1043, {{4015, "0"}}, {4019}, 1, 0},
        {"no number, even unticked", circle, 1043, {{4015, "x"}}, {4019}, 0, 61715},
    };
    for (const Case& c : cases) {
        const std::string before = Record(*List().GetAt(c.index));
        messages_.Clear();
        EXPECT_EQ(Apply({c.index}, c.page, c.edits, c.untick), c.result) << c.name;
        EXPECT_EQ(Ids(), c.message ? std::vector<unsigned>{c.message} : std::vector<unsigned>{}) << c.name;
        if (c.result == 0 || !c.untick.empty()) {
            EXPECT_EQ(Record(*List().GetAt(c.index)), before) << c.name << ": nothing written";
        }
    }
    // -360 as the start angle: the start point at 0°.
    EXPECT_TRUE(NearPoint(Arc(arc).m_start, {60, 50}));
}

TEST_F(CurvePageTest, ACircleTakesCentreAndRadius) {
    const int a = Add(MakeCircle({20, 30}, 4));
    const int b = Add(MakeCircle({60, 70}, 8));
    EXPECT_EQ(Shown(a, 1043, {4020, 4021, 4015}), (std::vector<QString>{"20", "224", "4"}));
    EXPECT_EQ(Apply({a, b}, 1043, {{4021, "200"}, {4015, "2.5"}}), 1);
    for (int i : {a, b}) {
        const auto& c = *dynamic_cast<CElemCirc*>(List().GetAt(i));
        EXPECT_EQ(c.m_center.y, 54) << i;
        EXPECT_EQ(c.m_radius, 2.5) << i;
    }
    EXPECT_EQ(dynamic_cast<CElemCirc*>(List().GetAt(b))->m_center.x, 60);
}

TEST_F(CurvePageTest, AnEllipseShowsItsRotationCounterClockwise) {
    auto oval = std::make_unique<CElemOval>();
    oval->m_center = {100, 100};
    oval->m_rx = 30;
    oval->m_ry = 10;
    oval->m_rotation = 0.5;
    const int i = Add(std::move(oval));
    EXPECT_EQ(Shown(i, 1045, {4026, 4028, 4031}), (std::vector<QString>{"30", "10", "331.352"}));
    EXPECT_EQ(Apply({i}, 1045, {{4031, "30"}, {4028, "12"}}), 1);
    const auto& e = *dynamic_cast<CElemOval*>(List().GetAt(i));
    EXPECT_DOUBLE_EQ(e.m_rotation, -30 * kPi / 180);
    EXPECT_EQ(e.m_ry, 12);
    EXPECT_EQ(e.m_rx, 30);
}

TEST_F(CurvePageTest, AnEllipticArcShowsItsEndsAsAnglesAndOpensUnticked) {
    // Rotation 0, the start straight above the centre.
    const int i = Add(MakeEArc({100, 100}, 20, 10, 0, 270, 180));
    bool ticked = true;
    EXPECT_EQ(Shown(i, 1046, {4017, 4027, 4031}, &ticked), (std::vector<QString>{"90", "180", "0"}));
    EXPECT_FALSE(ticked);
    // Turned by -30° in the document: shown rotation 30, and the angles
    // turn with it.
    const int j = Add(MakeEArc({100, 100}, 20, 10, -30 * kPi / 180, 0, 90));
    EXPECT_EQ(Shown(j, 1046, {4017, 4027, 4031}), (std::vector<QString>{"30", "300", "30"}));
    // OK without edits changes nothing and opens no record.
    const std::string before = Record(*List().GetAt(j));
    EXPECT_EQ(Apply({j}, 1046, {}), 1);
    EXPECT_EQ(Record(*List().GetAt(j)), before);
    EXPECT_EQ(UndoKind(), 0);
}

TEST_F(CurvePageTest, EachEllipticArcKeepsItsOwnSpanWhenTheCentreMoves) {
    const int a = Add(MakeEArc({50, 50}, 20, 10, 0.2, 10, 100));
    const int b = Add(MakeEArc({80, 90}, 15, 6, -0.4, 200, 330));
    const double spans[2][2] = {{AxisAngle(EArc(a), EArc(a).m_start), AxisAngle(EArc(a), EArc(a).m_end)},
                                {AxisAngle(EArc(b), EArc(b).m_start), AxisAngle(EArc(b), EArc(b).m_end)}};
    EXPECT_EQ(Apply({a, b}, 1046, {{4020, "70"}}), 1);
    int k = 0;
    for (int i : {a, b}) {
        const CElemEArc& e = EArc(i);
        EXPECT_EQ(e.m_center.x, 70) << i;
        EXPECT_NEAR(AxisAngle(e, e.m_start), spans[k][0], 1e-3) << i;
        EXPECT_NEAR(AxisAngle(e, e.m_end), spans[k][1], 1e-3) << i;
        // The ends lie on the moved ellipse.
        for (const CDPoint& p : {e.m_start, e.m_end}) {
            const double dx = p.x - e.m_center.x, dy = p.y - e.m_center.y;
            const double u = dx * std::cos(e.m_rotation) + dy * std::sin(e.m_rotation);
            const double v = -dx * std::sin(e.m_rotation) + dy * std::cos(e.m_rotation);
            EXPECT_NEAR(u * u / (e.m_rx * e.m_rx) + v * v / (e.m_ry * e.m_ry), 1.0, 1e-9) << i;
        }
        ++k;
    }
}

TEST_F(CurvePageTest, ATypedStartAngleIsTheDirectionOfTheNewEnd) {
    const int i = Add(MakeEArc({100, 100}, 20, 10, 0, 0, 90));
    const CDPoint end = EArc(i).m_end;
    EXPECT_EQ(Apply({i}, 1046, {{4017, "45"}}), 1);
    const CElemEArc& e = EArc(i);
    EXPECT_NEAR(std::atan2(e.m_center.y - e.m_start.y, e.m_start.x - e.m_center.x), kPi / 4, 1e-12);
    EXPECT_EQ(e.m_end.x, end.x);
    EXPECT_EQ(e.m_end.y, end.y);
}

TEST_F(CurvePageTest, EveryPageOpensUntickedUnderItsCaption) {
    struct Case {
        std::unique_ptr<CElement> entity;
        int page;
        const char* caption;
        const char* shot;
    } cases[] = {
        {MakeLine(10, 20, 30, 40), 1042, "直線", "i71_line.png"},
        {MakeCircle({20, 30}, 4), 1043, "円", "i71_circle.png"},
        {MakeArc({50, 50}, 10, 0, 90), 1044, "円弧", "i71_arc.png"},
        {std::make_unique<CElemOval>(), 1045, "楕円", "i71_ellipse.png"},
        {MakeEArc({100, 100}, 20, 10, 0.5, 0, 90), 1046, "楕円弧", "i71_elliptic_arc.png"},
    };
    for (Case& c : cases) {
        Clear();
        const int i = Add(std::move(c.entity));
        RunPanel({i}, [&](CDlgPropMain& sheet) {
            sheet.show();
            EXPECT_EQ(sheet.windowTitle(), "オブジェクトパネル");
            EXPECT_EQ(sheet.Tabs()->count(), 2);
            EXPECT_EQ(sheet.Tabs()->tabText(0), QString::fromUtf8(c.caption));
            EXPECT_EQ(sheet.Tabs()->tabText(1), "色と線形");
            QWidget& page = *sheet.Page(c.page);
            for (QCheckBox* b : page.findChildren<QCheckBox*>()) EXPECT_FALSE(b->isChecked()) << c.caption;
            EXPECT_FALSE(sheet.Page(1041)->HasWindow()) << "built when first shown";
            Shot(sheet, c.shot);
            sheet.Tabs()->setCurrentIndex(1);
            EXPECT_TRUE(sheet.Page(1041)->HasWindow());
            QApplication::processEvents();
            QWidget* layers = sheet.Page(1041)->findChild<QWidget*>("4008");
            EXPECT_EQ(layers->visibleRegion().boundingRect().width(), layers->width()) << "the sheet grows to the page";
            if (c.page == 1042) Shot(sheet, "i71_attributes.png");
            return 2;
        });
    }
}

TEST(ComputeEArcPoint, FindsThePointInTheDirectionFromTheFirstAxis) {
    CElemEArc arc;
    arc.m_center = {10, 20};
    arc.m_rx = 6;
    arc.m_ry = 2;
    arc.m_rotation = 0.3;
    struct Case {
        double a;
        CDPoint expected;
    } cases[] = {
        {0, {10 + 6 * std::cos(0.3), 20 + 6 * std::sin(0.3)}},
        {kPi, {10 - 6 * std::cos(0.3), 20 - 6 * std::sin(0.3)}},
        {kPi / 2, {10 + 2 * std::sin(0.3), 20 - 2 * std::cos(0.3)}},
        {-kPi / 2, {10 - 2 * std::sin(0.3), 20 + 2 * std::cos(0.3)}},
    };
    for (const Case& c : cases) {
        CDPoint p;
        ASSERT_TRUE(ComputeEArcPoint(arc, c.a, p)) << c.a;
        EXPECT_TRUE(NearPoint(p, c.expected, 1e-9)) << c.a << ": " << p.x << ", " << p.y;
    }
    // A vertical direction decides on y.
    arc.m_rotation = 0;
    CDPoint p;
    ASSERT_TRUE(ComputeEArcPoint(arc, kPi / 2, p));
    EXPECT_TRUE(NearPoint(p, {10, 18}, 1e-9));
}

}  // namespace
}  // namespace tw::dialogs
