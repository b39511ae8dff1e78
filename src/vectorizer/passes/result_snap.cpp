// r2vSnap and its alignment promotion with the dash analysis of composed
// records (plain layout).
#include "vectorizer/passes/result_snap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "geometry/point.h"
#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/extended_conversion.h"
#include "vectorizer/passes/internal/result_snap_steps.h"
#include "vectorizer/passes/junctions.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\r2vsnap";
constexpr std::size_t kListMax = 1024;
// Types 1, 2, 3, 5, 6, 7, 8 and 10: the links and the composed records.
constexpr std::uint16_t kLinkMask = 0x5EE;
constexpr std::uint16_t kComposedMask = 0x5A0;

struct PassWatch {
    VrPassObserver observer;
    std::function<void(const char*)> step;
};

std::int32_t Nearest(double v) { return static_cast<std::int32_t>(std::lround(v)); }

VrObject* CurrentList() { return vrAsObject(V_Get_object_anchor()->next); }

// ---- step 1: composed arcs whose missing part is short close to circles.

// The records of the links' scan that have an owner, in scan order, with
// their objects, and for each owner the places of the records it has. The
// dashed-line pass takes them from the first step's scan unless a record
// among them moved since: the steps between change junctions and the arcs
// they close, and no owner; a step observer only times.
struct OwnedLinks {
    std::vector<VrRecord*> records;
    std::vector<VrRecord*> objects;
    std::unordered_map<const VrRecord*, std::vector<std::size_t>> members;
    bool valid = false;

    void Add(VrRecord* r) {
        const std::size_t at = records.size();
        records.push_back(r);
        objects.push_back(V_Get_scan_object());
        const int slots = vrIsExtended(r) ? 1 : 4;
        for (int k = 0; k < slots && r->owners[k]; ++k)
            if (std::find(r->owners, r->owners + k, r->owners[k]) == r->owners + k)
                members[r->owners[k]].push_back(at);
    }
};

// A point on each composed arc's members (a chord middle), so the arc's
// own side of its two ends is known whatever its drawing direction.
std::unordered_map<const VrRecord*, std::pair<double, double>> MemberPoints(OwnedLinks& owned) {
    std::unordered_map<const VrRecord*, std::pair<double, double>> points;
    vrForEachGathered(kLinkMask, [&points, &owned](VrRecord* r) {
        if (!r->owners[0]) return;
        owned.Add(r);
        for (int k = 0; k < 4 && r->owners[k]; ++k) {
            if (vrType(r->owners[k]) != VR_ARC_DS) continue;
            points.emplace(r->owners[k], std::pair{(vrX1(r) + vrX2(r)) / 2.0, (vrY1(r) + vrY2(r)) / 2.0});
        }
    });
    owned.valid = true;
    return points;
}

void CloseNearlyFullArcs(OwnedLinks& owned) {
    const auto members = MemberPoints(owned);
    V_Begin_scan(vrTypeBit(VR_ARC_DS), 0);
    while (VrRecord* r = V_Next_record()) {
        const double cx = r->refx, cy = r->refy;
        const double a1 = std::atan2(vrY1(r) - cy, vrX1(r) - cx);
        const double a2 = std::atan2(vrY2(r) - cy, vrX2(r) - cx);
        double span = a2 - a1;
        if (span < 0) span += 2 * kPi;
        double missing = span;
        if (auto it = members.find(r); it != members.end()) {
            double at = std::atan2(it->second.second - cy, it->second.first - cx) - a1;
            if (at < 0) at += 2 * kPi;
            // The arc runs from its start through the member point: the rest is missing.
            if (at < span) missing = 2 * kPi - span;
        }
        if (r->shape.radius * missing > 100) continue;
        if (r->owners[0]) owned.valid = false;  // it moves to another chain
        V_Change_record_type(r, VR_CIRCLE_DS);
        vrSetEndPoint(r, vrX1(r), vrY1(r));
        r->end = r->start;
    }
    V_End_scan();
}

// ---- step 3: junctions reference the composed records, not their members.

