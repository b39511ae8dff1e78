// The contour search: a ray from the point towards +x, the nearest element
// crossed, then a depth-first walk from intersection to intersection that
// prefers one turning direction, until it returns to its first turning point
// with a loop that encloses the point.
#include "entities/contour_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "entities/contour_set.h"
#include "entities/crossing_list.h"
#include "entities/elem_list.h"
#include "entities/elem_param.h"
#include "entities/intersect_elements.h"
#include "entities/scan_crossings.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "geometry/proximity.h"

namespace tw {

namespace {

// Not owned; while it is null PollAbort reports no abort.
AbortPoll* g_abortPoll = nullptr;

constexpr double kContourTol = 0.001;

// One step of the walk: at point it leaves element from and continues on element to. A direction
// of 1 means walking from end to start. param is the place on to, advance the way covered on from
// since the previous node, and turn the angle between the two directions. hasStart is 0 where to
// is entered at one of its own ends.
struct ContourNode {
    std::int32_t from = -1;
    std::int32_t to = -1;
    std::uint8_t fromDir = 0;
    std::uint8_t dir = 0;
    std::uint8_t hasStart = 0;
    CDPoint point;
    double param = 0;
    double advance = 0;
    double turn = 0;
};

using NodeList = std::vector<ContourNode>;

// Negative turns come first, nearest crossing first; the others follow, farthest first; equal
// advances are settled by the smaller turn. As turn and advance: (-1, 2), (-0.1, 5), (0.5, 5),
// (0.5, 2). Walk tries nodes in this order, so it sets the preferred turning direction.
bool Before(const ContourNode& a, const ContourNode& b) {
    const int ga = a.turn < 0 ? 0 : 1, gb = b.turn < 0 ? 0 : 1;
    if (ga != gb) return ga < gb;
    if (std::fabs(a.advance - b.advance) > 1e-5) return ga == 0 ? a.advance < b.advance : a.advance > b.advance;
    return a.turn < b.turn;
}

void InsertSorted(NodeList& list, const ContourNode& n) {
    // Nodes that compare equal stay in order of arrival.
    auto it = list.begin();
    while (it != list.end() && !Before(n, *it)) ++it;
    list.insert(it, n);
}

// Visited nodes, looked up by their unordered pair of elements.
class VisitedList {
public:
    bool Contains(const ContourNode& k) const {
        auto it = m_byPair.find(Key(k.from, k.to));
        if (it == m_byPair.end()) return false;
        for (const ContourNode& v : it->second) {
            // A node is also known when the same crossing was passed the other way round: the
            // earlier step left the element that this one would enter, in the same direction.
            const bool same = v.from == k.from && v.to == k.to && v.dir == k.dir;
            const bool swapped = v.from == k.to && v.to == k.from && v.fromDir == k.dir;
            if ((same || swapped) && PointDistanceSq(v.point, k.point) < 1e-10) return true;
        }
        return false;
    }
    void Add(const ContourNode& k) { m_byPair[Key(k.from, k.to)].push_back(k); }

private:
    // Puts the larger index in the high half, so (3, 7) and (7, 3) share a bucket and one lookup
    // finds both forms.
    static std::uint64_t Key(std::int32_t a, std::int32_t b) {
        const std::uint32_t lo = static_cast<std::uint32_t>(std::min(a, b));
        const std::uint32_t hi = static_cast<std::uint32_t>(std::max(a, b));
        return (static_cast<std::uint64_t>(hi) << 32) | lo;
    }
    std::unordered_map<std::uint64_t, std::vector<ContourNode>> m_byPair;
};

bool IsLine(const CElement* e) { return e && e->GetType() == ELEM_LINE; }
bool IsArcKind(const CElement* e) { return e && (e->GetType() == ELEM_ARC || e->GetType() == ELEM_EARC); }

bool NearEndPoint(const CElement* e, const CDPoint& p) {
    const CDPoint* s = GetStartPoint(e);
    const CDPoint* t = GetEndPoint(e);
    return s && t && NearEitherEnd(p, *s, *t, kContourTol) != 0;
}

CDPoint Tangent(const CElement* e, const CDPoint& p, bool backwards) {
    CDPoint t{1, 0};
    TangentAt(e, p, t);
    return backwards ? t * -1 : t;
}

class ContourSearch {
public:
    ContourSearch(CContourSource& src, const CDPoint& p, std::vector<int> candidates)
        : m_src(src), m_p(p), m_candidates(std::move(candidates)) {
        // Boxes run parallel to the candidates and are taken once, as TurnNodes tests them at each
        // step. The candidates must not name null elements.
        m_boxes.resize(m_candidates.size());
        for (std::size_t i = 0; i < m_candidates.size(); ++i)
            if (!Element(m_candidates[i])->GetBounds(m_boxes[i])) m_boxes[i].SetEmpty();
    }

