/*
 * Property pages for lines, circles, arcs, ellipses and elliptic arcs, all working the same way.
 * OnInitDialog converts the first entity, if it is of the page's kind, into user coordinates,
 * lengths and degrees; DoDataExchange ties these members to the edits. OnApply reads the edits,
 * converts them back and writes the ticked values to each selected entity of that kind, skipping
 * others. Shown angles run counter-clockwise while document y runs downwards, hence the minus
 * signs on sines and rotations. Both arc pages also recompute end points, because these are stored
 * as points and not as angles.
 */
#include "dialogs/prop_curve_pages.h"

#include <QVBoxLayout>
#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_kind.h"
#include "entities/intersect_elements.h"

namespace tw::dialogs {

namespace {

// Centre, radius and angle fields; the pages share the ids.
constexpr int kCenterX = 4020, kCenterY = 4021, kTickCX = 4022, kTickCY = 4023;
// Each value has an edit id and a tick id. OnApply asks only for the tick, so the pairs given to
// AddFieldGroup must match the members bound in DoDataExchange.
constexpr int kRadius = 4015, kTickRadius = 4019;
constexpr int kStart = 4017, kTickStart = 4025, kEnd = 4027, kTickEnd = 4029;
constexpr int kLong = 4026, kTickLong = 4033, kShort = 4028, kTickShort = 4030;
constexpr int kRotation = 4031, kTickRotation = 4032;
// Limits for lengths as shown, in user units; the lower one rules out zero and negative radii and
// axes.
constexpr double kMinLength = 1e-6, kMaxLength = 1e15;

// Plus 360 when negative; a negative zero shows as 0.
double Positive(double deg) { return deg < 0 ? deg + 360 : deg + 0.0; }

// Into 0 .. 360 by whole turns.
double IntoTurn(double deg) {
    while (deg > 360) deg -= 360;
    while (deg < 0) deg += 360;
    // Both ends of the range are left as they are: 360 stays 360, while 725 becomes 5 and -30
    // becomes 330.
    return deg;
}

// The page is the layout's parent and deletes it.
QVBoxLayout* Column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    return layout;
}

// The stretch takes up the spare height, so the groups stay together at the top; it has to be
// added after them.
void Finish(QVBoxLayout* layout) { layout->addStretch(1); }

}  // namespace

// --- line

CDlgPropLine::CDlgPropLine() : CDlgPropPageBase(1042, QStringLiteral("直線")) {}

void CDlgPropLine::BuildControls() {
    QVBoxLayout* layout = Column(this);
    // Each entry gives the tick id, the caption and the edit id: 4011 is the tick that releases
    // the value of edit 4006.
    AddFieldGroup(layout, "始点", {{4011, "&X", 4006}, {4016, "&Y", 3263}});
    AddFieldGroup(layout, "終点", {{4013, "X", 4007}, {4018, "Y", 3264}});
    Finish(layout);
}

void CDlgPropLine::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(4006, m_dStartX);
    dx.Double(3263, m_dStartY);
    dx.Double(4007, m_dEndX);
    dx.Double(3264, m_dEndY);
}

void CDlgPropLine::OnInitDialog() {
    // A first entity of another kind leaves the members as they were.
    if (const auto* e = Kind<CElemLine>(FirstEntity(), ELEM_LINE)) {
        Sheet()->DocToUserPoint(e->m_start, m_dStartX, m_dStartY);
        Sheet()->DocToUserPoint(e->m_end, m_dEndX, m_dEndY);
    }
    CDlgPropPageBase::OnInitDialog();
}

bool CDlgPropLine::OnApply() {
    // Returns false without touching an entity when nothing is ticked or the fields cannot be
    // read.
    if (!AnyTicked() || !UpdateData(true)) return false;
    CDPoint p1, p2;
    // Points are converted as a whole, even if just one coordinate is ticked; the ticks below
    // decide which coordinates are written.
    Sheet()->UserToDocPoint(m_dStartX, m_dStartY, p1);
    Sheet()->UserToDocPoint(m_dEndX, m_dEndY, p2);
    for (CElement* e : Entities()) {
        auto* line = Kind<CElemLine>(e, ELEM_LINE);
        if (!line) continue;
        // Coordinates are written one by one, so ticking only the start's Y brings all selected
        // lines to a common start height while each keeps its own X.
        if (Ticked(4011)) line->m_start.x = p1.x;
        if (Ticked(4016)) line->m_start.y = p1.y;
        if (Ticked(4013)) line->m_end.x = p2.x;
        if (Ticked(4018)) line->m_end.y = p2.y;
    }
    return true;
}

