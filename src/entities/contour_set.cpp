// Contour pieces and loop sets.
#include "entities/contour_set.h"

#include <cmath>
#include <utility>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "entities/elem_list.h"
#include "entities/elem_param.h"
#include "entities/pick_tolerance.h"
#include "geometry/proximity.h"

namespace tw {

namespace {

// Contour comparisons run under this value. SetContourTolerance hands the same value to the pick
// tolerance, which decides in the elements' distance tests whether a point counts as lying on a
// piece.
double g_contourTolerance = 1.0;
// The single save slot. Push overwrites it and Pop reads it without clearing it, so pairs must not
// nest: from 1.0, Push(0.5), Push(0.001), Pop, Pop ends at 0.5, not at 1.0.
double g_savedContourTolerance = 1.0;

void SetContourTolerance(double t) {
    g_contourTolerance = t;
    SetPickTolerance(t);
}

CDRect BoxOf(const CDPoint& a, const CDPoint& b) {
    const CDPoint pts[2] = {a, b};
    CDRect box;
    BoundsOfPoints(2, pts, box);
    return box;
}

std::unique_ptr<CElemLine> MakeLine(const CDPoint& s, const CDPoint& e) {
    auto line = std::make_unique<CElemLine>();
    line->m_start = s;
    line->m_end = e;
    return line;
}

// The geometry a piece's queries run on: the element itself when no point
// applies, else the built piece element.
struct PieceGeometry {
    // Either borrowed from the list or the piece, or pointing into built. Keep the struct alive as
    // long as this pointer is used; returning the struct by value is fine, since moving built
    // leaves its heap object where it is.
    const CElement* element = nullptr;
    std::unique_ptr<CElement> built;
};

// The distance, sample and mark queries go through here, as does the box of a piece that has an
// element. element stays null when the index finds nothing or BuildElement has no form for the
// kind, so callers must test it.
PieceGeometry GeometryOf(const CContourPiece& piece, const CContourSource* src) {
    PieceGeometry g;
    // A straight piece has no element to fall back on, so start and end are used whatever hasStart
    // and hasEnd say.
    if (piece.element < 0 && !piece.ownElement) {
        g.built = MakeLine(piece.start, piece.end);
        g.element = g.built.get();
        return g;
    }
    const CElement* e = piece.GetElement(src);
    if (!e) return g;
    const std::int32_t type = e->GetType();
    const bool plain = !piece.hasStart && !piece.hasEnd;
    // These kinds can be queried in place, without a copy. reverse does not matter here, because a
    // whole element covers the same points in both directions. A guideline is not in the list, so
    // it becomes a line between its two points.
    if (plain && (type == ELEM_LINE || type == ELEM_ARC || type == ELEM_CIRCLE || type == ELEM_OVAL ||
                  type == ELEM_EARC)) {
        g.element = e;
        return g;
    }
    g.built = piece.BuildElement(src);
    g.element = g.built.get();
    return g;
}

}  // namespace

// --- contour tolerance

void PushContourTolerance(double t) {
    // The old value must be saved before SetContourTolerance overwrites it.
    g_savedContourTolerance = g_contourTolerance;
    SetContourTolerance(t);
}

void PopContourTolerance() { SetContourTolerance(g_savedContourTolerance); }

double GetContourTolerance() { return g_contourTolerance; }

void ResetContourTolerance() { g_contourTolerance = g_savedContourTolerance = 1.0; }

// --- source and pieces

CElement* CContourSource::GetElement(int i) const {
    if (!list || i < 0 || i >= list->GetCount()) return nullptr;
    return list->GetAt(i);
}

CElement* CContourPiece::GetElement(const CContourSource* src) const {
    // ownElement wins even when element holds a valid index, and it works with a null src.
    if (ownElement) return ownElement;
    return src ? src->GetElement(element) : nullptr;
}

bool HasEndPoints(const CElement* e) { return GetStartPoint(e) != nullptr; }

std::unique_ptr<CElement> CContourPiece::BuildElement(const CContourSource* src) const {
    if (element < 0 && !ownElement) return nullptr;
    const CElement* e = GetElement(src);
    if (!e) return nullptr;
    const CDPoint* es = GetStartPoint(e);
    const CDPoint* ee = GetEndPoint(e);
    // A point applies only when its flag is set; otherwise the element's own end takes its place,
    // swapped for a reversed piece. With a line from A to B, reverse 1, hasStart 0 and hasEnd 1,
    // the result runs from B to end.
    auto pieceStart = [&](const CDPoint& s0, const CDPoint& e0) { return hasStart ? start : (reverse ? e0 : s0); };
    auto pieceEnd = [&](const CDPoint& s0, const CDPoint& e0) { return hasEnd ? end : (reverse ? s0 : e0); };
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE))
        return MakeLine(pieceStart(line->m_start, line->m_end), pieceEnd(line->m_start, line->m_end));
    if (const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE))
        return MakeLine(pieceStart(guide->m_p1, guide->m_p2), pieceEnd(guide->m_p1, guide->m_p2));
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) {
        auto copy = std::make_unique<CElemArc>(*arc);
        copy->m_start = pieceStart(*es, *ee);
        copy->m_end = pieceEnd(*es, *ee);
        // The ends were swapped above, so the direction must flip too. Otherwise the copy would
        // cover the complementary stretch of the circle.
        if (reverse) copy->m_direction = arc->m_direction ? 0 : 1;
        return copy;
    }
    if (const auto* earc = Kind<CElemEArc>(e, ELEM_EARC)) {
        auto copy = std::make_unique<CElemEArc>(*earc);
        copy->m_start = pieceStart(*es, *ee);
        copy->m_end = pieceEnd(*es, *ee);
        if (reverse) copy->m_direction = earc->m_direction ? 0 : 1;
        return copy;
    }
    if (const auto* circle = Kind<CElemCirc>(e, ELEM_CIRCLE)) {
        // With neither flag set the piece is the full circle, cloned in its own form without
        // regard to reverse. One flag is enough to make an arc, and that arc takes both start and
        // end from the piece, so both must be filled in.
        if (!hasStart && !hasEnd) return circle->Clone();
        auto arc = std::make_unique<CElemArc>();
        // Assigning through the base class carries over only what CElement holds. Style, centre
        // and radius belong to the derived kinds and are copied one by one.
        static_cast<CElement&>(*arc) = static_cast<const CElement&>(*circle);
        arc->m_style = circle->m_style;
        arc->m_center = circle->m_center;
        arc->m_radius = circle->m_radius;
        arc->m_start = start;
        arc->m_end = end;
        // A forward piece of a circle gets direction 1. This agrees with TangentAt, which leaves a
        // circle's tangent unflipped just as it does for an arc of direction 1.
        arc->m_direction = reverse ? 0 : 1;
        return arc;
    }
    if (const auto* oval = Kind<CElemOval>(e, ELEM_OVAL)) {
        if (!hasStart && !hasEnd) return oval->Clone();
        auto earc = std::make_unique<CElemEArc>();
        static_cast<CElement&>(*earc) = static_cast<const CElement&>(*oval);
        earc->m_style = oval->m_style;
        earc->m_center = oval->m_center;
        earc->m_rx = oval->m_rx;
        earc->m_ry = oval->m_ry;
        earc->m_rotation = oval->m_rotation;
        earc->m_start = start;
        earc->m_end = end;
        earc->m_direction = reverse ? 0 : 1;
        return earc;
    }
    return nullptr;
}

