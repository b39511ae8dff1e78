// The list's snapping queries: nearest point and end point of the drawing and
// the object snap of the interactive tools.
#include "entities/snap.h"

#include <cstdint>

#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/intersect_elements.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// Kept squared so that squared distances can be compared without a root. The start value stands
// for a tolerance of 2.
double g_snapSq = 4.0;

bool LayerOn(const std::uint8_t* layers, const CElement* e) {
    return e->m_layer >= 0 && e->m_layer < 64 && layers[e->m_layer] != 0;
}

// The part number of a candidate that is not a polyline.
constexpr unsigned kNoPart = static_cast<unsigned>(-1);

}  // namespace

CSnapTolerance::CSnapTolerance(int searchArea) : m_saved(GetPickTolerance()) {
    double t = m_saved;
    // Area 0 doubles the pick tolerance, 2 halves it and other values keep it. From a tolerance of
    // 3, area 0 gives 6 and a square of 36, and area 2 gives 1.5 and 2.25.
    if (searchArea == 0) t = m_saved * 2;
    else if (searchArea == 2) t = m_saved / 2;
    g_snapSq = t * t;
    // For the life of the object, GetPickTolerance answers the scaled value to other code as well.
    SetPickTolerance(t);
}

CSnapTolerance::~CSnapTolerance() { SetPickTolerance(m_saved); }

double GetSnapToleranceSq() { return g_snapSq; }

// --- list queries

namespace {

enum class Query { EndPoint, Point };

int NearestOver(const CElemList& list, const CDPoint& p, CElement** e, CDPoint* q, double* d, Query query,
                int filter, bool filtered) {
    std::uint8_t layers[64] = {};
    // Without layer visibility there is no answer, and the output arguments stay as they were.
    if (!settings::GetLayerVisibility(layers)) return 0;
    double best = EMPTY_COORD;
    CElement* found = nullptr;
    CDPoint point;
    for (int i = 0; i < list.GetCount(); ++i) {
        CElement* el = list.GetAt(i);
        if (!el) continue;
        bool takes;
        // Filter 1 leaves guidelines out and filter 2 leaves only guidelines; other values take
        // both. Here guidelines skip the layer test, while the unfiltered queries judge them by
        // layer like other elements.
        if (filtered) takes = el->IsGuideline() ? filter != 1 : (filter != 2 && LayerOn(layers, el));
        else takes = LayerOn(layers, el);
        if (!takes) continue;
        CElement* who = nullptr;
        CDPoint r;
        double dist = 0;
        const int ok = query == Query::EndPoint ? el->NearestEndPoint(p, &who, &r, &dist)
                                                : el->NearestPoint(p, &who, &r, &dist);
        if (ok && dist < best) {
            best = dist;
            // Keeps the element that the query named, which need not be el itself.
            found = who;
            point = r;
        }
    }
    if (!found) return 0;
    if (e) *e = found;
    if (q) *q = point;
    if (d) *d = best;
    return 1;
}

}  // namespace

int CElemList::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    return NearestOver(*this, p, e, q, d, Query::EndPoint, 0, false);
}

int CElemList::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    return NearestOver(*this, p, e, q, d, Query::Point, 0, false);
}

int CElemList::NearestPointFiltered(const CDPoint& p, CElement** e, CDPoint* q, double* d, int filter) {
    // Cleared first, so a failed search leaves null in e. q and d are written only on success.
    if (e) *e = nullptr;
    return NearestOver(*this, p, e, q, d, Query::Point, filter, true);
}

// --- object snap

namespace {

// The same bits serve as request flags and as the answer: a caller may combine them, and the
// search returns the one that matched.
constexpr int kFree = 1, kKey = 2, kIntersection = 4, kVertex = 8, kOnElement = 0x10;

// The index of the point nearest p, the first of equals (NearestPolyVertex,
// inlined: this runs for every element on every mouse move).
int NearestOf(const CDPoint& p, int n, const CDPoint* pts, double& dist) {
    int best = 0;
    double bd = EMPTY_COORD;
    for (int i = 0; i < n; ++i) {
        const double dx = pts[i].x - p.x, dy = pts[i].y - p.y, d = dx * dx + dy * dy;
        // The first point is taken whatever its distance, so the index is valid for n of at least
        // 1. With n = 0 the distance stays EMPTY_COORD.
        if (i == 0 || d < bd) {
            bd = d;
            best = i;
        }
    }
    dist = bd;
    return best;
}

// The element's key point or vertex within the snap tolerance; a vertex wins
// a tie with the key point.
int KeyPointOf(const CElement* e, int flags, const CDPoint& p, double snapSq, CDPoint& point, double& dist) {
    int kind = 0;
    if (flags & kKey) {
        // Up to eight key points stay on the stack; only larger elements pay for an allocation.
        CDPoint small[8];
        std::vector<CDPoint> large;
        // A call with null asks only for the number of points; the second call fills the array.
        const int n = e->GetKeyPoints(nullptr);
        if (n > 0) {
            CDPoint* keys = small;
            if (n > 8) {
                large.resize(static_cast<std::size_t>(n));
                keys = large.data();
            }
            e->GetKeyPoints(keys);
            double d = 0;
            const int i = NearestOf(p, n, keys, d);
            if (d <= snapSq) {
                kind = kKey;
                point = keys[i];
                dist = d;
            }
        }
    }
    if (flags & kVertex) {
        int n = 0;
        const CDPoint* vertices = e->GetVertices(&n);
        if (vertices && n > 0) {
            double d = 0;
            const int i = NearestOf(p, n, vertices, d);
            // dist holds nothing useful until a key point was found, so kind is tested first.
            if (d <= snapSq && (kind == 0 || d <= dist)) {
                kind = kVertex;
                point = vertices[i];
                dist = d;
            }
        }
    }
    return kind;
}

// A polyline stands in an intersection by the line through its candidate segment.
const CElement* SegmentStandIn(const CElement* e, unsigned part, CElemLine& line) {
    if (e->GetType() != ELEM_POLY) return e;
    const auto* poly = dynamic_cast<const CElemPoly*>(e);
    const int i = static_cast<int>(part);
    // A part number outside the polyline gives null, and the caller leaves that candidate out.
    if (!poly || i < 0 || i >= poly->GetCount()) return nullptr;
    poly->GetSegment(i, line.m_start, line.m_end);
    // The result points into the caller's line, which must live as long as the result is used.
    return &line;
}

}  // namespace