// --- circle

CDlgPropCirc::CDlgPropCirc() : CDlgPropPageBase(1043, QStringLiteral("円")) {}

void CDlgPropCirc::BuildControls() {
    QVBoxLayout* layout = Column(this);
    AddFieldGroup(layout, "中心点", {{kTickCX, "&X", kCenterX}, {kTickCY, "&Y", kCenterY}});
    AddFieldGroup(layout, "", {{kTickRadius, "半径(&R)", kRadius}});
    Finish(layout);
}

void CDlgPropCirc::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kCenterX, m_dCenterX);
    dx.Double(kCenterY, m_dCenterY);
    dx.Double(kRadius, m_dRadius);
    // The check follows the exchange of the same field because it works on the value just read.
    dx.Range(kRadius, m_dRadius, kMinLength, kMaxLength, kTickRadius);
}

void CDlgPropCirc::OnInitDialog() {
    if (const auto* e = Kind<CElemCirc>(FirstEntity(), ELEM_CIRCLE)) {
        Sheet()->DocToUserPoint(e->m_center, m_dCenterX, m_dCenterY);
        m_dRadius = e->m_radius;
        // The length is converted in place, so the entity's own radius is copied into the member
        // first and stays unchanged.
        Sheet()->DocToUserLength(m_dRadius);
    }
    CDlgPropPageBase::OnInitDialog();
}

bool CDlgPropCirc::OnApply() {
    if (!AnyTicked() || !UpdateData(true)) return false;
    // This turns the member itself into a document length. It relies on UpdateData(true) having
    // just read it afresh; converting twice would scale it twice.
    Sheet()->UserToDocLength(m_dRadius);
    CDPoint p;
    Sheet()->UserToDocPoint(m_dCenterX, m_dCenterY, p);
    for (CElement* e : Entities()) {
        auto* circle = Kind<CElemCirc>(e, ELEM_CIRCLE);
        if (!circle) continue;
        if (Ticked(kTickCX)) circle->m_center.x = p.x;
        if (Ticked(kTickCY)) circle->m_center.y = p.y;
        if (Ticked(kTickRadius)) circle->m_radius = m_dRadius;
    }
    return true;
}

// --- arc

CDlgPropArc::CDlgPropArc() : CDlgPropPageBase(1044, QStringLiteral("円弧")) {}

void CDlgPropArc::BuildControls() {
    QVBoxLayout* layout = Column(this);
    AddFieldGroup(layout, "中心点", {{kTickCX, "&X", kCenterX}, {kTickCY, "&Y", kCenterY}});
    AddFieldGroup(layout, "",
                  {{kTickRadius, "半径(&R)", kRadius}, {kTickStart, "開始角(&S)", kStart}, {kTickEnd, "終了角(&E)", kEnd}});
    Finish(layout);
}

void CDlgPropArc::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kCenterX, m_dCenterX);
    dx.Double(kCenterY, m_dCenterY);
    dx.Double(kRadius, m_dRadius);
    dx.Range(kRadius, m_dRadius, kMinLength, kMaxLength, kTickRadius);
    dx.Double(kStart, m_dStartAngle);
    // Negative angles may be typed, and -90 means the same direction as 270. OnInitDialog itself
    // shows no negative ones.
    dx.Range(kStart, m_dStartAngle, -360.0, 360.0, kTickStart);
    dx.Double(kEnd, m_dEndAngle);
    dx.Range(kEnd, m_dEndAngle, -360.0, 360.0, kTickEnd);
}

namespace {

// The arc's end points as shown angles about its centre, 0 .. 360.
void ArcAngles(const CDlgPropMain& sheet, const CElemArc& arc, double& start, double& end) {
    // The angles are measured between converted points, so they are those the user sees. An end
    // point straight below the centre gives -90 from atan2, which Positive turns into 270.
    double sx, sy, fx, fy, cx, cy;
    sheet.DocToUserPoint(arc.m_start, sx, sy);
    sheet.DocToUserPoint(arc.m_end, fx, fy);
    sheet.DocToUserPoint(arc.m_center, cx, cy);
    start = Positive(CDlgPropMain::RadToDegShown(std::atan2(sy - cy, sx - cx)));
    end = Positive(CDlgPropMain::RadToDegShown(std::atan2(fy - cy, fx - cx)));
}

// The reverse of ArcAngles, in document coordinates: centre (100, 100), radius 50 and 90 degrees
// give (100, 50), above the centre because y runs downwards.
CDPoint OnCircle(const CDPoint& c, double r, double deg) {
    const double a = CDlgPropMain::DegToRad(deg);
    return {c.x + r * std::cos(a), c.y - r * std::sin(a)};
}

}  // namespace