// Only blobs' link lists change: the blobs are walked from a gathered scan.
void ReferenceOwnersAtJunctions() {
    std::vector<VrRecord*> links, owners;
    const auto has_owner = [](const VrRecord* link) {
        return link && vrType(link) != VR_CURVE && vrType(link) != VR_CROSSOVER && link->owners[0];
    };
    vrForEachGathered(vrTypeBit(VR_BLOB), [&](VrRecord* blob) {
        // Most blobs list no link with an owner and are left as they are;
        // their links lie in the inline slots, where V_Get_topo_ref reads them.
        if (blob->nlinks <= VR_INLINE_LINKS &&
            std::none_of(blob->links, blob->links + std::max<int>(blob->nlinks, 0), has_owner))
            return;
        links.clear();
        owners.clear();
        std::size_t references = 0;
        for (int i = 0; i < blob->nlinks; ++i) {
            VrRecord* link = V_Get_topo_ref(blob, i);
            if (!has_owner(link)) continue;
            if (++references > kListMax)
                vrReportError(kSource, 182, 6, VR_ERR_INVALID, "promote alignments line list overflow");
            if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
        }
        vrRemoveTopoReferencesOf(blob, links);
        for (VrRecord* link : links) {
            for (int k = 0; k < 4 && link->owners[k]; ++k) {
                if (std::find(owners.begin(), owners.end(), link->owners[k]) != owners.end()) continue;
                if (owners.size() == kListMax)
                    vrReportError(kSource, 216, 6, VR_ERR_INVALID, "promote alignments owner list overflow");
                owners.push_back(link->owners[k]);
            }
        }
        for (VrRecord* owner : owners) {
            const int ends = (owner->start == blob) + (owner->end == blob);
            const int add = ends == 1 ? 1 : 2;  // both ends here, or passing through
            for (int i = 0; i < add; ++i) V_Add_topo_ref(blob, owner);
        }
    });
}

// ---- step 4: dashed-line pass.

// Sweeps until no owned record is left: each sweep takes the owner of the
// first owned record in scan order and deletes every record that owner has,
// collecting their ends for the dash analysis. One scan finds every sweep:
// the records with an owner, in scan order, and for each owner the records
// it has; a sweep takes those not taken by an earlier one. Every owned
// record goes in some sweep, so all of them are deleted afterwards, in scan
// order; the analysis only adds records without owner and moves none, so
// the owned records of the scan, with their objects, are that order.
void DashedLinePass(int dashed_lines, OwnedLinks& links) {
    if (!links.valid) {
        links = OwnedLinks{};
        vrForEachGathered(kLinkMask, [&links](VrRecord* r) {
            if (r->owners[0]) links.Add(r);
        });
    }
    const std::vector<VrRecord*>& owned = links.records;
    const std::vector<VrRecord*>& holders = links.objects;
    std::unordered_map<const VrRecord*, std::vector<std::size_t>>& members = links.members;
    if (owned.empty()) return;

    std::vector<char> taken(owned.size(), 0);
    std::vector<VrDashSegment> segments;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        if (taken[i]) continue;
        VrRecord* owner = owned[i]->owners[0];
        segments.clear();
        for (const std::size_t at : members[owner]) {
            if (taken[at]) continue;
            taken[at] = 1;
            const VrRecord* r = owned[at];
            if (dashed_lines) segments.push_back({vrX1(r), vrY1(r), vrX2(r), vrY2(r), 0, 0, 0});
        }
        if (dashed_lines) vrAnalyseDashes(owner, segments);
    }

    // Each record is deleted as if a scan stood on it, so its object is
    // known when it heads a chain.
    for (std::size_t i = 0; i < owned.size(); ++i) {
        vrScanAt(vrAsObject(holders[i]), owned[i]);
        V_Delete_record(owned[i]);
    }
    V_End_scan();
}

// ---- step 5: reference counts of the composed records at their ends.

void SetReferenceCount(VrRecord* junction, VrRecord* record, int wanted) {
    if (!junction || vrType(junction) != VR_BLOB) return;
    if (vrCountTopoReferences(junction, record) == wanted) return;
    V_Remove_topo_references(junction, record);
    for (int i = 0; i < wanted; ++i) V_Add_topo_ref(junction, record);
}

void MendComposedReferences() {
    V_Begin_scan(kComposedMask, 0);
    while (VrRecord* r = V_Next_record()) {
        if (r->start == r->end) {
            SetReferenceCount(r->start, r, 2);
        } else {
            SetReferenceCount(r->start, r, 1);
            SetReferenceCount(r->end, r, 1);
        }
    }
    V_End_scan();
}

// ---- dash analysis.

double AngleUp(double x, double y, double cx, double cy) { return std::atan2(-(y - cy), x - cx); }

