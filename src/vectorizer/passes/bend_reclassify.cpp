// Bent-line reclassification.
#include "vectorizer/passes/bend_reclassify.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

inline constexpr std::int32_t kFullTurn = 2147483647;
inline constexpr std::uint16_t kSeen = 0x01;
// Below this many links a junction is read link by link.
inline constexpr int kIndexedLinks = 64;

int RefCount(const VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->nlinks; }

std::int32_t Offset(std::int32_t h, std::int32_t a) {
    std::int64_t off = std::int64_t{h} - a;
    if (off < 0) off += kFullTurn;
    return static_cast<std::int32_t>(off);
}

// One read of j's links as the pass has always read them; with `angles`, also
// each line's direction and its place in the list.
int ReadLines(VrRecord* b, VrRecord* j, std::int32_t* angle,
              std::vector<std::pair<std::int32_t, std::int32_t>>* angles) {
    const std::int32_t a = Angle_code(j->cx, j->cy, b->refx, b->refy);
    const int n = RefCount(j);
    bool found = false;
    std::int32_t best_off = 0, best_h = 0;
    for (int i = 0; i < n; ++i) {
        VrRecord* l = V_Get_topo_ref(j, i);
        if (!l || vrType(l) != VR_LINE) continue;
        std::int32_t fx, fy;
        // A line that loops at j is listed twice; its second visit reads its second end.
        if (l->flags & kSeen) {
            fx = l->ends.p.x2;
            fy = l->ends.p.y2;
        } else {
            l->flags |= kSeen;
            const bool starts_here = l->start == j;
            fx = starts_here ? l->ends.p.x2 : l->ends.p.x1;
            fy = starts_here ? l->ends.p.y2 : l->ends.p.y1;
        }
        const std::int32_t h = Angle_code(j->cx, j->cy, fx, fy);
        if (angles) angles->emplace_back(h, i);
        const std::int32_t off = Offset(h, a);
        if (!found || off < best_off) {
            found = true;
            best_off = off;
            best_h = h;
        }
    }
    for (int i = 0; i < n; ++i)
        if (VrRecord* l = V_Get_topo_ref(j, i)) l->flags &= static_cast<std::uint16_t>(~kSeen);
    if (!found) return 0;
    *angle = best_h;
    return 1;
}

// The lines of a busy junction sorted by direction, then by place in its list.
// The pass changes no line and no junction's list, and a read leaves the
// marks of every link clear, so from a junction's second read on its lines
// read the same: the sorted table answers for them.
struct JunctionAngles {
    bool indexed = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
};

using AngleIndex = std::unordered_map<const VrRecord*, JunctionAngles>;

int NearestIndexed(const JunctionAngles& t, VrRecord* b, VrRecord* j, std::int32_t* angle) {
    if (t.lines.empty()) return 0;
    const std::int32_t a = Angle_code(j->cx, j->cy, b->refx, b->refy);
    // The smallest offset is the first direction at or after a, or past the
    // turn the first of all; the two tie only across the full-turn code,
    // where the earlier place in the list wins, as in the plain read.
    auto at = std::lower_bound(t.lines.begin(), t.lines.end(), std::make_pair(a, std::int32_t{-1}));
    const auto& first = t.lines.front();
    if (at == t.lines.end()) {
        *angle = first.first;
        return 1;
    }
    const std::int32_t off_at = Offset(at->first, a), off_first = Offset(first.first, a);
    const bool take_first = off_first < off_at || (off_first == off_at && first.second < at->second);
    *angle = take_first ? first.first : at->first;
    return 1;
}

int NearestLineAngle(VrRecord* b, VrRecord* j, std::int32_t* angle, AngleIndex* index) {
    if (!j) return 0;
    if (!index || vrType(j) != VR_BLOB || j->nlinks < kIndexedLinks) return ReadLines(b, j, angle, nullptr);
    auto [it, first_read] = index->try_emplace(j);
    JunctionAngles& t = it->second;
    if (first_read) return ReadLines(b, j, angle, nullptr);  // marks left by earlier passes count here
    if (t.indexed) return NearestIndexed(t, b, j, angle);
    const int found = ReadLines(b, j, angle, &t.lines);
    std::sort(t.lines.begin(), t.lines.end());
    t.indexed = true;
    return found;
}

int BendIsFillet(VrRecord* b, AngleIndex* index) {
    std::int32_t hs = 0, he = 0;
    if (!NearestLineAngle(b, b->start, &hs, index) || !NearestLineAngle(b, b->end, &he, index)) return 0;
    return Fillet_angle(hs, he);
}

}  // namespace

int Nearest_line_angle(VrRecord* b, VrRecord* j, std::int32_t* angle) {
    return NearestLineAngle(b, j, angle, nullptr);
}

int Fillet_angle(std::int32_t hs, std::int32_t he) {
    std::int64_t d = std::int64_t{he} - hs;
    if (d < 0) d += kFullTurn;
    return d > VR_FILLET_MIN && d < VR_FILLET_MAX ? 1 : 0;
}

int Bend_is_fillet(VrRecord* b) { return BendIsFillet(b, nullptr); }

void Reclassify_bends() {
    AngleIndex index;
    V_Begin_scan(vrTypeBit(VR_BENT_LINE), 1);
    VrObject* current = V_Get_current_object();
    while (VrRecord* b = V_Next_record()) {
        if (!BendIsFillet(b, &index)) continue;
        // The arc stays in its own container, not the current one.
        V_Set_current_object(vrAsObject(V_Get_scan_object()));
        V_Change_record_type(b, VR_ARC);
        V_Set_current_object(current);
    }
    V_End_scan();
}

}  // namespace tw::vr