void CDlgPropArc::OnInitDialog() {
    if (const auto* e = Kind<CElemArc>(FirstEntity(), ELEM_ARC)) {
        Sheet()->DocToUserPoint(e->m_center, m_dCenterX, m_dCenterY);
        m_dRadius = e->m_radius;
        Sheet()->DocToUserLength(m_dRadius);
        // Start and end are derived from the stored points, as the arc has no angle of its own to
        // show.
        ArcAngles(*Sheet(), *e, m_dStartAngle, m_dEndAngle);
    }
    CDlgPropPageBase::OnInitDialog();
}

bool CDlgPropArc::OnApply() {
    if (!AnyTicked() || !UpdateData(true)) return false;
    Sheet()->UserToDocLength(m_dRadius);
    CDPoint p;
    Sheet()->UserToDocPoint(m_dCenterX, m_dCenterY, p);
    const bool x = Ticked(kTickCX), y = Ticked(kTickCY), r = Ticked(kTickRadius);
    const bool s = Ticked(kTickStart), f = Ticked(kTickEnd);
    for (CElement* e : Entities()) {
        auto* arc = Kind<CElemArc>(e, ELEM_ARC);
        if (!arc) continue;
        double start = 0, end = 0;
        // Must be read before the centre is changed, since the angles are taken from the old end
        // points about the old centre.
        ArcAngles(*Sheet(), *arc, start, end);
        if (x) arc->m_center.x = p.x;
        if (y) arc->m_center.y = p.y;
        if (r) arc->m_radius = m_dRadius;
        if (s) start = m_dStartAngle;
        // A new centre or radius moves both ends at their old angles: an arc about (0, 0) starting
        // at (10, 0) starts at (20, 0) once the radius is 20. If only the end angle is ticked, the
        // start point is not recomputed and keeps its exact value.
        if (x || y || r || s) arc->m_start = OnCircle(arc->m_center, arc->m_radius, start);
        if (f) end = m_dEndAngle;
        if (x || y || r || f) arc->m_end = OnCircle(arc->m_center, arc->m_radius, end);
    }
    return true;
}

// --- ellipse

CDlgPropOval::CDlgPropOval() : CDlgPropPageBase(1045, QStringLiteral("楕円")) {}

void CDlgPropOval::BuildControls() {
    QVBoxLayout* layout = Column(this);
    AddFieldGroup(layout, "中心点", {{kTickCX, "&X", kCenterX}, {kTickCY, "&Y", kCenterY}});
    AddFieldGroup(layout, "",
                  {{kTickLong, "長径(&L)", kLong}, {kTickShort, "短径(&S)", kShort}, {kTickRotation, "回転角(&A)", kRotation}});
    Finish(layout);
}

void CDlgPropOval::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kCenterX, m_dCenterX);
    dx.Double(kCenterY, m_dCenterY);
    dx.Double(kLong, m_dLong);
    dx.Range(kLong, m_dLong, kMinLength, kMaxLength, kTickLong);
    dx.Double(kShort, m_dShort);
    dx.Range(kShort, m_dShort, kMinLength, kMaxLength, kTickShort);
    dx.Double(kRotation, m_dRotation);
    dx.Range(kRotation, m_dRotation, -360.0, 360.0, kTickRotation);
}

void CDlgPropOval::OnInitDialog() {
    if (const auto* e = Kind<CElemOval>(FirstEntity(), ELEM_OVAL)) {
        Sheet()->DocToUserPoint(e->m_center, m_dCenterX, m_dCenterY);
        m_dLong = e->m_rx;
        m_dShort = e->m_ry;
        Sheet()->DocToUserLength(m_dLong);
        Sheet()->DocToUserLength(m_dShort);
        // The stored rotation is in radians and of opposite sign: 30 degrees stored shows as -30,
        // made positive as 330.
        m_dRotation = Positive(-CDlgPropMain::RadToDegShown(e->m_rotation));
    }
    CDlgPropPageBase::OnInitDialog();
}