int CContourPiece::GetBounds(const CContourSource* src, CDRect& box) const {
    if (element < 0 && !ownElement) {
        box = BoxOf(start, end);
        return 1;
    }
    const PieceGeometry g = GeometryOf(*this, src);
    if (const auto* arc = Kind<CElemArc>(g.element, ELEM_ARC); arc && arc->m_direction != 0) {
        // An arc's box always follows the counter-clockwise sweep from its
        // start; a piece arc running the other way is boxed in that form.
        CElemArc turned(*arc);
        // Swapping the ends and clearing the direction describes the same stretch of the circle.
        // It is done on a local copy because g.element may be the list's own arc.
        std::swap(turned.m_start, turned.m_end);
        turned.m_direction = 0;
        return turned.GetBounds(box);
    }
    return g.element ? g.element->GetBounds(box) : 0;
}

// buf needs room for 4 points. The samples tell apart pieces that share both end points, such as
// the two halves of one circle, where only the middle point differs.
int CContourPiece::GetSamplePoints(const CContourSource* src, CDPoint* buf) const {
    const PieceGeometry g = GeometryOf(*this, src);
    const CElement* e = g.element;
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) {
        buf[0] = (line->m_start + line->m_end) * 0.5;
        return 1;
    }
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) {
        double a1 = 0, a2 = 0;
        ArcAngles(arc, &a1, &a2, 0);
        const double m = (a1 + a2) / 2;
        buf[0] = arc->m_center + CDPoint{std::cos(m), std::sin(m)} * arc->m_radius;
        return 1;
    }
    if (const auto* circle = Kind<CElemCirc>(e, ELEM_CIRCLE)) {
        const CDPoint c = circle->m_center;
        const double r = circle->m_radius;
        // The four axis points: centre (2, 3) with radius 5 gives (7, 3), (2, 8), (-3, 3) and (2,
        // -2).
        buf[0] = {c.x + r, c.y};
        buf[1] = {c.x, c.y + r};
        buf[2] = {c.x - r, c.y};
        buf[3] = {c.x, c.y - r};
        return 4;
    }
    if (const auto* oval = Kind<CElemOval>(e, ELEM_OVAL)) {
        // u is the direction of the m_rx axis and v is u turned by a quarter; rotation 0 gives u =
        // (1, 0) and v = (0, 1).
        const CDPoint u{std::cos(oval->m_rotation), std::sin(oval->m_rotation)}, v{-u.y, u.x};
        buf[0] = oval->m_center + u * oval->m_rx;
        buf[1] = oval->m_center + v * oval->m_ry;
        buf[2] = oval->m_center - u * oval->m_rx;
        buf[3] = oval->m_center - v * oval->m_ry;
        return 4;
    }
    if (const auto* earc = Kind<CElemEArc>(e, ELEM_EARC)) {
        double s = 0, f = 0;
        earc->GetSweep(s, f);
        buf[0] = earc->PointAt((s + f) / 2);
        return 1;
    }
    return 0;
}

