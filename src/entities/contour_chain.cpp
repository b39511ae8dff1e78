// Contour chains and offsets: the pieces of a set put in chain order, the
// side of a point relative to the chain, and the chain's offset copy with
// consecutive offset elements cut or extended to meet.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "entities/contour_set.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_kind.h"
#include "entities/elem_list.h"
#include "entities/elem_param.h"
#include "entities/elem_poly.h"
#include "entities/intersect_elements.h"
#include "geometry/lines.h"
#include "geometry/proximity.h"

namespace tw {

namespace {

// Ends closer than this count as joined when pieces are chained.
constexpr double kChainTol = 0.001;

// An order entry is a piece index, or its complement when the piece is walked from end to start:
// piece 2 reversed is -3. Negation would not do, since piece 0 reversed must differ from 0; its
// complement is -1.
int PieceIndex(std::int32_t entry) { return entry < 0 ? ~entry : entry; }

// The free end of an entry walked in its direction, and its first point.
const CDPoint& FreeEnd(const CContourPiece& p, std::int32_t entry) { return entry >= 0 ? p.end : p.start; }
const CDPoint& FirstPoint(const CContourPiece& p, std::int32_t entry) { return entry >= 0 ? p.start : p.end; }

LineStyle* StyleOf(CElement* e) {
    if (auto* k = Kind<CElemLine>(e, ELEM_LINE)) return &k->m_style;
    if (auto* k = Kind<CElemArc>(e, ELEM_ARC)) return &k->m_style;
    if (auto* k = Kind<CElemCirc>(e, ELEM_CIRCLE)) return &k->m_style;
    if (auto* k = Kind<CElemPoly>(e, ELEM_POLY)) return &k->m_style;
    if (auto* k = Kind<CElemOval>(e, ELEM_OVAL)) return &k->m_style;
    if (auto* k = Kind<CElemEArc>(e, ELEM_EARC)) return &k->m_style;
    return nullptr;
}

// The built element can be of another kind than its source. If the source has no line style, the
// copy gets a default one; if the copy has none, only the flags, origin, layer and colour carry
// over.
void CopyStyle(CElement* from, CElement& to) {
    if (!from) return;
    to.m_flags = from->m_flags;
    to.m_origin = from->m_origin;
    to.m_layer = from->m_layer;
    to.m_color = from->m_color;
    if (LineStyle* dst = StyleOf(&to)) {
        const LineStyle* src = StyleOf(from);
        *dst = src ? *src : LineStyle{};
    }
}

// An arc needs both changes: swapped ends with the old direction would describe the complementary
// part of the curve. Kinds without ends are left as they are.
void Reverse(CElement& e) {
    if (auto* line = Kind<CElemLine>(&e, ELEM_LINE)) {
        std::swap(line->m_start, line->m_end);
    } else if (auto* arc = Kind<CElemArc>(&e, ELEM_ARC)) {
        std::swap(arc->m_start, arc->m_end);
        arc->m_direction = arc->m_direction ? 0 : 1;
    } else if (auto* earc = Kind<CElemEArc>(&e, ELEM_EARC)) {
        std::swap(earc->m_start, earc->m_end);
        earc->m_direction = earc->m_direction ? 0 : 1;
    }
}

// The point of the offset elliptic arc on the ray from its centre through p.
CDPoint AlongRay(const CElemEArc& earc, const CDPoint& p) {
    CElemLine ray;
    ray.m_start = earc.m_center;
    ray.m_end = p;
    unsigned short count = 0;
    CDPoint pts[4];
    IntersectElements(&earc, &ray, &count, pts, 0);
    if (count == 1) return pts[0];
    // A ray's line can cross the ellipse on both sides of the centre; the crossing nearer p is the
    // one on p's side. Without a crossing p is kept.
    if (count >= 2) return PointDistanceSq(pts[0], p) < PointDistanceSq(pts[1], p) ? pts[0] : pts[1];
    return p;
}

// Moves e (oriented along the chain) to the side a at distance d; false when
// a radius would fall below 1e-6 or the kind has no offset.
bool Offset(CElement& e, int a, double d) {
    if (auto* line = Kind<CElemLine>(&e, ELEM_LINE)) {
        CDPoint u;
        UnitVectorTo(line->m_end, line->m_start, u);
        // The two shifts are opposite normals, so the sign of a alone picks the side.
        const CDPoint shift = a < 0 ? CDPoint{-u.y, u.x} * d : CDPoint{u.y, -u.x} * d;
        line->m_start = line->m_start + shift;
        line->m_end = line->m_end + shift;
        return true;
    }
    if (auto* arc = Kind<CElemArc>(&e, ELEM_ARC)) {
        // The same side lies inside an arc of one direction and outside an arc of the other, so
        // direction and a decide together.
        const bool inward = (arc->m_direction != 0 && a < 0) || (arc->m_direction == 0 && a > 0);
        const double r = arc->m_radius, r2 = inward ? r - d : r + d;
        if (r2 < kTolGeom || !(r > 0)) return false;
        // Scaling from the centre keeps the angles of the ends: radius 10 and d 3 inward give 7,
        // and both ends move to 0.7 of their distance. The old radius is needed here, so it is
        // replaced last.
        arc->m_start = arc->m_center + (arc->m_start - arc->m_center) * (r2 / r);
        arc->m_end = arc->m_center + (arc->m_end - arc->m_center) * (r2 / r);
        arc->m_radius = r2;
        return true;
    }
    if (auto* circle = Kind<CElemCirc>(&e, ELEM_CIRCLE)) {
        // A circle or oval has no walking direction; a negative a shrinks it and other values
        // enlarge it.
        const double r2 = a < 0 ? circle->m_radius - d : circle->m_radius + d;
        if (r2 < kTolGeom) return false;
        circle->m_radius = r2;
        return true;
    }
    if (auto* oval = Kind<CElemOval>(&e, ELEM_OVAL)) {
        const double k = a < 0 ? -d : d;
        // Both radii are tested before either changes, so a refused offset leaves the element as
        // it was.
        if (oval->m_rx + k < kTolGeom || oval->m_ry + k < kTolGeom) return false;
        oval->m_rx += k;
        oval->m_ry += k;
        return true;
    }
    if (auto* earc = Kind<CElemEArc>(&e, ELEM_EARC)) {
        const bool inward = (earc->m_direction != 0 && a < 0) || (earc->m_direction == 0 && a > 0);
        const double k = inward ? -d : d;
        if (earc->m_rx + k < kTolGeom || earc->m_ry + k < kTolGeom) return false;
        earc->m_rx += k;
        earc->m_ry += k;
        // The radii must already have their new values, since AlongRay cuts the offset curve to
        // find where the old ends go.
        earc->m_start = AlongRay(*earc, earc->m_start);
        earc->m_end = AlongRay(*earc, earc->m_end);
        return true;
    }
    return false;
}

CDPoint* StartOf(CElement* e) {
    if (auto* k = Kind<CElemLine>(e, ELEM_LINE)) return &k->m_start;
    if (auto* k = Kind<CElemArc>(e, ELEM_ARC)) return &k->m_start;
    if (auto* k = Kind<CElemEArc>(e, ELEM_EARC)) return &k->m_start;
    return nullptr;
}

CDPoint* EndOf(CElement* e) {
    if (auto* k = Kind<CElemLine>(e, ELEM_LINE)) return &k->m_end;
    if (auto* k = Kind<CElemArc>(e, ELEM_ARC)) return &k->m_end;
    if (auto* k = Kind<CElemEArc>(e, ELEM_EARC)) return &k->m_end;
    return nullptr;
}

// Expects a to lead into b. Their offsets no longer meet in general, so a's end and b's start both
// move to the crossing, which cuts or extends them. Without a crossing both keep their ends.
void JoinPair(CElement* a, CElement* b) {
    unsigned short count = 0;
    CDPoint pts[4];
    IntersectElements(a, b, &count, pts, 0);
    if (count == 0) return;
    CDPoint* aEnd = EndOf(a);
    CDPoint* bStart = StartOf(b);
    CDPoint x = pts[0];
    // Among several crossings the one nearest a's present end is taken, to keep the corner where
    // it was.
    if (count > 1 && aEnd) x = pts[NearestPolyVertex(*aEnd, count, pts)];
    if (aEnd) *aEnd = x;
    if (bStart) *bStart = x;
}

void JoinChain(std::vector<std::unique_ptr<CElement>>& chain, bool closed) {
    // A closed chain also joins its last element to its first. Each join changes the elements that
    // the next one intersects.
    const std::size_t n = chain.size();
    if (n < 2) return;
    if (closed) JoinPair(chain[n - 1].get(), chain[0].get());
    for (std::size_t k = 1; k < n; ++k) JoinPair(chain[k - 1].get(), chain[k].get());
}

// Rewrites a direction 1 arc as the same curve with direction 0. It must follow JoinChain, which
// relies on the ends being in walking order.
void Normalise(CElement& e) {
    if (auto* arc = Kind<CElemArc>(&e, ELEM_ARC); arc && arc->m_direction == 1) {
        std::swap(arc->m_start, arc->m_end);
        arc->m_direction = 0;
    } else if (auto* earc = Kind<CElemEArc>(&e, ELEM_EARC); earc && earc->m_direction == 1) {
        std::swap(earc->m_start, earc->m_end);
        earc->m_direction = 0;
    }
}

}  // namespace

// Orders the first n pieces into order, which needs room for n entries. Returns 0 when they form
// no single chain, 1 for an open chain, 2 for one whole element and 3 for a closed chain. After a
// 0 the entries may be partly rearranged.
int CContourSet::ChainPieces(int n, std::int32_t* order) const {
    if (n <= 0 || n > GetPieceCount() || !order) return 0;
    for (int k = 0; k < n; ++k) order[k] = k;
    auto piece = [&](std::int32_t entry) -> const CContourPiece& {
        return pieces[static_cast<std::size_t>(PieceIndex(entry))];
    };
    if (n == 1) return pieces[0].whole ? 2 : 1;
    // A whole element has no free ends, so it can't be linked to others.
    for (int k = 0; k < n; ++k)
        if (pieces[static_cast<std::size_t>(k)].whole) return 0;
    int placed = 1;
    // Grows the chain from piece 0 at its tail. A piece whose end, not its start, meets the tail
    // is entered reversed.
    for (int k = 1; k < n; ++k) {
        const CDPoint free = FreeEnd(piece(order[k - 1]), order[k - 1]);
        int found = -1;
        for (int j = k; j < n && found < 0; ++j) {
            const CContourPiece& p = piece(order[j]);
            const int which = NearEitherEnd(free, p.start, p.end, kChainTol);
            if (which == 0) continue;
            if (which == 2) order[j] = ~order[j];
            found = j;
        }
        if (found < 0) break;
        std::swap(order[k], order[found]);
        placed = k + 1;
    }
    // The tail has found no further piece, so the remaining ones must go in front. With 0 and 1
    // placed and piece 2 ending at the head, the order becomes 2, 0, 1. A piece that starts at the
    // head is reversed.
    while (placed < n) {
        const CDPoint first = FirstPoint(piece(order[0]), order[0]);
        int found = -1;
        for (int j = placed; j < n && found < 0; ++j) {
            const CContourPiece& p = piece(order[j]);
            const int which = NearEitherEnd(first, p.start, p.end, kChainTol);
            if (which == 0) continue;
            if (which == 1) order[j] = ~order[j];
            found = j;
        }
        // What is left touches neither end of the chain.
        if (found < 0) return 0;
        const std::int32_t entry = order[found];
        for (int j = found; j > 0; --j) order[j] = order[j - 1];
        order[0] = entry;
        ++placed;
    }
    const CDPoint head = FirstPoint(piece(order[0]), order[0]);
    const CDPoint tail = FreeEnd(piece(order[n - 1]), order[n - 1]);
    return NearPoint(head, tail, kChainTol) ? 3 : 1;
}

int CContourSet::FindPieceAt(const CDPoint& p, int n, const std::int32_t* order) const {
    if (n > GetPieceCount()) n = GetPieceCount();
    int best = -1;
    std::int32_t bestEntry = 0;
    double bestDist = EMPTY_COORD;
    // Widens the tolerance so that distant pieces are measured too. The pop below must be reached,
    // so the loop must not return.
    PushContourTolerance(EMPTY_COORD);
    for (int k = 0; k < n; ++k) {
        const std::int32_t entry = order ? order[k] : k;
        const int i = PieceIndex(entry);
        if (i < 0 || i >= GetPieceCount()) continue;
        double d = 0;
        // The strict comparison keeps the first of equally near pieces.
        if (pieces[static_cast<std::size_t>(i)].DistanceTo(source, p, nullptr, &d) && d < bestDist) {
            bestDist = d;
            best = i;
            bestEntry = entry;
        }
    }
    PopContourTolerance();
    if (best < 0) return 0;
    const CContourPiece& piece = pieces[static_cast<std::size_t>(best)];
    CElement* e = piece.GetElement(source);
    CDPoint q, t;
    if (!e || !e->NearestPoint(p, nullptr, &q, nullptr)) return 0;
    if (!TangentAt(e, q, t)) return 0;
    const int s = IsLeftOf(p, q, t);
    // The side is found against the element's own tangent, but the piece may run against its
    // element and the chain against the piece. Two reversals cancel: reverse 1 with entry -3 keeps
    // s, reverse 0 with entry -3 negates it.
    const bool withElement = (piece.reverse != 0) == (bestEntry < 0);
    return withElement ? s : -s;
}

int CContourSet::OffsetLoops(CElemList& target, int n, const std::int32_t* order, int kind, int side, double d,
                             CContourSet* result, CDRect* outBounds) const {
    if (outBounds) outBounds->SetEmpty();
    if (n <= 0 || n > GetPieceCount()) return 0;
    // The offsets are collected here first, so that a piece which can't be built or offset returns
    // 0 with target unchanged.
    std::vector<std::unique_ptr<CElement>> chain;
    for (int k = 0; k < n; ++k) {
        const std::int32_t entry = order ? order[k] : k;
        const int i = PieceIndex(entry);
        if (i < 0 || i >= GetPieceCount()) return 0;
        const CContourPiece& piece = pieces[static_cast<std::size_t>(i)];
        std::unique_ptr<CElement> e = piece.BuildElement(source);
        if (!e) return 0;
        // Must come before Offset, which takes the side relative to the walking direction.
        if (entry < 0) Reverse(*e);
        if (!Offset(*e, side, d)) return 0;
        CopyStyle(piece.GetElement(source), *e);
        chain.push_back(std::move(e));
    }
    // kind is what ChainPieces returned; 3 is the closed chain.
    JoinChain(chain, kind == 3);
    // The result's pieces refer to elements by their index in target, counted from here.
    const int first = target.GetCount();
    for (auto& e : chain) {
        Normalise(*e);
        target.AddElement(e->Clone());
    }
    if (result) {
        for (int i = first; i < target.GetCount(); ++i) {
            CElement* e = target.GetAt(i);
            CContourPiece piece;
            piece.element = i;
            const CDPoint* s = tw::GetStartPoint(e);
            const CDPoint* t = tw::GetEndPoint(e);
            if (s && t) {
                piece.start = *s;
                piece.end = *t;
            } else {
                piece.whole = 1;
            }
            result->AddPiece(piece, nullptr);
        }
        result->bounds.SetEmpty();
    }
    return static_cast<int>(chain.size());
}

}  // namespace tw