bool CDlgPropOval::OnApply() {
    if (!AnyTicked() || !UpdateData(true)) return false;
    Sheet()->UserToDocLength(m_dLong);
    Sheet()->UserToDocLength(m_dShort);
    CDPoint p;
    Sheet()->UserToDocPoint(m_dCenterX, m_dCenterY, p);
    for (CElement* e : Entities()) {
        auto* oval = Kind<CElemOval>(e, ELEM_OVAL);
        if (!oval) continue;
        if (Ticked(kTickCX)) oval->m_center.x = p.x;
        if (Ticked(kTickCY)) oval->m_center.y = p.y;
        if (Ticked(kTickLong)) oval->m_rx = m_dLong;
        if (Ticked(kTickShort)) oval->m_ry = m_dShort;
        // Undoes the sign change of OnInitDialog. A shown 330 is stored as -330 degrees in
        // radians, the same direction as the 30 it may have come from.
        if (Ticked(kTickRotation)) oval->m_rotation = -CDlgPropMain::DegToRad(m_dRotation);
    }
    return true;
}

// --- elliptic arc

CDlgPropEArc::CDlgPropEArc() : CDlgPropPageBase(1046, QStringLiteral("楕円弧")) {}

void CDlgPropEArc::BuildControls() {
    QVBoxLayout* layout = Column(this);
    AddFieldGroup(layout, "中心点", {{kTickCX, "&X", kCenterX}, {kTickCY, "&Y", kCenterY}});
    AddFieldGroup(layout, "",
                  {{kTickLong, "長径(&L)", kLong},
                   {kTickShort, "短径(&R)", kShort},
                   {kTickRotation, "回転角(&A)", kRotation},
                   {kTickStart, "開始角(&E)", kStart},
                   {kTickEnd, "終了角(&E)", kEnd}});
    Finish(layout);
}

void CDlgPropEArc::DoDataExchange(ui::DataExchange& dx) {
    dx.Double(kCenterX, m_dCenterX);
    dx.Double(kCenterY, m_dCenterY);
    dx.Double(kLong, m_dLong);
    dx.Range(kLong, m_dLong, kMinLength, kMaxLength, kTickLong);
    dx.Double(kShort, m_dShort);
    dx.Range(kShort, m_dShort, kMinLength, kMaxLength, kTickShort);
    dx.Double(kRotation, m_dRotation);
    dx.Range(kRotation, m_dRotation, -360.0, 360.0, kTickRotation);
    dx.Double(kStart, m_dStartAngle);
    dx.Range(kStart, m_dStartAngle, -360.0, 360.0, kTickStart);
    dx.Double(kEnd, m_dEndAngle);
    dx.Range(kEnd, m_dEndAngle, -360.0, 360.0, kTickEnd);
}

// Gives the angles of the end points measured from the ellipse's first axis instead of from the
// horizontal. They are true directions from the centre, not the ellipse's parameter, and
// ComputeEArcPoint expects the same kind.
void CDlgPropEArc::RelativeAngles(const CElemEArc& arc, double& start, double& end) const {
    double s[2], f[2], c[2];
    Sheet()->DocToUserPoint(arc.m_start, s[0], s[1]);
    Sheet()->DocToUserPoint(arc.m_end, f[0], f[1]);
    Sheet()->DocToUserPoint(arc.m_center, c[0], c[1]);
    // The shown rotation is -r, so turning the points by +r cancels it. With a shown rotation of
    // 30 degrees r is -30, and a point seen at 75 degrees comes out at 45.
    const double r = arc.m_rotation;
    if (r != 0) {
        // Turned counter-clockwise (as shown) by r: the first axis onto +x.
        const double cs = std::cos(r), sn = std::sin(r);
        for (double* p : {s, f}) {
            // Both offsets are taken before p is overwritten, because each new coordinate needs
            // the two old ones.
            const double dx = p[0] - c[0], dy = p[1] - c[1];
            p[0] = c[0] + dx * cs - dy * sn;
            p[1] = c[1] + dx * sn + dy * cs;
        }
    }
    start = Positive(CDlgPropMain::RadToDegShown(std::atan2(s[1] - c[1], s[0] - c[0])));
    end = Positive(CDlgPropMain::RadToDegShown(std::atan2(f[1] - c[1], f[0] - c[0])));
}

void CDlgPropEArc::OnInitDialog() {
    if (const auto* e = Kind<CElemEArc>(FirstEntity(), ELEM_EARC)) {
        Sheet()->DocToUserPoint(e->m_center, m_dCenterX, m_dCenterY);
        m_dLong = e->m_rx;
        m_dShort = e->m_ry;
        Sheet()->DocToUserLength(m_dLong);
        Sheet()->DocToUserLength(m_dShort);
        m_dRotation = Positive(-CDlgPropMain::RadToDegShown(e->m_rotation));
        // Needs no converted lengths, but the sums below need m_dRotation, which is therefore set
        // first.
        RelativeAngles(*e, m_dRelStart, m_dRelEnd);
        // The fields show angles from the horizontal, so the rotation is added back: 300 from the
        // axis with a rotation of 90 makes 390, shown as 30.
        m_dStartAngle = IntoTurn(m_dRelStart + m_dRotation);
        m_dEndAngle = IntoTurn(m_dRelEnd + m_dRotation);
    }
    CDlgPropPageBase::OnInitDialog();
}