int CContourPiece::MarkPointsOn(const CContourSource* src, int n, const CDPoint* pts, std::uint8_t* flags) const {
    // Straight pieces mark nothing, so Covered fails for a piece with element -1 unless it is
    // whole.
    if (element < 0 && !ownElement) return 0;
    const PieceGeometry g = GeometryOf(*this, src);
    int marked = 0;
    for (int i = 0; i < n; ++i) {
        double d = 0;
        // Flags already set are kept and not tested again, so calls on several pieces add up. The
        // hit is decided by DistanceTo's answer, not by the distance in d.
        if (!flags[i] && g.element && g.element->DistanceTo(pts[i], nullptr, &d)) flags[i] = 1;
        if (flags[i]) ++marked;
    }
    return marked;
}

int CContourPiece::DistanceTo(const CContourSource* src, const CDPoint& p, int* part, double* d) const {
    const PieceGeometry g = GeometryOf(*this, src);
    return g.element ? g.element->DistanceTo(p, part, d) : 0;
}

// --- the set

void CContourSet::RemoveAll() {
    pieces.clear();
    loopSizes.clear();
    bounds.SetEmpty();
}

// Loop starts are not stored but summed from the sizes before i. With sizes {4, 3}, i = 1 gives 4
// and n = 3; i = 2 gives 7, the index of the first piece in no loop, and n = 0.
int CContourSet::GetLoopStart(int i, int* n) const {
    int first = 0;
    for (int k = 0; k < i && k < GetLoopCount(); ++k) first += static_cast<int>(loopSizes[static_cast<std::size_t>(k)]);
    if (n) *n = i >= 0 && i < GetLoopCount() ? static_cast<int>(loopSizes[static_cast<std::size_t>(i)]) : 0;
    return first;
}