    // 1 with the loop in t.
    bool Trace(const ScanCrossing& c, CContourSet& t) {
        const CElement* e = Element(c.owner);
        if (!e) return false;
        // The start node stands at the ray's crossing and has no from element. It does not become
        // a piece: the loop begins at the first turning point after it.
        ContourNode s;
        s.to = c.owner;
        s.dir = c.direction == 1 ? 1 : 0;
        s.hasStart = 1;
        s.point = {c.x, c.y};
        s.param = ElementParamAt(e, s.point);
        m_start = s;
        VisitedList visited;
        NodeList list;
        if (!HasEndPoints(e)) {
            // An element without ends can be the contour by itself. This node returns to the start
            // after a full turn of 2 pi, and Check recognises it while no piece has been stored.
            ContourNode closing = s;
            closing.from = s.to;
            closing.advance = s.param + 2 * kPi;
            closing.turn = 0;
            list.push_back(closing);
        }
        TurnNodes(s, visited, list);
        if (list.empty()) return false;
        return Walk(list, t, visited) == 1;
    }

private:
    CElement* Element(int i) const { return m_src.GetElement(i); }

    void TurnNodes(const ContourNode& n, const VisitedList& visited, NodeList& out) const {
        const CElement* a = Element(n.to);
        if (!a) return;
        CDRect box;
        // Only the part still ahead needs to be searched, so its box is used when the walk entered
        // the element midway; otherwise the whole element's box serves.
        if (!HasEndPoints(a) || NearEndPoint(a, n.point)) {
            if (!a->GetBounds(box)) return;
        } else {
            CContourPiece rest;
            rest.element = n.to;
            rest.reverse = n.dir;
            rest.hasStart = 1;
            rest.start = n.point;
            if (!rest.GetBounds(&m_src, box)) return;
        }
        // The overlap test is strict, so without the margin elements that merely touch the box
        // would be missed.
        box.x1 -= kContourTol;
        box.y1 -= kContourTol;
        box.x2 += kContourTol;
        box.y2 += kContourTol;
        const CDPoint* as = GetStartPoint(a);
        const CDPoint* ae = GetEndPoint(a);
        // The end the walk is heading for; null for elements without ends.
        const CDPoint* far = as && ae ? (n.dir == 1 ? as : ae) : nullptr;
        const double farAdvance = far ? ElementParamOffset(a, n.dir, n.param, far) : 0;
        for (std::size_t ci = 0; ci < m_candidates.size(); ++ci) {
            const int bi = m_candidates[ci];
            if (bi == n.to) continue;
            const CDRect& bb = m_boxes[ci];
            if (!(bb.x1 < box.x2 && bb.x2 > box.x1 && bb.y1 < box.y2 && bb.y2 > box.y1)) continue;
            const CElement* b = Element(bi);
            CDPoint pts[4];
            int count = IntersectElementsWithGuides(a, b, pts, 1);
            // Elements that meet only at an end may yield no intersection. The far end is tried on
            // b first, then b's own ends on a.
            if (count == 0 && far && b->HitTest(*far, nullptr, nullptr)) pts[count++] = *far;
            const CDPoint* bs = GetStartPoint(b);
            const CDPoint* be = GetEndPoint(b);
            if (count == 0 && bs && be) {
                if (a->HitTest(*bs, nullptr, nullptr)) pts[count++] = *bs;
                if (a->HitTest(*be, nullptr, nullptr)) pts[count++] = *be;
            }
            for (int i = 0; i < count; ++i) {
                // The place where the walk stands is a crossing as well; it is removed, or the
                // walk would turn on the spot.
                if (!NearPoint(pts[i], n.point, kContourTol)) continue;
                if (count == 1) {
                    count = 0;
                    break;
                }
                for (int j = i; j + 1 < count; ++j) pts[j] = pts[j + 1];
                --count;
                break;
            }
            bool prevTouching = false;
            CDPoint prev;
            bool havePrev = false;
            for (int i = 0; i < count; ++i) {
                const CDPoint x = pts[i];
                const double advance = ElementParamOffset(a, n.dir, n.param, &x);
                // Crossings behind the walk, or at its position, are no way forward.
                if (!(advance > 0)) continue;
                // On an arc, a crossing past the far end is dropped, while one at the end itself
                // is kept.
                if (IsArcKind(a) && far && !(PointDistanceSq(x, *far) < kTolGeom) &&
                    !(advance <= farAdvance - kContourTol))
                    continue;
                // A tangency can be reported as two almost equal points; the second is skipped.
                if (havePrev && prevTouching && WithinEach(x, prev)) continue;
                const CDPoint dc = Tangent(a, x, n.dir == 1);
                const CDPoint dn = Tangent(b, x, false);
                // Tangents that are parallel within 1e-6 mean the elements touch without crossing.
                // Two lines are exempt because their directions do not change further on.
                const bool touching = !(IsLine(a) && IsLine(b)) && std::fabs(1 - std::fabs(DotProduct(dc, dn))) < 1e-6;
                havePrev = true;
                prev = x;
                prevTouching = touching;
                ContourNode node;
                node.from = n.to;
                node.to = bi;
                node.fromDir = n.dir;
                node.point = x;
                node.param = ElementParamAt(b, x);
                node.advance = advance;
                // At b's start there is only the way forward, at its end only the way back.
                // Elsewhere both ways are offered, as separate nodes.
                if (bs && be && NearPoint(x, *bs, kContourTol)) {
                    Offer(node, 0, 0, a, b, dc, dn, touching, visited, out);
                } else if (bs && be && NearPoint(x, *be, kContourTol)) {
                    Offer(node, 0, 1, a, b, dc, dn * -1, touching, visited, out);
                } else {
                    Offer(node, 1, 0, a, b, dc, dn, touching, visited, out);
                    Offer(node, 1, 1, a, b, dc, dn * -1, touching, visited, out);
                }
            }
        }
    }