// Angle between two points seen from the centre, folded into 0..π.
double AngleApart(double ax, double ay, double bx, double by, double cx, double cy) {
    double d = std::fabs(AngleUp(ax, ay, cx, cy) - AngleUp(bx, by, cx, cy));
    if (d > kPi) d = 2 * kPi - d;
    return d;
}

void OrderLineSegments(std::vector<VrDashSegment>& s) {
    std::int32_t xmin = s[0].x1, xmax = xmin, ymin = s[0].y1, ymax = ymin;
    for (const auto& g : s) {
        xmin = std::min({xmin, g.x1, g.x2});
        xmax = std::max({xmax, g.x1, g.x2});
        ymin = std::min({ymin, g.y1, g.y2});
        ymax = std::max({ymax, g.y1, g.y2});
    }
    const bool along_y = xmax - xmin < ymax - ymin;
    auto key1 = [&](const VrDashSegment& g) { return along_y ? g.y1 : g.x1; };
    auto key2 = [&](const VrDashSegment& g) { return along_y ? g.y2 : g.x2; };
    for (auto& g : s) {
        if (key1(g) > key2(g)) {
            std::swap(g.x1, g.x2);
            std::swap(g.y1, g.y2);
        }
    }
    std::stable_sort(s.begin(), s.end(), [&](const VrDashSegment& a, const VrDashSegment& b) { return key1(a) < key1(b); });
}

double Sq(double x, double y) { return x * x + y * y; }

void OrderArcSegments(std::vector<VrDashSegment>& s, const VrRecord* owner) {
    const std::int32_t ox = vrX1(owner), oy = vrY1(owner);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].x2 == ox && s[i].y2 == oy && !(s[i].x1 == ox && s[i].y1 == oy)) {
            std::swap(s[i].x1, s[i].x2);
            std::swap(s[i].y1, s[i].y2);
        }
        if (s[i].x1 == ox && s[i].y1 == oy) {
            std::rotate(s.begin(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i) + 1);
            break;
        }
    }
    for (std::size_t k = 1; k < s.size(); ++k) {
        const double ex = s[k - 1].x2, ey = s[k - 1].y2;
        std::size_t best = k;
        bool reverse = false;
        double dist = -1;
        for (std::size_t i = k; i < s.size(); ++i) {
            const double ds = Sq(s[i].x1 - ex, s[i].y1 - ey), de = Sq(s[i].x2 - ex, s[i].y2 - ey);
            const double d = std::min(ds, de);
            if (dist < 0 || d < dist) {
                dist = d;
                best = i;
                reverse = de < ds;
            }
        }
        if (reverse) {
            std::swap(s[best].x1, s[best].x2);
            std::swap(s[best].y1, s[best].y2);
        }
        std::rotate(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(best),
                    s.begin() + static_cast<long>(best) + 1);
    }
}

struct Moved {
    std::int32_t x, y;
};

VrRecord* MakePiece(VrRecord* owner, int type, Moved a, Moved b, int cls) {
    if (a.x == b.x && a.y == b.y) return nullptr;
    VrRecord* p = V_Create_record(type);
    auto clamp = [](std::int32_t v) { return std::clamp(v, 0, 65535); };
    vrSetStartPoint(p, clamp(a.x), clamp(a.y));
    vrSetEndPoint(p, clamp(b.x), clamp(b.y));
    p->width = owner->width;
    p->cls = static_cast<std::uint8_t>(cls);
    if (type == VR_LINE) {
        V_Refresh_line_middle(p);
    } else {
        p->refx = owner->refx;
        p->refy = owner->refy;
        p->shape.radius = owner->shape.radius;
    }
    V_Link_record(p);
    return p;
}

}  // namespace