int CContourSet::GetStartPoint(CDPoint* p) const {
    if (pieces.empty()) return 0;
    if (p) *p = pieces.front().start;
    return 1;
}

// Pieces that have no box are skipped, and indices outside the set are ignored. The answer is 1
// even when box stays empty.
int CContourSet::GetPiecesBounds(int first, int n, CDRect& box) const {
    box.SetEmpty();
    for (int i = first; i < first + n && i < GetPieceCount(); ++i) {
        CDRect b;
        if (i >= 0 && pieces[static_cast<std::size_t>(i)].GetBounds(source, b)) box.Union(b);
    }
    return 1;
}

// Measures the pieces afresh, because Union can only enlarge a box and so cannot follow a removal.
void CContourSet::RecomputeBounds(CDRect* out) {
    GetPiecesBounds(0, GetPieceCount(), bounds);
    if (out) *out = bounds;
}

void CContourSet::AddPiece(const CContourPiece& piece, const CDRect* box) {
    pieces.push_back(piece);
    if (box) bounds.Union(*box);
}

// loopSizes is left alone; a caller removing pieces of a loop has to adjust it, as RemoveLoop
// does. n is cut to what is there: with 5 pieces, first 3 and n 4 remove 2.
void CContourSet::RemovePieces(int first, int n, int recompute, CDRect* out) {
    if (first < 0 || n <= 0 || first >= GetPieceCount()) return;
    if (first + n > GetPieceCount()) n = GetPieceCount() - first;
    // The box of the removed pieces has to be taken before the erase.
    if (out) GetPiecesBounds(first, n, *out);
    pieces.erase(pieces.begin() + first, pieces.begin() + first + n);
    if (recompute) RecomputeBounds(nullptr);
}

int CContourSet::RemoveLastPiece(int recompute, CDRect* out) {
    if (pieces.empty()) return 1;
    const int last = GetPieceCount() - 1;
    if (!loopSizes.empty()) {
        int lastLoopSize = 0;
        const int lastLoopStart = GetLoopStart(GetLoopCount() - 1, &lastLoopSize);
        // The last loop consists of just this piece. With sizes {4, 1} and 5 pieces the last loop
        // starts at 4, which is also the last index, so its entry goes.
        if (lastLoopStart == last) loopSizes.pop_back();
    }
    RemovePieces(last, 1, recompute, out);
    return 1;
}

void CContourSet::TruncatePieces(int n) {
    if (n >= 0 && n < GetPieceCount()) pieces.resize(static_cast<std::size_t>(n));
}

// The new loop's pieces go to the very end, so no loose pieces may be waiting there, or the loop
// starts summed from loopSizes would point at them. other must be a different set, since a vector
// cannot insert a range of itself. Element indices are copied as they are and are looked up in
// this set's source from then on.
void CContourSet::AddLoopFrom(const CContourSet& other, int grow) {
    pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
    loopSizes.push_back(static_cast<unsigned>(other.pieces.size()));
    if (grow) bounds.Union(other.bounds);
}

void CContourSet::RemoveLoop(int i, int recompute, CDRect* out) {
    if (i < 0 || i >= GetLoopCount()) return;
    int n = 0;
    const int first = GetLoopStart(i, &n);
    RemovePieces(first, n, recompute, out);
    // The size entry goes last, because GetLoopStart needs it to find the pieces.
    loopSizes.erase(loopSizes.begin() + i);
}