int CElemList::SnapToElements(int flags, const CDPoint& p, CDPoint* out, const std::uint8_t* layers, int showGuides,
                              const CElement* extra) const {
    CSnapTolerance scope(GetEntitySettings().pointSearchArea);
    CIndexArray elems, parts;
    CDPoint result = p;
    // Set at once, so the early returns below also leave p in out.
    if (out) *out = p;
    if (flags == 0 || flags == kFree) return flags;
    if (!layers) return 0;
    const double snapSq = GetSnapToleranceSq();
    const int count = GetCount();
    // Index -1 stands for the extra element, which is not in the list.
    auto at = [&](int i) -> const CElement* { return i < 0 ? extra : GetAt(i); };

    int kind = 0;
    double keyDist = EMPTY_COORD;
    auto visitKeys = [&](int i) {
        const CElement* e = at(i);
        if (!e || e->IsGuideline() || !LayerOn(layers, e)) return;
        CDPoint point;
        double dist = 0;
        const int k = KeyPointOf(e, flags, p, snapSq, point, dist);
        // An equal distance replaces the earlier find, so the last of equals wins, and a list
        // element wins a tie with the extra one.
        if (k && dist <= keyDist) {
            kind = k;
            result = point;
            keyDist = dist;
        }
    };
    // Means no candidate yet; -1 is taken by the extra element.
    int nearest = -2;
    double best = EMPTY_COORD;
    auto visitCandidate = [&](int i) {
        const CElement* e = at(i);
        if (!e || !IsCurveType(e->GetType())) return;
        // The extra element is a candidate whatever its layer.
        if (i >= 0 && !(e->IsGuideline() ? showGuides != 0 : LayerOn(layers, e))) return;
        int part = -1;
        double d = 0;
        // Only elements within the tolerance become candidates, which keeps the pairwise
        // intersection search below short.
        if (!e->DistanceTo(p, &part, &d) || d > snapSq) return;
        // The index -1 wraps to the largest unsigned value here and is cast back to int before it
        // is used again.
        elems.push_back(static_cast<unsigned>(i));
        parts.push_back(e->GetType() == ELEM_POLY ? static_cast<unsigned>(part) : kNoPart);
        if (d < best) {
            best = d;
            nearest = i;
        }
    };

    const bool keys = (flags & (kKey | kVertex)) && (count > 0 || extra);
    if (flags & kIntersection) {
        // Both searches visit the extra element first, then the list in order;
        // one walk serves both (the list is far larger than the cache).
        for (int i = extra ? -1 : 0; i < count; ++i) {
            if (keys) visitKeys(i);
            visitCandidate(i);
        }
    } else {
        if (keys)
            for (int i = extra ? -1 : 0; i < count; ++i) visitKeys(i);
        // Points on an element are a last resort, so this walk is saved when a key point or vertex
        // was found.
        if ((flags & kOnElement) && kind == 0)
            for (int i = 0; i < count; ++i) visitCandidate(i);
    }

    if ((flags & kIntersection) && elems.size() >= 2) {
        bool found = false;
        CDPoint cross;
        double crossDist = EMPTY_COORD;
        for (std::size_t i = 0; i < elems.size(); ++i) {
            CElemLine standInA;
            const CElement* a = SegmentStandIn(at(static_cast<int>(elems[i])), parts[i], standInA);
            if (!a) continue;
            // Starting at i + 1 tries each pair once: three candidates give 0-1, 0-2 and 1-2.
            for (std::size_t j = i + 1; j < elems.size(); ++j) {
                CElemLine standInB;
                const CElement* b = SegmentStandIn(at(static_cast<int>(elems[j])), parts[j], standInB);
                if (!b) continue;
                CDPoint pts[4];
                const int n = IntersectElementsWithGuides(a, b, pts, 1);
                int pick = -1;
                double pickDist = 0;
                for (int k = 0; k < n; ++k) {
                    const double d = PointDistanceSq(p, pts[k]);
                    // Two elements near p may cross far away, so the crossing itself must lie
                    // within the tolerance too.
                    if (d <= snapSq && (pick < 0 || d < pickDist)) {
                        pick = k;
                        pickDist = d;
                    }
                }
                if (pick >= 0 && pickDist < crossDist) {
                    found = true;
                    cross = pts[pick];
                    crossDist = pickDist;
                }
            }
        }
        // The crossing must be strictly nearer than the key point or vertex; on a tie the earlier
        // find stays.
        if (found && (kind == 0 || crossDist < keyDist)) {
            kind = kIntersection;
            result = cross;
        }
    }
    // Reached only when no point of the other kinds was found. If the projection fails, kind stays
    // 0 and the free snap may still answer.
    if (kind == 0 && (flags & kOnElement) && nearest != -2) {
        CDPoint q;
        if (at(nearest)->ProjectPoint(p, &q)) {
            kind = kOnElement;
            result = q;
        }
    }
    // result is still p in this case, so a free snap returns the input point.
    if (kind == 0 && (flags & kFree)) kind = kFree;
    if (out) *out = result;
    return kind;
}

}  // namespace tw