void vrAnalyseDashes(VrRecord* owner, std::vector<VrDashSegment>& s) {
    const int type = vrType(owner);
    const bool line = type == VR_LINE_DS;
    if (s.size() < 3 || !(line || type == VR_ARC_DS || type == VR_CIRCLE_DS)) return;
    const double cx = owner->refx, cy = owner->refy, radius = owner->shape.radius;
    if (line)
        OrderLineSegments(s);
    else
        OrderArcSegments(s, owner);

    const std::size_t n = s.size();
    auto distance = [&](double ax, double ay, double bx, double by) -> std::int32_t {
        if (line) return Nearest(std::sqrt(Sq(bx - ax, by - ay)));
        return std::abs(Nearest(radius * AngleApart(ax, ay, bx, by, cx, cy)));
    };
    for (std::size_t i = 0; i < n; ++i) {
        s[i].length = distance(s[i].x1, s[i].y1, s[i].x2, s[i].y2);
        s[i].gap = i + 1 < n ? distance(s[i].x2, s[i].y2, s[i + 1].x1, s[i + 1].y1) : 0;
        s[i].run = 0;
    }

    // Runs of similar dashes and gaps; the longest one sets the pattern.
    std::size_t best_start = 0, best_count = 0, start = 0, count = 0;
    bool broken = true, open = false;
    std::int32_t lmin = 0, lmax = 0, gmin = 0, gmax = 0;
    auto close = [&] {
        if (!open) return;
        for (std::size_t k = start; k < start + count; ++k) s[k].run = static_cast<std::int32_t>(count);
        if (count > best_count) {
            best_count = count;
            best_start = start;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t len = s[i].length, gap = s[i].gap;
        if (open && !broken && len >= lmin && len <= lmax) {
            ++count;
            if (gap < gmin || gap > gmax) broken = true;
            continue;
        }
        close();
        open = true;
        start = i;
        count = 1;
        const std::int32_t dl = std::min(20, len / 2), dg = std::min(20, gap / 2);
        lmin = len - dl;
        lmax = len + dl;
        gmin = gap - dg;
        gmax = gap + dg;
        broken = !(len >= 10 && len <= 250 && gap >= 5 && gap <= 125 && len <= 6 * gap && gap <= 2 * len);
    }
    close();
    if (best_count < 3) return;

    std::int64_t sum_len = 0, sum_gap = 0;
    for (std::size_t k = best_start; k < best_start + best_count; ++k) {
        sum_len += s[k].length;
        sum_gap += s[k].gap;
    }
    const auto count32 = static_cast<std::int64_t>(best_count);
    const std::int32_t mean_len = static_cast<std::int32_t>(sum_len / count32);
    const std::int32_t mean_gap =
        static_cast<std::int32_t>((sum_gap - s[best_start + best_count - 1].gap) / (count32 - 1));
    const std::int32_t spread = Nearest(0.66 * mean_len);
    const std::int32_t low = mean_len - spread, high = mean_len + spread;
    bool longer = false;
    for (auto& g : s) {
        if (g.length >= low && g.length <= high) g.run = -g.run;
        if (g.length > high) longer = true;
    }
    if (!longer) {
        owner->cls = 1;
        return;
    }

    // Solid and dashed pieces, walking the segments.
    const std::int32_t cap = mean_len + mean_gap;
    const double sense = line ? 1.0
                              : (std::remainder(AngleUp(s[0].x2, s[0].y2, cx, cy) - AngleUp(s[0].x1, s[0].y1, cx, cy),
                                                2 * kPi) < 0
                                     ? -1.0
                                     : 1.0);
    auto move = [&](Moved from, Moved p, double by) -> Moved {
        if (line) {
            const double dx = p.x - from.x, dy = p.y - from.y, len = std::sqrt(Sq(dx, dy));
            if (len == 0) return p;
            return {p.x + Nearest(dx / len * by), p.y + Nearest(dy / len * by)};
        }
        if (radius <= 0) return p;
        const double theta = AngleUp(p.x, p.y, cx, cy) + sense * by / radius;
        const double off = radius * std::sin(theta);
        const std::int32_t y = static_cast<std::int32_t>(cy) - Nearest(off);
        const std::int32_t x = off == 0 ? static_cast<std::int32_t>(cx) + Nearest(radius * std::cos(theta))
                                        : static_cast<std::int32_t>(cx) + Nearest(off / std::tan(theta));
        return {x, y};
    };
    const int piece_type = line ? VR_LINE : type == VR_ARC_DS ? VR_ARC : VR_CIRCLE;
    Moved at{s[0].x1, s[0].y1};
    std::size_t i = 0;
    while (i < n) {
        if (s[i].run >= 0) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < n && s[last + 1].run < 0) ++last;
        std::int32_t back = 0;
        for (std::size_t k = i; k > 0 && back < low;) {
            --k;
            back += s[k].gap;
            if (back >= low) break;
            back += s[k].length;
        }
        back = std::min(back, cap);
        const Moved a = move(at, {s[i].x1, s[i].y1}, -back);
        MakePiece(owner, piece_type, at, a, 0);
        std::int32_t ahead = 0;
        for (std::size_t k = last; k < n && ahead < low; ++k) {
            ahead += s[k].gap;
            if (ahead >= low || k + 1 >= n) break;
            ahead += s[k + 1].length;
        }
        ahead = std::min(ahead, cap);
        const Moved b = move(a, {s[last].x2, s[last].y2}, ahead);
        MakePiece(owner, piece_type, a, b, 1);
        at = b;
        i = last + 1;
    }
    MakePiece(owner, piece_type, at, {s[n - 1].x2, s[n - 1].y2}, 0);
    owner->cls = 255;
}