int CContourSet::AddPointLoop(int n, const CDPoint* pts, int element, int grow) {
    if (n < 2 || !pts) return 0;
    std::vector<CDPoint> p(pts, pts + n);
    // The two points are opposite corners: (0, 0) and (4, 3) become (0, 0), (4, 0), (4, 3), (0,
    // 3), which the code below turns into 3 pieces plus the closing one.
    if (n == 2) p = {pts[0], {pts[1].x, pts[0].y}, pts[1], {pts[0].x, pts[1].y}};
    const int m = static_cast<int>(p.size());
    int added = 0;
    auto add = [&](const CDPoint& a, const CDPoint& b) {
        CContourPiece piece;
        piece.element = element;
        piece.start = a;
        piece.end = b;
        pieces.push_back(piece);
        ++added;
    };
    for (int i = 0; i + 1 < m; ++i) add(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i + 1)]);
    // Points that already return to the first one get no closing piece, which would have no
    // length: 5 points with the last equal to the first make 4 pieces.
    if (PointDistance(p.back(), p.front()) > kTolGeom) add(p.back(), p.front());
    loopSizes.push_back(static_cast<unsigned>(added));
    if (grow) {
        CDRect box;
        BoundsOfPoints(m, p.data(), box);
        bounds.Union(box);
    }
    return 1;
}

namespace {

bool HasIndex(const CContourPiece* ps, int n, std::int32_t element) {
    for (int i = 0; i < n; ++i)
        if (ps[i].element == element) return true;
    return false;
}

// Every piece of a is whole or has its points on pieces of b of the same element.
bool Covered(const CContourPiece* a, int na, const CContourSource* srcA, const CContourPiece* b, int nb,
             const CContourSource* srcB) {
    for (int i = 0; i < na; ++i) {
        const CContourPiece& piece = a[i];
        if (piece.whole) continue;
        // Room for start, end and the up to 4 sample points.
        CDPoint pts[6] = {piece.start, piece.end};
        const int n = 2 + piece.GetSamplePoints(srcA, pts + 2);
        std::uint8_t flags[6] = {};
        int marked = 0;
        // The marks gather over several pieces of b, so a stretch that b has split in two still
        // counts as covered.
        for (int j = 0; j < nb && marked < n; ++j)
            if (b[j].element == piece.element) marked = b[j].MarkPointsOn(srcB, n, pts, flags);
        if (marked < n) return false;
    }
    return true;
}

}  // namespace

// Order and direction of the pieces play no part. Comparing element indices both ways is a cheap
// first test and presumes that both sources number the same elements. Coverage is then tested both
// ways, since a short stretch lies on a longer one of the same element but not the reverse.
int CContourSet::FindLoop(const CContourSet& other) const {
    const CContourPiece* o = other.pieces.data();
    const int no = other.GetPieceCount();
    int first = 0;
    for (int i = 0; i < GetLoopCount(); ++i) {
        const int n = static_cast<int>(loopSizes[static_cast<std::size_t>(i)]);
        const CContourPiece* l = pieces.data() + first;
        first += n;
        bool same = true;
        for (int k = 0; k < n && same; ++k) same = HasIndex(o, no, l[k].element);
        for (int k = 0; k < no && same; ++k) same = HasIndex(l, n, o[k].element);
        if (same && Covered(l, n, source, o, no, other.source) && Covered(o, no, other.source, l, n, source))
            return i;
    }
    return -1;
}

int CContourSet::ToggleContourAt(int removeMode, const CContourSet& other, int grow, int toggle) {
    // The marking in FindLoop depends on the pick tolerance, so it is narrowed for the comparison
    // and restored right after it.
    PushContourTolerance(0.001);
    const int i = FindLoop(other);
    PopContourTolerance();
    // toggle 1 overrides removeMode: a missing loop is added and a present one removed. With
    // toggle 0, adding a loop already there or removing a missing one changes nothing and answers
    // 0.
    if (i < 0 && (removeMode == 0 || toggle == 1)) {
        AddLoopFrom(other, grow);
        return 1;
    }
    if (i >= 0 && (removeMode == 1 || toggle == 1)) {
        RemoveLoop(i, grow, nullptr);
        return -1;
    }
    return 0;
}