    static bool WithinEach(const CDPoint& p, const CDPoint& q) {
        return std::fabs(p.x - q.x) < kTolGeom && std::fabs(p.y - q.y) < kTolGeom;
    }

    void Offer(ContourNode node, std::uint8_t hasStart, std::uint8_t dir, const CElement* a, const CElement* b,
               CDPoint dc, CDPoint dn, bool touching, const VisitedList& visited, NodeList& out) const {
        node.hasStart = hasStart;
        node.dir = dir;
        if (visited.Contains(node)) return;
        if (touching) {
            // Along a tangency the directions agree; look a little further on.
            const CDPoint x2 = node.point + dn * kContourTol;
            // Moves the sample to the curved element: if b is a line, a's tangent is taken again,
            // otherwise b's. The small difference gives the turn a sign.
            if (IsLine(b)) dc = Tangent(a, x2, node.fromDir == 1);
            else dn = Tangent(b, x2, dir == 1);
        }
        // A counterclockwise turn is negative: arriving along (1, 0) and leaving along (0, 1)
        // gives -pi/2, which Before puts first.
        node.turn = std::atan2(CrossProduct(dn, dc), DotProduct(dn, dc));
        InsertSorted(out, node);
    }

    // 1 found, 0 not found, -1 stop.
    int Walk(const NodeList& list, CContourSet& t, VisitedList& visited) {
        if (m_src.abort) return 0;
        // The number of pieces at entry; failed branches are cut back to it, so the caller finds
        // its partial loop unchanged.
        const int m = t.GetPieceCount();
        int result = 0;
        for (const ContourNode& k : list) {
            if (PollAbort()) {
                m_src.abort = 1;
                return 0;
            }
            // Deeper walks add to visited, so a node that was new when listed may be used up by
            // now.
            if (visited.Contains(k)) continue;
            const int check = Check(k, t);
            // Check's results: 1 a finished loop, 0 go on from this node, -1 give up this list and
            // tell the caller, -2 give up this list only.
            if (check == 1) return 1;
            if (check == -2) break;
            if (check == -1) {
                result = -1;
                break;
            }
            NodeList next;
            TurnNodes(k, visited, next);
            if (!next.empty()) {
                CContourPiece piece;
                piece.reverse = k.dir;
                piece.hasStart = k.hasStart;
                piece.start = k.point;
                piece.element = k.to;
                // The piece has no end yet; Check sets it when the next turning point is known.
                t.pieces.push_back(piece);
                const int r = Walk(next, t, visited);
                if (r == 1) return 1;
                if (m_src.abort) return 0;
                t.TruncatePieces(m);
                // Ends this list as well, but result stays 0, so the stop climbs one level and no
                // further.
                if (r == -1) break;
            }
        }
        // After a failure the whole list counts as visited, including nodes not tried, so other
        // branches do not repeat it.
        for (const ContourNode& k : list) visited.Add(k);
        t.TruncatePieces(m);
        return result;
    }