void vrPromoteAlignments(int dashed_lines) {
    OwnedLinks owned;
    CloseNearlyFullArcs(owned);
    vrAfterStep("closing of nearly full arcs");
    V_Begin_scan(vrTypeBit(VR_NODE), 0);
    while (VrRecord* node = V_Next_record()) V_Node_to_blob(node);
    V_End_scan();
    vrAfterStep("nodes to blobs");
    ReferenceOwnersAtJunctions();
    vrAfterStep("owners at junctions");
    DashedLinePass(dashed_lines, owned);
    vrAfterStep("dashed-line pass");
    MendComposedReferences();
    vrAfterStep("composed references");
    V_Fold_type(VR_LINE_DS, VR_LINE);
    V_Fold_type(VR_BENT_LINE_DS, VR_BENT_LINE);
    V_Fold_type(VR_ARC_DS, VR_ARC);
    V_Fold_type(VR_CIRCLE_DS, VR_CIRCLE);
    vrAfterStep("type fold");
}

void vrSetPassObserver(VrPassObserver observer) { vrCtx().state<PassWatch>().observer = std::move(observer); }

void vrSetStepObserver(std::function<void(const char*)> observer) {
    vrCtx().state<PassWatch>().step = std::move(observer);
}

void vrAfterStep(const char* step) {
    if (VrContext* ctx = vrCurrentContext()) {
        vrDropBlobIndexes();  // no step relies on another's
        PassWatch& w = ctx->state<PassWatch>();
        if (w.step) w.step(step);
    }
}

void vrAfterPass(const char* pass, VrDatabase* database) {
    if (VrContext* ctx = vrCurrentContext()) {
        vrDropBlobIndexes();
#ifdef TW_RECORD_CHECK
        if (vrCheckRecordRooms(database) != 0) {
            std::fprintf(stderr, "record check failed after %s\n", pass);
            std::abort();
        }
#endif
        PassWatch& w = ctx->state<PassWatch>();
        if (w.observer) w.observer(pass, database);
    }
}

VrDatabase* r2vSnap(VrDatabase* db, double ortho_tolerance, int ortho_use_width, double grid_tolerance,
                    int grid_use_width, int composed_segments, int promote_alignments, int junction_processing,
                    const gPgon* rectify, int spacing_from_data, int dashed_lines) {
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    // The handle follows the list head whatever a step does to it.
    struct WriteBack {
        VrDatabase* db;
        ~WriteBack() { db->objects = CurrentList(); }
    } write_back{db};

    int ok = 1;
    if (promote_alignments) {
        vrPromoteAlignments(dashed_lines);
        db->objects = CurrentList();
        vrAfterPass("alignment promotion", db);
        ok = DBG_vr_data_consistent(__FILE__, __LINE__, db);
        vrAfterStep("consistency check");
        V_Set_object_list(db->objects);
        V_Set_current_object(db->objects);
    } else {
        V_Keep_best_owners();
        vrAfterStep("best owners");
    }
    V_Convert_to_extended();
    db->extended = 1;
    vrAfterStep("extended conversion");
    vrAfterPass("extended conversion", db);
    std::vector<VrReference> refs = vrReferenceEntries(rectify);
    vrOrthoSnap(refs, ortho_tolerance, ortho_use_width, grid_tolerance, grid_use_width, spacing_from_data);
    vrAfterStep("ortho snap");
    vrAfterPass("ortho snap", db);
    vrRectifyArcs();
    vrAfterStep("arc rectification");
    vrAfterPass("arc rectification", db);
    if (!ok) return db;
    if (junction_processing) {
        juncproc();
        db->junctions_done = 1;
        db->objects = CurrentList();
        vrAfterStep("junction processing");
        vrAfterPass("junction processing", db);
        V_Set_object_list(db->objects);
        V_Set_current_object(db->objects);
    }
    vrComposedSegments(composed_segments);
    vrAfterStep("composed segments");
    return db;
}

}  // namespace tw::vr