// --- free tracing

int MatchPointToElement(const CElement* e, const CDPoint& q, const CDPoint& b, const CDPoint& picked,
                        CContourPiece& out) {
    CDPoint r;
    if (!e || !e->ProjectPoint(picked, &r)) return 0;
    const CDPoint* es = GetStartPoint(e);
    const CDPoint* ee = GetEndPoint(e);
    if (es && ee) {
        // Positions are measured as offsets from the element's own start, so q, r and the far end
        // can be compared along the element.
        const double s0 = ElementParamAt(e, *es);
        const double posQ = ElementParamOffset(e, 0, s0, &q);
        const double posR = ElementParamOffset(e, 0, s0, &r);
        const double posEnd = ElementParamOffset(e, 0, s0, ee);
        const bool reverse = posQ > posR;
        // A projection beyond the element is pulled back to the end the piece runs towards. With
        // the end at 10 and q at 6, r at 12 becomes the end point; r at -2 makes the piece
        // reversed and becomes the start point.
        if (!(posR > 0 && posR < posEnd)) r = reverse ? *es : *ee;
        const CDPoint& first = reverse ? *ee : *es;
        const CDPoint& far = reverse ? *es : *ee;
        // No piece is made when q and r coincide, unless the element's own ends coincide too:
        // there a run from one end to the other has equal points but real length.
        if (PointDistanceSq(q, r) < kTolGeom && PointDistanceSq(*es, *ee) >= kTolGeom) return 0;
        out.reverse = reverse ? 1 : 0;
        out.whole = 0;
        // A point at the element's own end leaves its flag 0, so BuildElement uses the exact end
        // instead of a point merely close to it.
        out.hasStart = PointDistanceSq(q, first) >= kTolGeom ? 1 : 0;
        out.hasEnd = PointDistanceSq(r, far) >= kTolGeom ? 1 : 0;
        out.start = q;
        out.end = r;
        return 1;
    }
    out.start = q;
    out.end = r;
    // Without end points both ways round lead to r, so b decides: an offset from q to b of 1.0
    // runs forward, one of 4.7 is more than half a turn and runs backwards.
    out.reverse = ElementParamOffset(e, 0, ElementParamAt(e, q), &b) > kPi ? 1 : 0;
    // q and r at the same place mean the full turn, not an empty piece.
    if (PointDistanceSq(q, r) > kTolGeom) {
        out.whole = 0;
        out.hasStart = out.hasEnd = 1;
    } else {
        out.whole = 1;
        out.hasStart = out.hasEnd = 0;
    }
    return 1;
}

int TangentAt(const CElement* e, const CDPoint& p, CDPoint& out) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) return UnitVectorTo(line->m_end, line->m_start, out), 1;
    if (const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE)) return UnitVectorTo(guide->m_p2, guide->m_p1, out), 1;
    if (const auto* circle = Kind<CElemCirc>(e, ELEM_CIRCLE)) return UnitNormalTo(p, circle->m_center, out), 1;
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) {
        UnitNormalTo(p, arc->m_center, out);
        // The vector from UnitNormalTo depends only on p and the centre, so the arc's own
        // direction has to be applied here.
        if (arc->m_direction == 0) out = out * -1;
        return 1;
    }
    if (const auto* oval = Kind<CElemOval>(e, ELEM_OVAL))
        return EllipseTangentAt(p, oval->m_center, oval->m_rx, oval->m_ry, oval->m_rotation, out), 1;
    if (const auto* earc = Kind<CElemEArc>(e, ELEM_EARC)) {
        EllipseTangentAt(p, earc->m_center, earc->m_rx, earc->m_ry, earc->m_rotation, out);
        if (earc->m_direction == 0) out = out * -1;
        return 1;
    }
    return 0;
}

}  // namespace tw