    int Check(const ContourNode& k, CContourSet& t) {
        const int n = t.GetPieceCount();
        // With no piece stored only the closing node made by Trace returns to the start element. A
        // circle or oval around the point is the contour; otherwise this start is given up.
        if (n == 0) {
            if (k.to != m_start.to || PointDistanceSq(k.point, m_start.point) >= kTolGeom) return 0;
            const CElement* e = Element(m_start.to);
            const std::int32_t type = e ? e->GetType() : 0;
            if ((type == ELEM_CIRCLE || type == ELEM_OVAL) && e->ContainsPoint(m_p, 0)) {
                CContourPiece whole;
                whole.whole = 1;
                whole.element = m_start.to;
                t.pieces.push_back(whole);
                return 1;
            }
            return -1;
        }
        int r = 0;
        if (n >= 2) {
            // Back at the first turning point: the loop is closed.
            if (PointDistanceSq(k.point, t.pieces.front().start) < kTolGeom) {
                r = 1;
            } else {
                // Meeting an inner turning point again would make a loop that leaves out the first
                // pieces. The last piece's start is not compared: with four pieces, 1 and 2 are.
                for (int i = 1; i + 1 < n; ++i)
                    if (PointDistanceSq(k.point, t.pieces[static_cast<std::size_t>(i)].start) < kTolGeom) return -1;
            }
        }
        CContourPiece& last = t.pieces.back();
        // A node can only continue the element walked last.
        if (last.element != k.from) return -2;
        last.end = k.point;
        // An end at the element's own end point needs no separate cut.
        last.hasEnd = NearEndPoint(Element(last.element), k.point) ? 0 : 1;
        if (r == 0) return 0;
        return Encloses(t) ? 1 : -1;
    }

    bool Encloses(const CContourSet& t) const {
        CElemList loop;
        for (const CContourPiece& piece : t.pieces)
            if (auto e = piece.BuildElement(&m_src)) loop.AddElement(std::move(e));
        // All pieces form one loop. Factor 0 makes the test exact, with a point on a crossing
        // counted as inside.
        const int sizes[1] = {loop.GetCount()};
        return PointInRegion(&loop, m_p, 1, sizes, 0) == 1;
    }