bool CDlgPropEArc::OnApply() {
    if (!AnyTicked() || !UpdateData(true)) return false;
    Sheet()->UserToDocLength(m_dLong);
    Sheet()->UserToDocLength(m_dShort);
    CDPoint p;
    Sheet()->UserToDocPoint(m_dCenterX, m_dCenterY, p);
    const bool x = Ticked(kTickCX), y = Ticked(kTickCY), l = Ticked(kTickLong), sh = Ticked(kTickShort);
    const bool rot = Ticked(kTickRotation), s = Ticked(kTickStart), f = Ticked(kTickEnd);
    // Any of these changes moves the curve, so both end points have to be found again even when no
    // angle is ticked.
    const bool shape = x || y || l || sh || rot;
    for (CElement* e : Entities()) {
        auto* arc = Kind<CElemEArc>(e, ELEM_EARC);
        if (!arc) continue;
        // Each arc keeps its own end points' angles about its axis.
        double relStart = 0, relEnd = 0;
        // Taken while the arc still has its old centre and rotation. Kept relative to the axis,
        // the ends turn along with the ellipse when only the rotation changes.
        RelativeAngles(*arc, relStart, relEnd);
        double as = CDlgPropMain::DegToRad(relStart), ae = CDlgPropMain::DegToRad(relEnd);
        if (x) arc->m_center.x = p.x;
        if (y) arc->m_center.y = p.y;
        if (l) arc->m_rx = m_dLong;
        if (sh) arc->m_ry = m_dShort;
        // Has to precede the typed angles below, which are made relative to the rotation the arc
        // ends up with.
        if (rot) arc->m_rotation = -CDlgPropMain::DegToRad(m_dRotation);
        CDPoint q;
        // A typed angle counts from the horizontal. Adding the stored rotation, the negative of
        // the shown one, makes it relative: 75 typed at a shown rotation of 30 gives 45.
        if (s) as = CDlgPropMain::DegToRad(m_dStartAngle) + arc->m_rotation;
        // If no point is found in that direction, the stored end point is left as it is.
        if ((shape || s) && ComputeEArcPoint(*arc, as, q)) arc->m_start = q;
        if (f) ae = CDlgPropMain::DegToRad(m_dEndAngle) + arc->m_rotation;
        if ((shape || f) && ComputeEArcPoint(*arc, ae, q)) arc->m_end = q;
    }
    return true;
}

// Finds the point of the ellipse in direction a, in radians from its first axis, by cutting it
// with a ray from the centre. Returns false and leaves out alone when there is no intersection.
bool ComputeEArcPoint(const CElemEArc& arc, double a, CDPoint& out) {
    // Back to an angle from the horizontal: a = 45 degrees with a stored rotation of -30 gives 75.
    const double b = a - arc.m_rotation;
    // With positive axes their sum exceeds either one, so the ray's end lies outside the ellipse:
    // axes of 30 and 20 give a length of 50.
    const double r = arc.m_rx + arc.m_ry;
    const CDPoint c = arc.m_center;
    CElemLine ray;
    ray.m_start = c;
    ray.m_end = {c.x + r * std::cos(b), c.y - r * std::sin(b)};
    const CDPoint q = ray.m_end;
    unsigned short n = 0;
    CDPoint pts[4];
    IntersectElements(&ray, &arc, &n, pts, 0);
    if (n == 0) return false;
    if (n == 1) {
        out = pts[0];
        return true;
    }
    // Accepts the bounds in either order, as the ray may run towards smaller coordinates; the
    // bounds themselves do not count as between.
    auto between = [](double v, double a1, double a2) { return std::min(a1, a2) < v && v < std::max(a1, a2); };
    // Of two hits on opposite sides of the centre, the one on the ray's side is wanted. With the
    // centre at 0 and the ray ending at x = 50, hits at 30 and -30 yield 30. Only the first hit is
    // tested, and the second is taken if it fails; y decides when both share the same x.
    if (pts[0].x != pts[1].x) out = between(pts[0].x, c.x, q.x) ? pts[0] : pts[1];
    else out = between(pts[0].y, c.y, q.y) ? pts[0] : pts[1];
    return true;
}

}  // namespace tw::dialogs