    CContourSource& m_src;
    CDPoint m_p;
    std::vector<int> m_candidates;
    std::vector<CDRect> m_boxes;
    ContourNode m_start;
};

}  // namespace

// Only the pointer is kept, so the poll must live as long as it is installed; null removes it.
void InstallAbortPoll(AbortPoll* poll) { g_abortPoll = poll; }

int PollAbort() { return g_abortPoll && g_abortPoll->AbortRequested() ? 1 : 0; }

int PointInRegion(const CElemList* list, const CDPoint& p, int loops, const int* loopSizes, double factor) {
    if (!list || list->GetCount() == 0) return 0;
    // A single element answers for itself, without a scan line.
    if (list->GetCount() == 1) return list->GetAt(0)->ContainsPoint(p, 0);
    // Room for three crossings per element, and three more.
    std::vector<ScanCrossing> x(static_cast<std::size_t>(3 * list->GetCount() + 3));
    const int n = ScanLineCrossingsLoops(list, loops, loopSizes, p.y, x.data());
    if (n < 2) return 0;
    const double tol = factor * 1e-8;
    if (!(p.x >= x[0].x - tol && p.x <= x[static_cast<std::size_t>(n - 1)].x + tol)) return 0;
    if (factor == 0)
        for (int i = 0; i < n; ++i)
            if (x[static_cast<std::size_t>(i)].x == p.x) return 1;
    int changes = 0;
    for (int j = 0; j + 1 < n; ++j) {
        const ScanCrossing& a = x[static_cast<std::size_t>(j)];
        const ScanCrossing& b = x[static_cast<std::size_t>(j + 1)];
        // The widening is at most a quarter of the gap and at most 1e-8, times factor; a negative
        // factor narrows the gap instead.
        const double g = factor != 0 ? factor * std::min(std::max((b.x - a.x) / 4, 0.0), 1e-8) : 0;
        if (a.x - g < p.x && p.x < b.x + g) return changes % 2 == 0 ? 1 : 0;
        // Neighbouring crossings with the same owner and direction count as one. With different
        // owners at 0, 4, 6 and 10, a point at 2 is inside, at 5 outside after one change, and at
        // 8 inside after two.
        if (a.owner != b.owner || a.direction != b.direction) ++changes;
    }
    return 0;
}

// Returns 1 only when a loop was added to or removed from result. outBounds is also written when a
// loop was found but the mode left result as it was.
int CContourSource::FindContourAt(int removeMode, const CDPoint& p, CContourSet& result, CDRect* outBounds,
                                  int toggle, int filter) {
    if (!list || list->GetCount() == 0) return 0;
    const int count = list->GetCount();
    std::vector<CElement*> elements(static_cast<std::size_t>(count));
    std::vector<int> candidates;
    for (int i = 0; i < count; ++i) {
        CElement* e = list->GetAt(i);
        elements[static_cast<std::size_t>(i)] = e;
        if (!e) continue;
        const bool guide = e->IsGuideline() != 0;
        // Filter 1 leaves out guidelines, filter 2 leaves out everything else.
        if ((filter == 1 && guide) || (filter == 2 && !guide)) continue;
        if (!settings::IsLayerVisible(e->m_layer)) continue;
        candidates.push_back(i);
    }
    if (candidates.empty()) return 0;
    CCrossingList crossings;
    if (!ScanLineCrossings(p, elements.data(), static_cast<int>(candidates.size()), candidates.data(), &crossings))
        return 0;
    abort = 0;
    // The tolerance holds for the whole search and for FindLoop, which compares loops; the pop
    // comes before the first return after it.
    PushContourTolerance(kContourTol);
    CContourSet temp(this);
    CDRect box;
    box.SetEmpty();
    bool found = false;
    ContourSearch search(*this, p, candidates);
    for (int i = 0; i < crossings.GetCount(); ++i) {
        if (search.Trace(crossings.GetAt(i), temp)) {
            temp.RecomputeBounds(&box);
            found = true;
            break;
        }
        // A failed start must leave no pieces, because Check takes an empty set to mean the
        // beginning of a walk.
        temp.RemoveAll();
        if (abort) break;
    }
    const int index = found ? result.FindLoop(temp) : -1;
    PopContourTolerance();
    if (!found) return 0;
    if (outBounds) *outBounds = box;
    // removeMode 0 adds a loop that is new, removeMode 1 removes one already present, and toggle 1
    // does whichever applies.
    if (index < 0 && (removeMode == 0 || toggle == 1)) {
        temp.bounds = box;
        result.AddLoopFrom(temp, 1);
        return 1;
    }
    if (index >= 0 && (removeMode == 1 || toggle == 1)) {
        result.RemoveLoop(index, 1, outBounds);
        return 1;
    }
    return 0;
}

}  // namespace tw
